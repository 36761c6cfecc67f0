// Writing a chip: erase, the write instructions and their waits per device, skipped 0xFF
// cells and pages, low byte before high byte, page loads and writes, progress.

#include "DeviceFixture.h"
#include "devices/Dispatch.h"
#include "devices/Procedures.h"

#include <algorithm>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

struct Cell {
    uint32_t index;
    uint16_t value;
};

struct WriteCase {
    uint16_t type;
    std::vector<Cell> cells;
    std::vector<std::string> wire; // without reads, bars and (page devices) page loads
};

std::vector<std::string> repeat(const std::string& line, int n)
{
    return std::vector<std::string>(n, line);
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<WriteCase>& writeCases()
{
    static const std::vector<WriteCase> cases = {
        // AT89S51/52: erase needs 50 x 10 ms; 25 ms pauses before programming and verifying.
        {0,
         {{0x0123, 0x5A}},
         join({{"enter", "AC 80 00 00"},
               repeat("wait 11932", 50),
               {"wait 29829", "40 01 23 5A", "wait 1194", "status  Verifying . . .", "wait 29829",
                "release"}})},
        {1,
         {{0x1FFF, 0x00}},
         join({{"enter", "AC 80 00 00"},
               repeat("wait 11932", 50),
               {"wait 29829", "40 1F FF 00", "wait 1194", "status  Verifying . . .", "wait 29829",
                "release"}})},
        // AT89S53: A13 of 0x2ABC in bit 2 of the first byte, write code 10.
        {2,
         {{0x2ABC, 0x77}},
         {"enter", "AC 04 00", "wait 11932", "wait 29829", "56 BC 77", "wait 2983", "status  Verifying . . .",
          "wait 29829", "release"}},
        // AT89S8252: code write 010, EEPROM write 110 with A10..A8 in bits 5..3.
        {3,
         {{0x0100, 0x01}, {8192 + 0x345, 0x99}},
         {"enter", "AC 04 00", "wait 11932", "wait 29829", "0A 00 01", "wait 2983", "1E 45 99", "wait 2983",
          "status  Verifying . . .", "wait 29829", "release"}},
        // AT90S: after the erase a new reset pulse and enable; 5 ms after every byte.
        {4,
         {{3, 0x34}, {1024 + 0x3F, 0x42}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "48 00 01 34", "wait 5966", "C0 00 3F 42",
          "wait 5966", "status  Verifying . . .", "release"}},
        {5,
         {{0x7FE, 0x10}, {2048 + 0x7F, 0x11}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "40 03 FF 10", "wait 5966", "C0 00 7F 11",
          "wait 5966", "status  Verifying . . .", "release"}},
        // AT90S4433 and AT90S8535 stay busy up to 20 ms after a byte: 23864 ticks.
        {6,
         {{0, 0x0C}, {1, 0x94}, {4096 + 0xFF, 0x22}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "40 00 00 0C", "wait 23864",
          "48 00 00 94", "wait 23864", "C0 00 FF 22", "wait 23864", "status  Verifying . . .", "release"}},
        {7,
         {{8192 + 0x1FF, 0x33}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "C0 01 FF 33", "wait 5966",
          "status  Verifying . . .", "release"}},
        {8,
         {{0x1FFF, 0x44}, {8192, 0x45}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "48 0F FF 44", "wait 23864",
          "C0 00 00 45", "wait 23864", "status  Verifying . . .", "release"}},
        // ATmega8: page 5 written (byte 4 carries the last load); an EEPROM byte needs 9 ms,
        // so 10 ms.
        {9,
         {{320, 0x66}, {8192 + 0x100, 0x55}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "4C 00 A0 FF", "wait 5966", "C0 01 00 55",
          "wait 11932", "status  Verifying . . .", "release"}},
        // ATtiny26: the last page, 10 ms per EEPROM byte.
        {10,
         {{2016, 0x01}, {2048, 0x66}},
         {"enter", "AC 80 00 00", "wait 11932", "release", "enter", "4C 03 F0 FF", "wait 5966", "C0 00 00 66",
          "wait 11932", "status  Verifying . . .", "release"}},
    };
    return cases;
}

class WriteTest : public DeviceTest
{
};

TEST_F(WriteTest, EachDeviceErasesWritesItsDataCellsAndWaitsAsItNeeds)
{
    for (const auto& c : writeCases()) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        SetUp();
        select(c.type);
        for (const auto& cell : c.cells)
            DataBuffer[cell.index] = cell.value;
        chipMirroringBuffer();

        devices::WriteDevice();

        EXPECT_EQ(StatusMessage, "OK");
        std::vector<std::string> lines = withoutReadsAndBars(wire);
        // Page loads have a test of their own.
        const bool paged = devices::kDevices[c.type].pageWords > 0;
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [paged](const std::string& l) {
                                       return paged &&
                                              (l.rfind("40 00 ", 0) == 0 || l.rfind("48 00 ", 0) == 0);
                                   }),
                    lines.end());
        // Only the write procedure; the lock step after it is another test's subject.
        const auto pause = std::find(lines.begin(), lines.end(), "status  Verifying . . .");
        const auto end = std::find(pause, lines.end(), "release");
        ASSERT_NE(end, lines.end());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), end + 1), c.wire);
        TearDown();
    }
}

TEST_F(WriteTest, VerifyReadsCarryTheLastWrittenByteInTheirDataSlot)
{
    select(0);
    DataBuffer[0x0123] = 0x5A;
    chipMirroringBuffer();
    devices::Write89S51();
    const auto instr = wire.instructions();
    // Erase, one write, then 4096 reads with the 5A of the write still in byte 4.
    ASSERT_EQ(instr.size(), 2u + 4096);
    EXPECT_EQ(hexLine(instr[2].sent, 4), "20 00 00 5A");
    EXPECT_EQ(hexLine(instr.back().sent, 4), "20 0F FF 5A");
}

TEST_F(WriteTest, AvrWordsGoLowByteFirstEachWithItsOwnBlankTest)
{
    select(5);
    DataBuffer[10] = 0xFF; // word 5: high byte only
    DataBuffer[11] = 0x12;
    DataBuffer[12] = 0x34; // word 6: both
    DataBuffer[13] = 0x56;
    DataBuffer[15] = 0x00; // word 7: high byte 00 is data, not blank
    chipMirroringBuffer();
    devices::Write2313();
    std::vector<std::string> writes;
    for (const auto& e : wire.instructions())
        if (e.sent[0] == 0x40 || e.sent[0] == 0x48)
            writes.push_back(hexLine(e.sent, 4));
    EXPECT_EQ(writes, (std::vector<std::string>{"48 00 05 12", "40 00 06 34", "48 00 06 56", "48 00 07 00"}));
    EXPECT_EQ(StatusMessage, "OK");
}

TEST_F(WriteTest, PageDevicesLoadEveryWordButWriteOnlyPagesHoldingData)
{
    struct PageCase {
        uint16_t type;
        uint32_t words;
        uint32_t pageWords; // the datasheet's page size: 32 words on the ATmega8, 16 on the ATtiny26
        std::vector<Cell> cells;
        std::vector<std::string> pageWrites;
    };
    const PageCase cases[] = {
        {9, 4096, 32, {{64, 0x01}, {8191, 0x02}}, {"4C 00 20 FF", "4C 0F E0 02"}}, // pages 1 and 127
        {10, 1024, 16, {{2 * 16 * 63 + 31, 0x00}}, {"4C 03 F0 00"}},               // page 63's last byte
        {10, 1024, 16, {}, {}},                                                    // blank: no page write
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        SetUp();
        select(c.type);
        for (const auto& cell : c.cells)
            DataBuffer[cell.index] = cell.value;
        chipMirroringBuffer();

        devices::WriteDevice();

        std::vector<std::string> pageWrites;
        uint32_t loads = 0;
        const uint32_t pageWords = c.pageWords;
        for (const auto& e : wire.instructions()) {
            if (e.sent[0] == 0x4C)
                pageWrites.push_back(hexLine(e.sent, 4));
            if (e.sent[0] != 0x40 && e.sent[0] != 0x48)
                continue;
            // Word w of the device is loaded at offset w % page size, low then high.
            const uint32_t w = loads / 2;
            const uint32_t cell = 2 * w + (loads % 2);
            ASSERT_EQ(e.sent[0], loads % 2 ? 0x48 : 0x40) << "load " << loads;
            ASSERT_EQ(e.sent[1], 0x00);
            ASSERT_EQ(e.sent[2], w % pageWords);
            ASSERT_EQ(e.sent[3], DataBuffer[cell]) << "cell " << cell;
            ++loads;
        }
        EXPECT_EQ(loads, 2 * c.words);
        EXPECT_EQ(pageWrites, c.pageWrites);
        EXPECT_EQ(StatusMessage, "OK");
        TearDown();
    }
}

TEST_F(WriteTest, BlankBufferOnAByteModeDeviceIsEraseThenReadsOnly)
{
    const std::pair<uint16_t, void (*)()> cases[] = {
        {0, devices::Write89S51}, {3, devices::Write89S8252}, {5, devices::Write2313}};
    for (const auto& [type, write] : cases) {
        const auto& d = devices::kDevices[type];
        SCOPED_TRACE(d.name);
        SetUp();
        select(type);
        chipMirroringBuffer();
        write();
        const auto lines = withoutReadsAndBars(wire);
        const auto writes = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("40", 0) == 0 || l.rfind("48", 0) == 0 || l.rfind("C0", 0) == 0 ||
                   l.rfind("0A", 0) == 0 || l.rfind("1E", 0) == 0 || l == "wait 5966" || l == "wait 2983" ||
                   l == "wait 1194";
        });
        EXPECT_EQ(writes, 0);
        // The erase, then one read per cell (an AVR word is two reads).
        EXPECT_EQ(wire.instructions().size(), 1u + d.size);
        EXPECT_EQ(StatusMessage, "OK");
        TearDown();
    }
}

TEST_F(WriteTest, ProgressMovesAtEveryIntervalOfEachLoop)
{
    auto steps = [](uint32_t from, uint32_t to, uint32_t interval) {
        std::vector<uint32_t> v;
        for (uint32_t n = from + interval; n < to; n += interval)
            v.push_back(n);
        return v;
    };
    auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct BarCase {
        uint16_t type;
        std::vector<uint32_t> bars;
    };
    const BarCase cases[] = {
        // AT89S8252: 0 after the erase, 8192 before the EEPROM is programmed (not before it
        // is verified), 0 when verification starts.
        {3, cat({{0},
                 steps(0, 8192, 128),
                 {8192},
                 steps(8192, 10240, 128),
                 {0},
                 steps(0, 8192, 128),
                 steps(8192, 10240, 128)})},
        {4, cat({steps(0, 1024, 128), steps(1024, 1088, 32), steps(0, 1024, 128), steps(1024, 1088, 32)})},
        // Pages: every second ATmega8 page, every fourth ATtiny26 page.
        {9, cat({steps(0, 8192, 128), steps(8192, 8704, 128), steps(0, 8192, 128), steps(8192, 8704, 128)})},
        {10, cat({steps(0, 2048, 128), steps(2048, 2176, 64), steps(0, 2048, 128), steps(2048, 2176, 64)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        SetUp();
        select(c.type);
        chipMirroringBuffer();
        devices::WriteDevice();
        EXPECT_EQ(wire.bars(), c.bars);
        const auto lines = wire.transcript();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "status  Verifying . . ."), 1);
        TearDown();
    }
}

} // namespace
