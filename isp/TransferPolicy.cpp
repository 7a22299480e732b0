#include "isp/TransferPolicy.h"

namespace {

// A chunk of a page of the larger parts: small enough that the window's progress and a stop
// request are never far behind, large enough that a USB adapter's transfers are well filled.
constexpr int FastReadChunk = 256;

constexpr TransferPolicy Classic{BitStrategy::FourOperations, ExtendedAddressRule::BeforeEveryCodeByte, true, false, 1};
constexpr TransferPolicy Fast{BitStrategy::TwoOperations, ExtendedAddressRule::OnBankChange, false, true, FastReadChunk};

}  // namespace

const TransferPolicy& ClassicTransferPolicy() { return Classic; }
const TransferPolicy& FastTransferPolicy() { return Fast; }
const TransferPolicy& TransferPolicyFor(bool fast) { return fast ? Fast : Classic; }
