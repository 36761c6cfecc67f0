#pragma once
// How a device with programmable fuse bytes labels the boxes of the configuration fuses
// dialog: a caption and whether the user may change it, per bit of the low and high fuse
// bytes, and whether the boot-lock boxes apply. The catalogue row of each such device points
// at its layout; the dialog (src/fuses) places the boxes.

#include <array>

namespace varnex::devices
{

struct FuseBitLabel {
    const char* caption;
    bool enabled;
};

struct FuseLayout {
    std::array<FuseBitLabel, 8> low;  // index = bit
    std::array<FuseBitLabel, 8> high; // index = bit
    bool bootLockEnabled;
};

constexpr FuseBitLabel kNone{" -", false};

// AT90S4433: one fuse byte, in the LOW column.
constexpr FuseLayout kLayout4433{
    {{{" CKSEL0", true},
      {" CKSEL1", true},
      {" CKSEL2", true},
      {" BODEN", true},
      {" BODLEVEL", true},
      {" SPIEN", false},
      kNone,
      kNone}},
    {{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    false,
};

// ATmega8: low and high fuse bytes and the boot lock bits.
constexpr FuseLayout kLayoutMega8{
    {{{" CKSEL0", true},
      {" CKSEL1", true},
      {" CKSEL2", true},
      {" CKSEL3", true},
      {" SUT0", true},
      {" SUT1", true},
      {" BODEN", true},
      {" BODLEVEL", true}}},
    {{{" BOOTRST", true},
      {" BOOTSZ0", true},
      {" BOOTSZ1", true},
      {" EESAVE", true},
      {" CKOPT", true},
      {" SPIEN", false},
      {" WDTON", true},
      {" RSTDISBL", true}}},
    true,
};

// ATtiny26: low and high fuse bytes.
constexpr FuseLayout kLayoutTiny26{
    {{{" CKSEL0", true},
      {" CKSEL1", true},
      {" CKSEL2", true},
      {" CKSEL3", true},
      {" SUT0", true},
      {" SUT1", true},
      {" CKOPT", true},
      {" PLLCK", true}}},
    {{{" BODEN", true},
      {" BODLEVEL", true},
      {" EESAVE", true},
      {" SPIEN", false},
      {" RSTDISBL", true},
      kNone,
      kNone,
      kNone}},
    false,
};

} // namespace varnex::devices
