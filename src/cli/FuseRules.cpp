/*
 * Answers, for a device index into the catalogue, the checks made before a chip operation. It
 * gives the serial signature the device should report, and a message naming whichever listed
 * device reports a given signature. It also tells whether a high fuse byte programs RSTDISBL,
 * which --lock-bits values the device's boxes allow, and what the lock step makes of a lock value
 * or an all-0xFF buffer. An empty string always means no problem. A device index outside the list
 * yields no signature, no fuse bytes, no lockout reason and the "no device" problem.
 */
#include "cli/FuseRules.h"

#include "devices/Catalogue.h"

namespace varnex::cli
{

using devices::FuseWrite;
using devices::kDevices;

namespace
{

// Serial-mode signatures, bytes at addresses 0, 1 and 2, in device-list order. The AT89S53
// and AT89S8252 answer none in serial mode.
constexpr std::array<std::optional<Signature>, devices::kDeviceCount> kSignatures{{
    Signature{0x1E, 0x51, 0x06}, // AT89S51
    Signature{0x1E, 0x52, 0x06}, // AT89S52
    std::nullopt,                // AT89S53
    std::nullopt,                // AT89S8252
    Signature{0x1E, 0x90, 0x01}, // AT90S1200
    Signature{0x1E, 0x91, 0x01}, // AT90S2313
    Signature{0x1E, 0x92, 0x03}, // AT90S4433
    Signature{0x1E, 0x93, 0x01}, // AT90S8515
    Signature{0x1E, 0x93, 0x03}, // AT90S8535
    Signature{0x1E, 0x93, 0x07}, // ATmega8
    Signature{0x1E, 0x91, 0x09}, // ATtiny26
}};

// The high-fuse bit of RSTDISBL (programmed = 0), per device; -1: the device has none.
int rstdisblBit(int device)
{
    // Only the ATmega8 and ATtiny26 get a bit; every other index, out-of-range ones included, gets
    // -1, so LockoutReason returns before it reads kDevices.
    switch (device) {
    case devices::kAtMega8:
        return 7;
    case devices::kAtTiny26:
        return 4;
    default:
        return -1;
    }
}

QString hex2(unsigned v)
{
    // Only the low byte is shown, upper-case and zero-padded: 0x7 gives "07" and 0x1AB gives "AB".
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

bool validDevice(int device)
{
    return device >= 0 && device < devices::kDeviceCount;
}

} // namespace

std::optional<Signature> ExpectedSignature(int device)
{
    // An out-of-range index gets nullopt, just as the AT89S53 and AT89S8252 do.
    return validDevice(device) ? kSignatures[device] : std::nullopt;
}

QString SignatureText(const Signature& s)
{
    return hex2(s[0]) + QLatin1Char(' ') + hex2(s[1]) + QLatin1Char(' ') + hex2(s[2]);
}

QString SignatureMismatch(int device, const Signature& found)
{
    const std::optional<Signature> expected = ExpectedSignature(device);
    // Without an expected signature there is nothing to compare, so any found bytes count as no
    // mismatch.
    if (!expected || *expected == found)
        return {};
    // Two devices in the list share no signature, so the first match names the chip.
    QString foundName = QStringLiteral("no device in the list");
    // Entries without a serial signature are skipped; a found signature matching none leaves the
    // "no device in the list" text.
    for (int d = 0; d < devices::kDeviceCount; ++d)
        if (kSignatures[d] && *kSignatures[d] == found) {
            foundName = QString::fromLatin1(kDevices[d].name);
            break;
        }
    return QStringLiteral("expected %1 (%2), found %3 (%4)")
        .arg(SignatureText(*expected), QString::fromLatin1(kDevices[device].name), SignatureText(found),
             foundName);
}

bool HasFuseBytes(int device)
{
    if (!validDevice(device))
        return false;
    const FuseWrite w = kDevices[device].fuseWrite;
    // Only the LowFive and LowHigh write kinds program fuse bytes; every other kind counts as
    // none.
    return w == FuseWrite::LowFive || w == FuseWrite::LowHigh;
}

QString LockoutReason(int device, const FuseBytes& fuses)
{
    const int bit = rstdisblBit(device);
    // RSTDISBL is programmed when its bit is 0: on the ATmega8 a high byte of 0x5F has bit 7 clear
    // and returns the reason, while 0xD9 has it set and returns "".
    if (bit < 0 || (fuses.high >> bit) & 1)
        return {};
    return QStringLiteral("high fuse byte %1 programs RSTDISBL: the %2's RESET pin becomes an I/O pin and "
                          "the chip can no longer be programmed through this cable (only a high-voltage "
                          "programmer can undo it)")
        .arg(hex2(fuses.high), QString::fromLatin1(kDevices[device].name));
}

QString LockBitsProblem(int device, int lockBits)
{
    if (!validDevice(device))
        return QStringLiteral("no device");
    const char* name = kDevices[device].name;
    if (device == devices::kAtMega8) {
        // The ATmega8 takes six bits and is checked before the general 0 to 7 range.
        if (lockBits < 0 || lockBits > 0x3F)
            return QStringLiteral("--lock-bits takes 0 to 63 on the ATmega8 (bits 0, 1: Lock Bit-1, -2; "
                                  "bits 2 to 5: BLB01, BLB02, BLB11, BLB12)");
        return {};
    }
    if (lockBits < 0 || lockBits > 7)
        return QStringLiteral("--lock-bits takes 0 to 7");
    // The third box is live on the AT89S devices (Lock Bit-3) and the AT90S8535 (FSTRT).
    const bool third = kDevices[device].family != devices::Family::Avr || device == devices::kAt90S8535;
    // For example, 4 is rejected on the AT90S2313 but accepted on an AT89S device or the
    // AT90S8535.
    if ((lockBits & 0x04) && !third)
        return QStringLiteral("the %1 has no Lock Bit-3: --lock-bits takes 0 to 3").arg(QLatin1String(name));
    return {};
}

LockState LockStateFor(int device, int lockBits)
{
    LockState s{static_cast<uint16_t>(lockBits & 0x07), 0xFF};
    if (device == devices::kAtMega8) {
        // On the ATmega8 the selection keeps only Lock Bit-1 and -2. For example, lockBits 0x05
        // gives selection 0x01 and lockByte 0xC0 | 0x3A = 0xFA.
        s.selection = static_cast<uint16_t>(lockBits & 0x03);
        // Chip sense: a ticked box is a programmed (0) bit.
        s.lockByte = static_cast<uint16_t>(0xC0 | (~lockBits & 0x3F));
    } else {
        // Other devices invert only bits 0 and 1 and keep the upper six set: lockBits 1 gives
        // 0xFE.
        s.lockByte = static_cast<uint16_t>(0xFC | (~lockBits & 0x03));
    }
    return s;
}

QString BlankBufferProblem(int device, const FuseBytes& wanted, int lockBits)
{
    // Devices without fuse bytes, and invalid indices, never report a blank-buffer problem.
    if (!HasFuseBytes(device))
        return {};
    const devices::DeviceInfo& d = kDevices[device];
    QStringList problems;
    if (d.fuseWrite == FuseWrite::LowFive) {
        // LowFive devices compare only the low five bits, and the high byte is ignored; the
        // message names the blank value first, then the asked one.
        if ((wanted.low & 0x1F) != (d.blankFuseLow & 0x1F))
            problems << QStringLiteral("the fuse byte %1 instead of %2")
                            .arg(hex2(d.blankFuseLow & 0x1F), hex2(wanted.low & 0x1F));
    } else if (wanted.low != d.blankFuseLow || wanted.high != d.blankFuseHigh) {
        problems << QStringLiteral("the fuse bytes %1,%2 instead of %3,%4")
                        .arg(hex2(d.blankFuseLow), hex2(d.blankFuseHigh), hex2(wanted.low),
                             hex2(wanted.high));
    }
    // A blank buffer programs no lock bits, so any non-zero request would be lost.
    if (lockBits != 0)
        problems << QStringLiteral("no lock bits");
    if (problems.isEmpty())
        return {};
    // When both the fuse and lock-bit problems apply, they are joined with " and ".
    return QStringLiteral("the buffer is blank (every cell FF): the %1's lock-bit step would program %2")
        .arg(QLatin1String(d.name), problems.join(QStringLiteral(" and ")));
}

} // namespace varnex::cli
