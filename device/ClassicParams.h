#pragma once
// The selected device's parameters (TDeviceParams, the window's DeviceParams) of any record: a
// classic part's own record, or for a part programmed otherwise (through UPDI) its memories'
// sizes and pages and its signature, with no serial programming instruction at all, so that the
// images are sized and the signature checked as for every device.
#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"

TDeviceParams ClassicParamsOf(const DeviceRecord& record);
