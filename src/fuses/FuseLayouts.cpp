/*
 * Converts between the 28 check marks and the four global bytes LockByte, FuseLowByte,
 * FuseHighByte and FuseExtByte. It also picks each box's caption and enabled state from a device
 * layout. Every box is located through fuseBox(i), so box order here is the dialog's order.
 */
#include "fuses/FuseLayouts.h"

#include "core/Globals.h"

namespace varnex::fuses
{

using namespace varnex::core;

namespace
{

// Low falls out of the switch to the final return, so every column yields a byte.
uint16_t byteOfColumn(FuseColumn column)
{
    switch (column) {
    case FuseColumn::BootLock:
        return LockByte;
    case FuseColumn::Ext:
        return FuseExtByte;
    case FuseColumn::High:
        return FuseHighByte;
    case FuseColumn::Low:
        break;
    }
    return FuseLowByte;
}

} // namespace

FuseChecks ChecksFromFuseBytes()
{
    FuseChecks checks{};
    for (int i = 0; i < kFuseBoxCount; ++i) {
        const FuseBox b = fuseBox(i);
        // Checked means programmed, a 0 bit. FuseHighByte 0xD9 has bit 5 clear, so box 14 (chkHF5)
        // comes out checked.
        checks[i] = (byteOfColumn(b.column) & (1u << b.bit)) == 0;
    }
    return checks;
}

void FuseBytesFromChecks(const FuseChecks& checks)
{
    // Chip sense: start from 0xFF (nothing programmed) and clear the bit of each checked box.
    uint16_t lock = 0xFF, low = 0xFF, high = 0xFF, ext = 0xFF;
    for (int i = 0; i < kFuseBoxCount; ++i) {
        if (!checks[i])
            continue;
        const FuseBox b = fuseBox(i);
        const uint16_t mask = uint16_t(~(1u << b.bit));
        switch (b.column) {
        case FuseColumn::BootLock:
            lock &= mask;
            break;
        case FuseColumn::Ext:
            ext &= mask;
            break;
        case FuseColumn::High:
            high &= mask;
            break;
        case FuseColumn::Low:
            low &= mask;
            break;
        }
    }
    // Lock bits 0 and 1 have no box and follow LockBitSelection. Bits 6 and 7 have no box either,
    // so they stay 1.
    if (LockBitSelection & 0x02) // Lock Bit-2
        lock &= uint16_t(~0x02u);
    if (LockBitSelection & 0x01) // Lock Bit-1
        lock &= uint16_t(~0x01u);
    LockByte = lock;
    FuseLowByte = low;
    FuseHighByte = high;
    FuseExtByte = ext;
}

FuseBoxLabel labelForBox(const FuseLayout& layout, int index)
{
    const FuseBox b = fuseBox(index);
    switch (b.column) {
    case FuseColumn::BootLock:
        // nullptr tells applyLayout to keep the boot-lock box's design caption. The extended
        // column always takes kNone, whatever the layout.
        return {nullptr, layout.bootLockEnabled};
    case FuseColumn::Ext:
        return {kNone.caption, kNone.enabled};
    case FuseColumn::High:
        return {layout.high[b.bit].caption, layout.high[b.bit].enabled};
    case FuseColumn::Low:
        break;
    }
    return {layout.low[b.bit].caption, layout.low[b.bit].enabled};
}

} // namespace varnex::fuses
