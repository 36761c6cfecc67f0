// Signature read: the three signature bytes and, per device, lock bits, fuse bytes and
// oscillator calibration bytes; a report for the user in StatusMessage and the read-outs
// edtSig and edtCalib. The buffer is not touched.

#include "core/Globals.h"
#include "core/HexText.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "link/SerialLink.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

namespace
{

QString hex2(uint16_t value)
{
    return HexText(value & 0xFF, 2);
}

QString signatureLines()
{
    return QStringLiteral("Byte-1         ") + hex2(SignatureBytes[0]) + QLatin1Char('\r') +
           QStringLiteral("Byte-2         ") + hex2(SignatureBytes[1]) + QLatin1Char('\r') +
           QStringLiteral("Byte-3         ") + hex2(SignatureBytes[2]);
}

void showSignature()
{
    Window().SetSignatureText(QLatin1Char(' ') + hex2(SignatureBytes[0]) + QLatin1Char(' ') +
                              hex2(SignatureBytes[1]) + QLatin1Char(' ') + hex2(SignatureBytes[2]));
}

// Sets or clears Lock Bit-1, -2 and bit 2 of LockBitSelection from a lock result, where the
// device names the position; the others keep their value.
void takeLockBits(const DeviceInfo& d, uint16_t result)
{
    for (unsigned bit = 0; bit < 3; ++bit) {
        const int8_t from = d.lockResultBits[bit];
        if (from < 0)
            continue;
        const bool set = (result >> from) & 1u;
        if (set == d.lockResultSetMeansOn)
            LockBitSelection |= static_cast<uint16_t>(1u << bit);
        else
            LockBitSelection &= static_cast<uint16_t>(~(1u << bit));
    }
}

void signatureAt89(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;
    for (uint16_t b = 0; b < 3; ++b) {
        // Signature addresses 000, 100, 200.
        CommandBytes[0] = d.commands->readSignature;
        CommandBytes[1] = b;
        CommandBytes[2] = 0x00;
        link::SpiTransfer4();
        SignatureBytes[b] = ResponseBytes[3];
    }
    CommandBytes[0] = d.commands->readLock; // bytes 2..4 carry the last signature read's
    link::SpiTransfer4();
    SignatureBytes[3] = ResponseBytes[3];
    link::ReleaseTarget();

    auto lockLine = [](int n, unsigned bit) {
        return QStringLiteral("Lock Bit-%1    ").arg(n) +
               (((SignatureBytes[3] >> bit) & 1u) ? QStringLiteral("ON") : QStringLiteral("OFF"));
    };
    StatusMessage = QStringLiteral("Signature Bytes & Lock Bits Info\rFor  ") + QLatin1String(d.name) +
                    QStringLiteral("\r\r") + signatureLines() + QStringLiteral("\r\r") + lockLine(1, 2) +
                    QLatin1Char('\r') + lockLine(2, 3) + QLatin1Char('\r') + lockLine(3, 4);
    showSignature();
    takeLockBits(d, SignatureBytes[3]);
    Window().UpdateLbDisp();
}

void signatureAvr(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;
    // The AT90S parts leave byte 2 as the enable left it (0x53); the chips ignore it.
    auto instruction = [&d](uint16_t opcode, uint16_t byte2) {
        CommandBytes[0] = opcode;
        if (d.readsSetByte2)
            CommandBytes[1] = byte2;
    };
    for (uint16_t b = 0; b < 3; ++b) {
        instruction(d.commands->readSignature, 0x00);
        CommandBytes[2] = b;
        link::SpiTransfer4();
        SignatureBytes[b] = ResponseBytes[3];
    }
    if (d.signatureReads & kReadFuseLow) {
        instruction(d.commands->readFuseLow, 0x00);
        link::SpiTransfer4();
        FuseLowByte = ResponseBytes[3];
    }
    if (d.signatureReads & kReadFuseHigh) {
        instruction(d.commands->readFuseHigh, d.commands->readFuseHighByte2);
        link::SpiTransfer4();
        FuseHighByte = ResponseBytes[3];
    }
    if (d.signatureReads & kReadCalibration) {
        for (uint16_t c = 0; c < 4; ++c) {
            instruction(d.commands->readCalibration, 0x00);
            CommandBytes[2] = c;
            link::SpiTransfer4();
            CalibrationBytes[c] = ResponseBytes[3];
        }
    }
    if (d.signatureReads & kReadLock) {
        instruction(d.commands->readLock, 0x00);
        link::SpiTransfer4();
        const uint16_t lock = ResponseBytes[3];
        if (d.lockResultToLockByte)
            LockByte = lock;
        takeLockBits(d, lock);
    }
    link::ReleaseTarget();

    StatusMessage = QStringLiteral("Signature Bytes Info\rFor  ") + QLatin1String(d.name) +
                    QStringLiteral("\r\r") + signatureLines() + QStringLiteral("\r\r");
    showSignature();
    if (d.signatureReads & kReadCalibration)
        Window().SetCalibrationText(hex2(CalibrationBytes[0]) + QLatin1Char(' ') + hex2(CalibrationBytes[1]) +
                                    QLatin1Char(' ') + hex2(CalibrationBytes[2]) + QLatin1Char(' ') +
                                    hex2(CalibrationBytes[3]));
}

} // namespace

void SignatureChip(const DeviceInfo& d)
{
    // Both AT89S53/8252 chips carry signature bytes, but serial programming mode cannot read
    // them: no cable activity, the read-outs keep what they show.
    if (!d.signatureInIsp)
        StatusMessage = QStringLiteral("Signature Data not available in ISP mode");
    else if (d.family == Family::Avr)
        signatureAvr(d);
    else
        signatureAt89(d);
}

} // namespace varnex::devices::detail
