// Lock bits and fuse bytes: the instruction sequence per device and selection, the blank
// buffer's fixed fuse values, and the bytes an instruction carries over from the last one.

#include "DeviceFixture.h"
#include "devices/Dispatch.h"

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

// One row of the lock table: the device index passed to select, the lock boxes ticked, whether the
// buffer stays blank, the fuse and lock bytes the dialog built, the transcript WriteLockBits must
// produce, and the fuse bytes expected afterwards.
struct LockCase {
    const char* what;
    uint16_t type;
    uint16_t selection;
    bool blank;
    uint16_t fuseLow, fuseHigh, lockByte;
    // Each string is one WireLog transcript line: "enter", "release", an instruction's sent bytes
    // in hex, or "wait" with the tick count loaded into timer channel 2.
    std::vector<std::string> wire; // through WriteLockBits; bytes 3 and 4 left at 5A 66
    // These equal the inputs unless a blank buffer makes the procedure substitute fixed values, as
    // in the AT90S4433 blank row where 00 goes in and DA comes out.
    uint16_t fuseLowAfter, fuseHighAfter;
};

// Rows cover every device index but one, and several run the same device with a blank and a
// non-blank buffer, because the blank case changes which fuse bytes are sent.
const LockCase kLockCases[] = {
    {"AT89S51, nothing selected: three periods, nothing sent",
     0,
     0,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "release", "enter", "release", "enter", "release"},
     0xFF,
     0xFF},
    {"AT89S52, LB1 and LB3",
     1,
     0x05,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC E1 5A 66", "wait 1194", "release", "enter", "release", "enter", "AC E3 5A 66", "wait 1194",
      "release"},
     0xFF,
     0xFF},
    {"AT89S53, LB2",
     2,
     0x02,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "release", "enter", "AC BF 5A", "wait 3581", "release", "enter", "release"},
     0xFF,
     0xFF},
    {"AT89S8252, all three",
     3,
     0x07,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC 7F 5A", "wait 3581", "release", "enter", "AC BF 5A", "wait 3581", "release", "enter",
      "AC DF 5A", "wait 3581", "release"},
     0xFF,
     0xFF},
    {"AT90S1200, LB1 and LB2",
     4,
     0x03,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC FD 5A 66", "wait 5966", "AC FB 5A 66", "wait 5966", "release"},
     0xFF,
     0xFF},
    {"AT90S2313, all three boxes: LB3 ignored",
     5,
     0x07,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC E4 5A 66", "wait 5966", "AC E2 5A 66", "wait 5966", "release"},
     0xFF,
     0xFF},
    {"AT90S8515, LB2",
     7,
     0x02,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC E2 5A 66", "wait 5966", "release"},
     0xFF,
     0xFF},
    {"AT90S8535, FSTRT clear, LB1",
     8,
     0x01,
     false,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC BF 5A 66", "wait 23864", "AC FD 5A 66", "wait 23864", "release"},
     0xFF,
     0xFF},
    {"AT90S8535, FSTRT set, blank buffer: fuse only",
     8,
     0x07,
     true,
     0xFF,
     0xFF,
     0xFF,
     {"enter", "AC BE 5A 66", "wait 23864", "release"},
     0xFF,
     0xFF},
    {"AT90S4433, blank buffer: factory fuse DA",
     6,
     0x03,
     true,
     0x00,
     0xFF,
     0xFF,
     {"enter", "AC BA 5A 66", "wait 23864", "release"},
     0xDA,
     0xFF},
    {"AT90S4433, data: low five fuse bits in byte 2, LB2",
     6,
     0x02,
     false,
     0xC5,
     0xFF,
     0xFF,
     {"enter", "AC A5 5A 66", "wait 23864", "AC FB 5A 66", "wait 23864", "release"},
     0xC5,
     0xFF},
    {"ATmega8, blank buffer: E1 and D9, no lock byte",
     9,
     0x03,
     true,
     0x00,
     0x00,
     0x00,
     {"enter", "AC A0 5A E1", "wait 5966", "AC A8 5A D9", "wait 5966", "release"},
     0xE1,
     0xD9},
    {"ATmega8, data: lock byte from LockByte",
     9,
     0x00,
     false,
     0xE4,
     0xC9,
     0x3C,
     {"enter", "AC A0 5A E4", "wait 5966", "AC A8 5A C9", "wait 5966", "AC E0 5A FC", "wait 5966", "release"},
     0xE4,
     0xC9},
    {"ATtiny26, blank buffer: E1 and F7",
     10,
     0x00,
     true,
     0x00,
     0x00,
     0x00,
     {"enter", "AC A0 5A E1", "wait 5966", "AC A8 5A F7", "wait 5966", "release"},
     0xE1,
     0xF7},
    {"ATtiny26, data, LB2: lock byte from the boxes",
     10,
     0x02,
     false,
     0x64,
     0xF5,
     0x00,
     {"enter", "AC A0 5A 64", "wait 5966", "AC A8 5A F5", "wait 5966", "AC E0 5A FD", "wait 5966", "release"},
     0x64,
     0xF5},
};

// Adds nothing to DeviceTest; the rows use the fixture's wire log and the shared globals directly.
class LockTest : public DeviceTest
{
};

TEST_F(LockTest, SequencesPerDeviceAndSelection)
{
    // One TEST_F runs all rows, so each row calls SetUp and TearDown itself and starts from the
    // fixture's state rather than from the previous row's transcript and globals.
    for (const auto& c : kLockCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        select(c.type);
        chipMirroringBuffer();
        // Blank rows leave the buffer as the fixture fills it. With the checksum computed below,
        // that is what makes WriteLockBits take its fixed fuse values.
        if (!c.blank)
            DataBuffer[DeviceSize - 1] = 0xFE; // one byte other than FF anywhere
        // The checksum is summed over DeviceSize cells after the edit, so it matches the buffer
        // the procedure sees. For example, N cells of FF with one FE give 255 × N − 1, which is
        // not the blank figure.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < DeviceSize; ++i)
            sum += DataBuffer[i];
        BufferChecksum = sum;
        LockBitSelection = c.selection;
        FuseLowByte = c.fuseLow;
        FuseHighByte = c.fuseHigh;
        LockByte = c.lockByte;
        // The procedures set only the bytes they name; what the last instruction left goes
        // out in the others.
        CommandBytes[2] = 0x5A;
        CommandBytes[3] = 0x66;
        // A leftover error text makes the later "OK" check prove that WriteLockBits writes the
        // status itself.
        StatusMessage = "Buffer Verify Error @ Address  0000"; // what a verify left

        devices::WriteLockBits();

        // The whole transcript is compared. Bar and status events would appear as lines too, so
        // each expected list also asserts that none were logged.
        EXPECT_EQ(wire.transcript(), c.wire);
        EXPECT_EQ(StatusMessage, "OK");
        EXPECT_EQ(FuseLowByte, c.fuseLowAfter);
        EXPECT_EQ(FuseHighByte, c.fuseHighAfter);
        EXPECT_EQ(LockBitSelection, c.selection) << "programming reads no selection back";
        TearDown();
    }
}

// A blank buffer selects the fixed fuse values only once the chip has answered: without an
// answer nothing goes out and the fuse bytes the dialog built stay. The checksum is the
// device's blank figure (DeviceSize x 255), so only the missing answer stops the procedure.
TEST_F(LockTest, BlankBufferWithoutAnAnswerKeepsTheFuseBytes)
{
    // blankChecksum is the device's cell count times 255. For example, 4352 cells give 1109760 for
    // the AT90S4433, and 2176 cells give 554880 for the ATtiny26.
    const struct {
        uint16_t type;
        const char* name;
        uint32_t blankChecksum;
    } cases[] = {
        {devices::kAt90S4433, "AT90S4433", 1109760},
        {devices::kAt90S8535, "AT90S8535", 2219520},
        {devices::kAtMega8, "ATmega8", 2219520},
        {devices::kAtTiny26, "ATtiny26", 554880},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        select(c.type);
        // emptySocket answers FF to every byte, so the chip's answer check fails.
        wire.setResponder(emptySocket());
        BufferChecksum = c.blankChecksum;
        // Marker values that neither blank substitution uses, so any overwrite shows in the checks
        // below.
        FuseLowByte = 0x12;
        FuseHighByte = 0x34;

        devices::WriteLockBits();

        EXPECT_EQ(StatusMessage, "No response from uC . . .");
        // A single enter followed by two releases and no instructions: the procedure stops after
        // the first period.
        EXPECT_EQ(wire.transcript(), (std::vector<std::string>{"enter", "release", "release"}));
        EXPECT_EQ(FuseLowByte, 0x12);
        EXPECT_EQ(FuseHighByte, 0x34);
        TearDown();
    }
}

// The AT89S53/8252 and AT90S1200 give no answer to test: instructions go out regardless.
TEST_F(LockTest, DevicesWithoutAnAnswerSendTheirBitsIntoAnEmptySocket)
{
    const struct {
        uint16_t type;
        const char* name;
        std::vector<std::string> wire;
    } cases[] = {
        {devices::kAt89S53,
         "AT89S53",
         {"enter", "AC 7F 5A", "wait 3581", "release", "enter", "release", "enter", "release"}},
        {devices::kAt89S8252,
         "AT89S8252",
         {"enter", "AC 7F 5A", "wait 3581", "release", "enter", "release", "enter", "release"}},
        {devices::kAt90S1200, "AT90S1200", {"enter", "AC FD 5A 66", "wait 5966", "release"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        select(c.type);
        // These devices get an empty socket as well. Their expected transcripts still contain the
        // lock instruction, because their procedures do not test an answer.
        wire.setResponder(emptySocket());
        // Bit 0 alone, which the table rows pair with LB1.
        LockBitSelection = 0x01;
        // The AT89S53 instructions are three bytes long, so the carried-over 66 shows only in the
        // AT90S1200's four-byte instruction.
        CommandBytes[2] = 0x5A;
        CommandBytes[3] = 0x66;

        devices::WriteLockBits();

        EXPECT_EQ(wire.transcript(), c.wire);
        EXPECT_EQ(StatusMessage, "OK");
        // 0x08 is the value WireLog treats as the idle release write.
        EXPECT_EQ(wire.lastData(), 0x08) << "target released";
        TearDown();
    }
}

} // namespace
