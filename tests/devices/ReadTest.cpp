// Reading a chip into the buffer: where each answer lands, the instructions that fetch it,
// the progress positions, and a missing answer.

#include "DeviceFixture.h"
#include "devices/Dispatch.h"

#include <algorithm>

using namespace varnex;
using namespace varnex::core;
using namespace varnex::test;

namespace
{

// A chip whose every cell holds a value derived from its address, so a byte that lands in
// the wrong cell shows.
uint8_t codeValue(uint32_t addr)
{
    // The (addr >> 8) × 13 term keeps cells 256 apart distinct. Address 0 gives 01 and address 256
    // gives (1792 + 13 + 1) & FF = 0E; without that term both would be 01, because 256 × 7 is a
    // multiple of 256.
    return static_cast<uint8_t>((addr * 7 + (addr >> 8) * 13 + 1) & 0xFF);
}
uint8_t eepromValue(uint32_t e)
{
    // Byte 0 holds 40 and byte 1 holds 4B, each next byte 11 higher modulo 256.
    return static_cast<uint8_t>((e * 11 + 0x40) & 0xFF);
}

// barZeroFirst says whether the progress bar is set to 0 before reading. eepromBase is the buffer
// index where EEPROM bytes start. eepromInterval is the EEPROM progress step, which is 0 for
// devices without EEPROM.
struct ReadCase {
    uint16_t type;
    bool barZeroFirst;
    uint32_t programCells;
    uint32_t eepromBase;
    uint32_t eepromCells;
    uint32_t eepromInterval;
};

// From the read procedures' tables: program loops every 128 cells, EEPROM every 32 to 128.
const ReadCase kReadCases[] = {
    {0, false, 4096, 0, 0, 0},         {1, false, 8192, 0, 0, 0},       {2, false, 12288, 0, 0, 0},
    {3, false, 8192, 8192, 2048, 128}, {4, true, 1024, 1024, 64, 32},   {5, true, 2048, 2048, 128, 64},
    {6, true, 4096, 4096, 256, 128},   {7, true, 8192, 8192, 512, 128}, {8, true, 8192, 8192, 512, 128},
    {9, true, 8192, 8192, 512, 128},   {10, true, 2048, 2048, 128, 64},
};

class ReadTest : public DeviceTest
{
  protected:
    // Installs a responder that rebuilds the cell address from the instruction bytes in each
    // family's layout, so every answer is the value belonging to the address the procedure asked
    // for.
    void installAddressedChip(const ReadCase& c)
    {
        const auto family = devices::kDevices[c.type].family;
        if (family == devices::Family::At89S51) {
            // In the AT89S51 family the address is carried whole in bytes 1 and 2.
            wire.setResponder(
                at89S51Chip([](const std::array<uint8_t, 4>& s) { return codeValue((s[1] << 8) | s[2]); }));
        } else if (family == devices::Family::At89S53) {
            wire.setResponder(at89S53Chip([](const std::array<uint8_t, 4>& s) -> uint8_t {
                // For the AT89S8252, low bits 101 in byte 0 mark an EEPROM read. A10..A8 come from
                // bits 5..3, so 3D FF gives (3D >> 3) & 7 = 7 and EEPROM byte 7FF.
                if (DeviceType == devices::kAt89S8252 && (s[0] & 0x07) == 0x05)
                    return eepromValue(((s[0] >> 3) & 7) << 8 | s[1]);
                // For code reads, bits 7..3 of byte 0 are A12..A8 and bit 2 is A13. So 05 00 is
                // cell 2000, and F9 FF is cell 1FFF.
                return codeValue(((s[0] >> 3) << 8 | s[1]) | ((s[0] & 0x04) ? 0x2000 : 0));
            }));
        } else {
            // AVR reads carry a word address. Opcode 20 returns the word's low byte (cell 2 ×
            // addr) and 28 its high byte (cell 2 × addr + 1). Every other read avrChip passes on
            // is treated as an EEPROM address.
            wire.setResponder(avrChip([](const std::array<uint8_t, 4>& s) -> uint8_t {
                const uint32_t addr = (s[1] << 8) | s[2];
                if (s[0] == 0x20)
                    return codeValue(2 * addr);
                if (s[0] == 0x28)
                    return codeValue(2 * addr + 1);
                return eepromValue(addr);
            }));
        }
    }
};

TEST_F(ReadTest, EveryDeviceFillsItsCellsAndReportsProgressAtTheIntervals)
{
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(devices::kDevices[c.type].name);
        SetUp();
        select(c.type);
        installAddressedChip(c);
        // 5A is not produced by the chip for the cells checked past the device, so cells the read
        // must not touch are recognisable.
        DataBuffer.fill(0x5A);
        // Preset so that the empty-text check proves ReadDevice clears the status.
        StatusMessage = "stale";

        devices::ReadDevice();

        EXPECT_EQ(StatusMessage, QString()) << "success is the empty text";
        for (uint32_t a = 0; a < c.programCells; ++a)
            ASSERT_EQ(DataBuffer[a], codeValue(a)) << "cell " << a;
        for (uint32_t e = 0; e < c.eepromCells; ++e)
            ASSERT_EQ(DataBuffer[c.eepromBase + e], eepromValue(e)) << "EEPROM byte " << e;
        const uint32_t size = c.programCells + c.eepromCells;
        EXPECT_EQ(size, DeviceSize);
        EXPECT_EQ(DataBuffer[size], 0x5A) << "cells past the device stay";
        EXPECT_EQ(DataBuffer[kBufferCells - 1], 0x5A);

        // The expected bar positions are an optional 0, then every multiple of 128 below
        // programCells, then eepromBase plus each interval below eepromCells. For the AT90S1200
        // row that gives 0, 128 … 896, then 1056.
        std::vector<uint32_t> bars;
        if (c.barZeroFirst)
            bars.push_back(0);
        for (uint32_t n = 128; n < c.programCells; n += 128)
            bars.push_back(n);
        for (uint32_t n = c.eepromInterval; n < c.eepromCells; n += c.eepromInterval)
            bars.push_back(c.eepromBase + n);
        EXPECT_EQ(wire.bars(), bars);

        const auto lines = wire.transcript();
        EXPECT_EQ(lines.front(), "enter");
        EXPECT_EQ(lines.back(), "release");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "enter"), 1) << "one programming-mode period";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("wait", 0) == 0; }),
                  0)
            << "no pause between reads";
        // The data port ends on 0x08, the value WireLog logs as a release.
        EXPECT_EQ(wire.lastData(), 0x08);
        TearDown();
    }
}

// One instruction to inspect: the device, the index of the instruction, its expected hex bytes,
// and the buffer cell its answer must reach.
struct EncodingCase {
    uint16_t type;
    std::size_t instruction; // index among the instructions after the enable
    const char* sent;
    uint32_t cell; // where its answer lands
};

TEST_F(ReadTest, InstructionsCarryTheAddressBitsWhereEachFamilyWantsThem)
{
    const EncodingCase cases[] = {
        {0, 0x0ABC, "20 0A BC 00", 0x0ABC},
        {2, 0x1FFF, "F9 FF 00", 0x1FFF}, // A12..A8 = 1F in bits 7..3, read 01
        {2, 0x2000, "05 00 00", 0x2000}, // A13 in bit 2
        {2, 0x2FFF, "7D FF 00", 0x2FFF},
        {3, 0x1234, "91 34 00", 0x1234},      // 8 KB, bits 2..0 = 001
        {3, 8192 + 0x7FF, "3D FF 00", 10239}, // EEPROM: A10..A8 in bits 5..3, 101
        {5, 2 * 0x123, "20 01 23 00", 0x246},
        {5, 2 * 0x123 + 1, "28 01 23 00", 0x247},
        {10, 2048 + 5, "A0 00 05 00", 2053},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(devices::kDevices[c.type].name) + " " + c.sent);
        SetUp();
        select(c.type);
        // The byte in the data slot is whatever the last instruction left there.
        CommandBytes[2] = 0x00;
        CommandBytes[3] = 0x00;
        std::array<uint8_t, 4> asked{};
        std::size_t seen = 0;
        const std::size_t target = c.instruction;
        // seen counts the reads the responder passes on. The read numbered target is recorded and
        // answered with C3, and every other read gets 11, so a C3 in the expected cell shows where
        // that one answer landed.
        auto read = [&](const std::array<uint8_t, 4>& s) -> uint8_t {
            if (seen++ == target)
                asked = s;
            // seen has already been incremented here, so target + 1 identifies the same read as
            // the check above.
            return seen == target + 1 ? 0xC3 : 0x11;
        };
        const auto family = devices::kDevices[c.type].family;
        if (family == devices::Family::At89S51)
            wire.setResponder(at89S51Chip(read));
        else if (family == devices::Family::At89S53)
            wire.setResponder(at89S53Chip(read));
        else
            wire.setResponder(avrChip(read));

        devices::ReadDevice();

        const auto instr = wire.instructions();
        // Guards the indexing below; a shorter run means the procedure stopped early.
        ASSERT_GT(instr.size(), c.instruction);
        // Example for the AT89S53 at 1FFF: 1F shifted left by 3 is F8, and with the read pattern
        // 01 that gives F9, followed by FF and the 00 carried over from before.
        EXPECT_EQ(hexLine(instr[c.instruction].sent, instr[c.instruction].length), c.sent);
        EXPECT_EQ(DataBuffer[c.cell], 0xC3);
        TearDown();
    }
}

} // namespace
