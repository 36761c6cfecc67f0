// Lock-bit programming, with the fuse bytes on the AT90S4433, AT90S8535 (FSTRT), ATmega8
// and ATtiny26. WriteLockBits releases the target afterwards; nothing is read back.

#include "core/Globals.h"
#include "devices/ChipAccess.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

namespace
{

bool selected(unsigned lockBit)
{
    return (LockBitSelection >> lockBit) & 1u;
}

// AC, byte 2; the other bytes carry what the previous instruction left.
void sendAc(const DeviceInfo& d, uint16_t byte2)
{
    CommandBytes[0] = d.commands->eraseLockFuse;
    CommandBytes[1] = byte2;
    transfer(d.family);
    link::DelayTicks(d.lockWait);
}

// AC, byte 2, byte 3 unchanged, byte 4.
void sendAc4(const DeviceInfo& d, uint16_t byte2, uint16_t byte4)
{
    CommandBytes[0] = d.commands->eraseLockFuse;
    CommandBytes[1] = byte2;
    CommandBytes[3] = byte4;
    link::SpiTransfer4();
    link::DelayTicks(d.lockWait);
}

// AT89S: each lock mode in a programming-mode period of its own, LB1, LB2, LB3 in order,
// whether or not its bit is selected.
void lockAt89(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;
    for (unsigned bit = 0; bit < 3; ++bit) {
        if (bit > 0) {
            link::ReleaseTarget();
            enterProgMode(d.family);
        }
        if (selected(bit))
            sendAc(d, d.lockCodes[bit]);
    }
    StatusMessage = QStringLiteral("OK");
}

void lockAvr(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;

    // A buffer of nothing but 0xFF cells sums to DeviceSize x 255.
    const bool blank = BufferChecksum == static_cast<uint32_t>(d.size) * 0xFF;
    switch (d.fuseWrite) {
    case FuseWrite::None:
        break;
    case FuseWrite::Fstrt:
        sendAc(d, selected(2) ? d.commands->fstrtOn : d.commands->fstrtOff);
        break;
    case FuseWrite::LowFive:
        if (blank)
            FuseLowByte = d.blankFuseLow;
        sendAc(d, (FuseLowByte & 0x1F) | d.commands->writeFuseLow);
        break;
    case FuseWrite::LowHigh:
        if (blank)
            FuseLowByte = d.blankFuseLow;
        sendAc4(d, d.commands->writeFuseLow, FuseLowByte);
        if (blank)
            FuseHighByte = d.blankFuseHigh;
        sendAc4(d, d.commands->writeFuseHigh, FuseHighByte);
        break;
    }

    // A blank buffer gets the fuses only. The result is stated here: left alone it would
    // show whatever an earlier command put in StatusMessage.
    if (d.fuseWrite != FuseWrite::None && blank) {
        StatusMessage = QStringLiteral("OK");
        return;
    }

    if (d.fuseWrite == FuseWrite::LowHigh) {
        uint16_t lockByte = LockByte | 0xC0;
        if (d.lockByteFromSelection) {
            lockByte = 0xFF;
            if (selected(0))
                lockByte &= ~0x01u;
            if (selected(1))
                lockByte &= ~0x02u;
        }
        sendAc4(d, d.commands->writeLockByte, lockByte);
    } else {
        for (unsigned bit = 0; bit < 3; ++bit)
            if (d.lockCodes[bit] != 0 && selected(bit))
                sendAc(d, d.lockCodes[bit]);
    }
    StatusMessage = QStringLiteral("OK");
}

} // namespace

void LockChip(const DeviceInfo& d)
{
    if (d.family == Family::Avr)
        lockAvr(d);
    else
        lockAt89(d);
}

} // namespace varnex::devices::detail
