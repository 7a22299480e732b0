#pragma once
// FuseBits.ini as the program was built with it. The fuse guard needs each chip's fuse layout
// (where SPIEN, RSTDISBL and DWEN are); without this copy a missing or damaged file beside the
// executable would let a fuse write take the reset pin or the serial interface away.

// The whole text of the file.
const char* BuiltInFuseBitsText();
