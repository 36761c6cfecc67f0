// Verification, on its own and as the last phase of a write: the first difference only, its
// message exactly as the user reads it, and what the verify command leaves alone.

#include "DeviceFixture.h"
#include "devices/Dispatch.h"

#include <algorithm>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

struct DiffCase {
    uint16_t type;
    uint32_t cell;   // the buffer cell the chip disagrees with
    uint16_t buffer; // its value in the buffer
    uint8_t chip;    // what the chip returns there
    bool bothBytes;  // AVR: the word's other byte differs as well
    const char* afterWrite;
    const char* afterVerify;
};

const DiffCase kDiffCases[] = {
    {0, 0x0ABC, 0x12, 0x13, false,
     "Program Verify Error @ Address  0ABC\rData Read  =  13\rProg Data   =  12",
     "Buffer Verify Error @ Address  0ABC\rData Read  =  13\rProg Data   =  12"},
    {1, 0x1FFF, 0x00, 0xFF, false,
     "Program Verify Error @ Address  1FFF\rData Read  =  FF\rProg Data   =  00",
     "Buffer Verify Error @ Address  1FFF\rData Read  =  FF\rProg Data   =  00"},
    {2, 0x2FFF, 0xA5, 0x5A, false, "Buffer Verify Error @ Address  2FFF\rData Read  =  5A\rProg Data   =  A5",
     "Buffer Verify Error @ Address  2FFF\rData Read  =  5A\rProg Data   =  A5"},
    {3, 8192, 0x01, 0x00, false, // first EEPROM byte: the buffer index
     "Buffer Verify Error @ Address  2000\rData Read  =  00\rProg Data   =  01",
     "Buffer Verify Error @ Address  2000\rData Read  =  00\rProg Data   =  01"},
    {9, 2 * 0x12 + 1, 0x3C, 0xFF, false, // high byte of word 12: the word address
     "Buffer Verify Error @ Address  0012\rData Read High Byte  =  FF\rProg Data High Byte  =  3C",
     "Buffer Verify Error @ Address  0012\rData Read High Byte  =  FF\rProg Data High Byte  =  3C"},
    {7, 2 * 0x345, 0x10, 0x11, true, // both bytes wrong: the low byte is reported
     "Buffer Verify Error @ Address  0345\rData Read Low Byte  =  11\rProg Data Low Byte  =  10",
     "Buffer Verify Error @ Address  0345\rData Read Low Byte  =  11\rProg Data Low Byte  =  10"},
    {5, 2048, 0x20, 0x21, false, "Buffer Verify Error @ Address  0800\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  0800\rData Read =  21\rProg Data  =  20"},
    {10, 2048, 0x20, 0x21, false, "Buffer Verify Error @ Address  0800\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  0800\rData Read =  21\rProg Data  =  20"},
    {6, 4096, 0x20, 0x21, false, "Buffer Verify Error @ Address  1000\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  1000\rData Read =  21\rProg Data  =  20"},
    // The first EEPROM byte shows EepromBase: 0400, 2000.
    {4, 1024, 0x20, 0x21, false, "Buffer Verify Error @ Address  0400\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  0400\rData Read =  21\rProg Data  =  20"},
    {7, 8192, 0x20, 0x21, false, "Buffer Verify Error @ Address  2000\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  2000\rData Read =  21\rProg Data  =  20"},
    {9, 8192, 0x20, 0x21, false, "Buffer Verify Error @ Address  2000\rData Read =  21\rProg Data  =  20",
     "Buffer Verify Error @ Address  2000\rData Read =  21\rProg Data  =  20"},
    {4, 1024 + 63, 0xFF, 0xFE, false, // a skipped 0xFF cell is still compared
     "Buffer Verify Error @ Address  043F\rData Read =  FE\rProg Data  =  FF",
     "Buffer Verify Error @ Address  043F\rData Read =  FE\rProg Data  =  FF"},
    {8, 8192 + 511, 0x00, 0x80, false,
     "Buffer Verify Error @ Address  21FF\rData Read =  80\rProg Data  =  00",
     "Buffer Verify Error @ Address  21FF\rData Read =  80\rProg Data  =  00"},
};

class VerifyTest : public DeviceTest
{
  protected:
    // A chip holding the buffer's bytes except at one cell (and, for bothBytes, its word's
    // other byte); counts the reads it answers after the difference.
    void chipDifferingAt(const DiffCase& c)
    {
        chipMirroringBuffer();
        const auto& d = devices::kDevices[c.type];
        auto mirror = avrChip([this, c, &d](const std::array<uint8_t, 4>& s) -> uint8_t {
            const uint32_t addr = (s[1] << 8) | s[2];
            uint32_t cell = s[0] == 0xA0 ? d.eepromBase + addr : 2 * addr + (s[0] == 0x28 ? 1 : 0);
            if (m_differed)
                ++m_readsAfter;
            if (cell == c.cell || (c.bothBytes && cell == (c.cell ^ 1))) {
                m_differed = true;
                return cell == c.cell ? c.chip : static_cast<uint8_t>(~DataBuffer[cell]);
            }
            return static_cast<uint8_t>(DataBuffer[cell]);
        });
        if (d.family == devices::Family::Avr) {
            wire.setResponder(mirror);
            return;
        }
        auto read = [this, c](uint32_t cell) -> uint8_t {
            if (m_differed)
                ++m_readsAfter;
            if (cell == c.cell) {
                m_differed = true;
                return c.chip;
            }
            return static_cast<uint8_t>(DataBuffer[cell]);
        };
        if (d.family == devices::Family::At89S51)
            wire.setResponder(
                at89S51Chip([read](const std::array<uint8_t, 4>& s) { return read((s[1] << 8) | s[2]); }));
        else
            wire.setResponder(at89S53Chip([read](const std::array<uint8_t, 4>& s) {
                if (DeviceType == devices::kAt89S8252 && (s[0] & 0x07) == 0x05)
                    return read(0x2000 + (((s[0] >> 3) & 7) << 8 | s[1]));
                return read(((s[0] >> 3) << 8 | s[1]) | ((s[0] & 0x04) ? 0x2000 : 0));
            }));
    }
    bool m_differed = false;
    int m_readsAfter = 0;
};

TEST_F(VerifyTest, FirstDifferenceIsReportedWithTheHeadOfTheCommandThatFoundIt)
{
    for (const auto& c : kDiffCases) {
        for (bool viaWrite : {true, false}) {
            SCOPED_TRACE(std::string(devices::kDevices[c.type].name) + (viaWrite ? " write" : " verify"));
            SetUp();
            select(c.type);
            DataBuffer[c.cell] = c.buffer;
            DataBuffer[0] = 0x00; // data before the difference as well
            m_differed = false;
            m_readsAfter = 0;
            chipDifferingAt(c);
            LockBitSelection = 0x01;

            viaWrite ? devices::WriteDevice() : devices::VerifyDevice();

            EXPECT_EQ(StatusMessage, viaWrite ? c.afterWrite : c.afterVerify);
            EXPECT_EQ(m_readsAfter, 0) << "nothing is read after the first difference";
            const auto lines = wire.transcript();
            EXPECT_EQ(lines.back(), "release");
            // No lock step after a failed write: only the write's own entries.
            const bool avr = devices::kDevices[c.type].family == devices::Family::Avr;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "enter"), viaWrite && avr ? 2 : 1);
            EXPECT_EQ(wire.lastData(), 0x08);
            TearDown();
        }
    }
}

TEST_F(VerifyTest, VerifyWritesNothingWaitsNowhereAndSetsNoStatusText)
{
    // Cells per device: program memory plus EEPROM.
    const struct {
        uint16_t type;
        uint32_t cells;
        bool avr;
    } cases[] = {
        {0, 4096, false}, {1, 8192, false}, {2, 12288, false}, {3, 10240, false},
        {4, 1088, true},  {5, 2176, true},  {6, 4352, true},   {7, 8704, true},
        {8, 8704, true},  {9, 8704, true},  {10, 2176, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        SetUp();
        select(c.type);
        DataBuffer[1] = 0x42;
        DataBuffer[c.cells - 1] = 0x24;
        chipMirroringBuffer();
        const auto before = DataBuffer;

        devices::VerifyDevice();

        EXPECT_EQ(StatusMessage, "OK");
        EXPECT_EQ(DataBuffer, before);
        const auto lines = withoutReadsAndBars(wire);
        EXPECT_EQ(lines, (std::vector<std::string>{"enter", "release"}));
        EXPECT_EQ(wire.instructions().size(), c.cells) << "every cell read once";
        // The AVR procedures put the bar to 0 first; the AT89S leave it where it was.
        const auto bars = wire.bars();
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front(), c.avr ? 0u : 128u);
        TearDown();
    }
}

} // namespace
