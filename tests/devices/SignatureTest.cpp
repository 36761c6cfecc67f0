// Signature read: the report the user reads, the read-outs, the instructions with their
// carried-over bytes, and what the chip's lock and fuse answers change.

#include "DeviceFixture.h"
#include "devices/Dispatch.h"

#include <map>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

// Answers of an AVR signature read by instruction (bytes 1..3).
using Answers = std::map<std::string, uint8_t>;

// One signature-read scenario: the chip's answers by instruction, the lock selection before the
// read, the expected transcript and report, the signature and calibration texts, and the
// selection, fuse and lock bytes the chip's answers should leave.
struct SignatureCase {
    const char* what;
    uint16_t type;
    Answers answers;
    uint16_t selectionBefore;
    std::vector<std::string> wire; // bytes 3 and 4 before the read: 00 66
    QString report;
    QString sig;
    QString calib; // empty: edtCalib untouched
    uint16_t selectionAfter;
    uint16_t fuseLow, fuseHigh, lockByte;
};

// AVR reports end with two carriage returns after Byte-3, where AT89S reports go on with the three
// lock-bit lines.
const QString kAvrTail = QStringLiteral("\r\r");

// Worked example: the AT89S51 answers 14 to 24 02 00. Bits 2 and 4 are set, so the report shows
// Lock Bit-1 ON, Lock Bit-2 OFF and Lock Bit-3 ON, and the selection changes from 02 to 05.
const SignatureCase kCases[] = {
    {"AT89S52, no lock bit: three OFF lines, boxes cleared",
     1,
     {{"28 00 00", 0x1E}, {"28 01 00", 0x52}, {"28 02 00", 0x06}, {"24 02 00", 0x00}},
     0x07,
     {"enter", "28 00 00 66", "28 01 00 66", "28 02 00 66", "24 02 00 66", "release", "sig  1E 52 06",
      "lbdisp"},
     "Signature Bytes & Lock Bits Info\rFor  AT89S52\r\rByte-1         1E\rByte-2         52\rByte-3         "
     "06\r\r"
     "Lock Bit-1    OFF\rLock Bit-2    OFF\rLock Bit-3    OFF",
     " 1E 52 06",
     "",
     0x00,
     0xFF,
     0xFF,
     0xFF},
    {"AT89S51, lock modes 2 and 4 (bits 2 and 4)",
     0,
     {{"28 00 00", 0x1E}, {"28 01 00", 0x51}, {"28 02 00", 0x06}, {"24 02 00", 0x14}},
     0x02,
     {"enter", "28 00 00 66", "28 01 00 66", "28 02 00 66", "24 02 00 66", "release", "sig  1E 51 06",
      "lbdisp"},
     "Signature Bytes & Lock Bits Info\rFor  AT89S51\r\rByte-1         1E\rByte-2         51\rByte-3         "
     "06\r\r"
     "Lock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON",
     " 1E 51 06",
     "",
     0x05,
     0xFF,
     0xFF,
     0xFF},
    {"AT90S2313: byte 2 keeps the enable's 53",
     5,
     {{"30 53 00", 0x1E}, {"30 53 01", 0x91}, {"30 53 02", 0x01}},
     0x03,
     {"enter", "30 53 00 66", "30 53 01 66", "30 53 02 66", "release", "sig  1E 91 01"},
     "Signature Bytes Info\rFor  AT90S2313\r\rByte-1         1E\rByte-2         91\rByte-3         01" +
         kAvrTail,
     " 1E 91 01",
     "",
     0x03,
     0xFF,
     0xFF,
     0xFF},
    {"AT90S4433: fuse byte and lock bits 1 and 2, 0 = programmed",
     6,
     {{"30 53 00", 0x1E}, {"30 53 01", 0x92}, {"30 53 02", 0x03}, {"50 53 02", 0xDA}, {"58 53 02", 0xFD}},
     0x06,
     {"enter", "30 53 00 66", "30 53 01 66", "30 53 02 66", "50 53 02 66", "58 53 02 66", "release",
      "sig  1E 92 03"},
     "Signature Bytes Info\rFor  AT90S4433\r\rByte-1         1E\rByte-2         92\rByte-3         03" +
         kAvrTail,
     " 1E 92 03",
     "",
     0x05,
     0xDA,
     0xFF,
     0xFF},
    {"AT90S8535: LB1 bit 7, LB2 bit 6, FSTRT bit 0",
     8,
     {{"30 53 00", 0x1E}, {"30 53 01", 0x93}, {"30 53 02", 0x03}, {"50 53 02", 0x53}, {"58 53 02", 0xBE}},
     0x01,
     {"enter", "30 53 00 66", "30 53 01 66", "30 53 02 66", "50 53 02 66", "58 53 02 66", "release",
      "sig  1E 93 03"},
     "Signature Bytes Info\rFor  AT90S8535\r\rByte-1         1E\rByte-2         93\rByte-3         03" +
         kAvrTail,
     " 1E 93 03",
     "",
     0x06,
     0x53,
     0xFF,
     0xFF},
    {"ATmega8: fuses, calibration, lock byte FC",
     9,
     {{"30 00 00", 0x1E},
      {"30 00 01", 0x93},
      {"30 00 02", 0x07},
      {"50 00 02", 0xE1},
      {"58 08 02", 0xD9},
      {"38 00 00", 0xA8},
      {"38 00 01", 0xA9},
      {"38 00 02", 0xAA},
      {"38 00 03", 0xAB},
      {"58 00 03", 0xFC}},
     0x04,
     {"enter", "30 00 00 66", "30 00 01 66", "30 00 02 66", "50 00 02 66", "58 08 02 66", "38 00 00 66",
      "38 00 01 66", "38 00 02 66", "38 00 03 66", "58 00 03 66", "release", "sig  1E 93 07",
      "calib A8 A9 AA AB"},
     "Signature Bytes Info\rFor  ATmega8\r\rByte-1         1E\rByte-2         93\rByte-3         07" +
         kAvrTail,
     " 1E 93 07",
     "A8 A9 AA AB",
     0x07,
     0xE1,
     0xD9,
     0xFC},
    {"ATtiny26: lock bits from bits 0 and 1, LockByte kept",
     10,
     {{"30 00 00", 0x1E},
      {"30 00 01", 0x91},
      {"30 00 02", 0x09},
      {"50 00 02", 0xE1},
      {"58 08 02", 0xF7},
      {"38 00 00", 0x9A},
      {"38 00 01", 0x9B},
      {"38 00 02", 0x9C},
      {"38 00 03", 0x0D},
      {"58 00 03", 0xFE}},
     0x02,
     {"enter", "30 00 00 66", "30 00 01 66", "30 00 02 66", "50 00 02 66", "58 08 02 66", "38 00 00 66",
      "38 00 01 66", "38 00 02 66", "38 00 03 66", "58 00 03 66", "release", "sig  1E 91 09",
      "calib 9A 9B 9C 0D"},
     "Signature Bytes Info\rFor  ATtiny26\r\rByte-1         1E\rByte-2         91\rByte-3         09" +
         kAvrTail,
     " 1E 91 09",
     "9A 9B 9C 0D",
     0x01,
     0xE1,
     0xF7,
     0xFF},
};

class SignatureTest : public DeviceTest
{
};

TEST_F(SignatureTest, ReportReadOutsAndWhatTheChipsAnswersChange)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        select(c.type);
        const Answers answers = c.answers;
        // Looks up the first three sent bytes as hex text. Any instruction the table does not list
        // gets EE, so an unexpected read shows up in the report or the read-outs.
        auto read = [answers](const std::array<uint8_t, 4>& s) -> uint8_t {
            const auto it = answers.find(hexLine(s, 3));
            return it == answers.end() ? 0xEE : it->second;
        };
        // The non-AVR rows here are only AT89S51 and AT89S52, so at89S51Chip covers all of them.
        wire.setResponder(devices::kDevices[c.type].family == devices::Family::Avr ? avrChip(read)
                                                                                   : at89S51Chip(read));
        // These bytes carry into the instructions, which is why every expected instruction ends in
        // 66, and why the AT90S rows keep 53 from the enable in byte 2.
        CommandBytes[2] = 0x00;
        CommandBytes[3] = 0x66;
        LockBitSelection = c.selectionBefore;
        // Copied so the check below can show that a signature read leaves the buffer untouched.
        const auto bufferBefore = DataBuffer;

        devices::ReadSignature();

        EXPECT_EQ(wire.transcript(), c.wire);
        EXPECT_EQ(StatusMessage, c.report);
        EXPECT_EQ(LockBitSelection, c.selectionAfter);
        EXPECT_EQ(FuseLowByte, c.fuseLow);
        EXPECT_EQ(FuseHighByte, c.fuseHigh);
        EXPECT_EQ(LockByte, c.lockByte);
        EXPECT_EQ(DataBuffer, bufferBefore);
        TearDown();
    }
}

TEST_F(SignatureTest, At89S53And8252SayTheSignatureIsNotReadableWithoutTouchingTheCable)
{
    // Indices 2 and 3 are the AT89S53 and the AT89S8252.
    for (uint16_t type : {uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(type);
        SetUp();
        select(type);
        devices::ReadSignature();
        EXPECT_EQ(StatusMessage, "Signature Data not available in ISP mode");
        // Both checks are needed: events shows that nothing was logged, and dataWrites also counts
        // data-port writes that produce no event.
        EXPECT_TRUE(wire.events().empty()) << "no cable activity, read-outs untouched";
        EXPECT_EQ(wire.dataWrites(), 0u);
        TearDown();
    }
}

// The AT90S1200 has no answer test: an empty socket reports FF FF FF.
TEST_F(SignatureTest, At90S1200ReportsWhateverTheLineGives)
{
    // This test has no loop, so it relies on the framework's own SetUp and TearDown.
    select(4);
    wire.setResponder(emptySocket());
    devices::ReadSignature();
    EXPECT_EQ(StatusMessage, "Signature Bytes Info\rFor  AT90S1200\r\rByte-1         FF\rByte-2         "
                             "FF\rByte-3         FF\r\r");
    // The signature text starts with a space, so the transcript line reads "sig" followed by two
    // spaces.
    EXPECT_EQ(wire.transcript().back(), "sig  FF FF FF");
}

} // namespace
