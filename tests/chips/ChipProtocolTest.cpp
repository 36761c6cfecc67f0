// Programming-mode entry, signature, erase, write and read-back on every chip, driven through
// the link's operations with hand-built instructions.

#include "ChipBench.h"

#include "bench/AvrChip.h"

namespace varnex::test
{
namespace
{

using bench::ChipModel;

// Returns true only for the five AT90S models listed. The erase tests treat these chips as needing
// a new RESET pulse and a fresh Programming Enable after Chip Erase. Every other model, ATmega8
// and ATtiny26 included, falls to default.
bool reenableAfterErase(ChipModel m)
{
    switch (m) {
    case ChipModel::AT90S1200:
    case ChipModel::AT90S2313:
    case ChipModel::AT90S4433:
    case ChipModel::AT90S8515:
    case ChipModel::AT90S8535:
        return true;
    default:
        return false;
    }
}

class EveryChip : public ChipBench, public ::testing::WithParamInterface<ChipModel>
{
  protected:
    // Erases, then, only for models where reenableAfterErase holds, releases the target and enters
    // again. An ASSERT in this void helper returns only from the helper, so a failed re-entry
    // records a fatal failure but the calling test body keeps running.
    void eraseAndReenter()
    {
        erase();
        if (reenableAfterErase(GetParam())) {
            link::ReleaseTarget();
            ASSERT_TRUE(enter(GetParam()));
        }
    }
};

TEST_P(EveryChip, EntersProgrammingModeAndAcknowledgesAsItsFamilyDoes)
{
    const ChipModel m = GetParam();
    insert(m);
    // Insertion alone must not put the chip in programming mode.
    EXPECT_FALSE(chip().inProgrammingMode());
    ASSERT_TRUE(enter(m));
    EXPECT_TRUE(chip().inProgrammingMode());
    // ResponseBytes holds what came back on MISO during the enable instruction, one byte per slot
    // of the instruction sent.
    const auto& r = core::ResponseBytes;
    // Each family acknowledges differently: At89S5x answers 0x69 in the fourth slot, At89x3 leaves
    // every slot at 0xFF, and an AVR echoes the instruction shifted by one slot.
    switch (family(m)) {
    case Family::At89S5x:
        EXPECT_EQ(r[3], 0x69);
        break;
    case Family::At89x3:
        EXPECT_EQ(r[0], 0xFF); // no answer at all
        EXPECT_EQ(r[1], 0xFF);
        EXPECT_EQ(r[2], 0xFF);
        break;
    case Family::Avr:
        if (m == ChipModel::AT90S1200) {
            EXPECT_NE(r[2], 0x53); // not relied on to echo
        } else {
            EXPECT_EQ(r[1], 0xAC); // each byte comes back one slot later
            EXPECT_EQ(r[2], 0x53);
        }
        break;
    }
    // enter must send exactly one Programming Enable instruction, whatever the family.
    EXPECT_EQ(chip().count(bench::InstructionKind::ProgrammingEnable), 1u);

    // Release must leave programming mode, and MISO must then read high.
    link::ReleaseTarget();
    EXPECT_FALSE(chip().inProgrammingMode());
    EXPECT_TRUE(misoLine());
}

TEST_P(EveryChip, IgnoresTheClockOutsideProgrammingMode)
{
    const ChipModel m = GetParam();
    insert(m);
    chip().programMemory()[0] = 0x00;
    // Cable driving, RESET at the chip's running level, no entry sequence.
    core::PortLatch = family(m) == Family::Avr ? 0x80 : 0x00;
    // The latch is written to the port without any enable sequence, so the chip sees a clock it
    // must ignore.
    link::PortWrite(core::LptBasePort, core::PortLatch);
    // Three full instructions must each read back all 0xFF, and the chip must count none of them
    // as instructions.
    for (int i = 0; i < 3; ++i) {
        const Bytes4 r = spi4(0xAC, 0x53, 0x20, 0x00);
        EXPECT_EQ(r, (Bytes4{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    EXPECT_EQ(chip().totalInstructions(), 0u);
    EXPECT_FALSE(chip().inProgrammingMode());
}

TEST_P(EveryChip, RefusesTheOtherFamilysEntrySequence)
{
    const ChipModel m = GetParam();
    insert(m);
    if (family(m) == Family::Avr) {
        link::EnterProgMode89();
    } else {
        link::EnterProgModeAvr();
    }
    // After the wrong entry sequence, neither family's acknowledgement (0x69 or 0x53) may appear.
    EXPECT_FALSE(chip().inProgrammingMode());
    EXPECT_NE(core::ResponseBytes[3], 0x69);
    EXPECT_NE(core::ResponseBytes[2], 0x53);
}

TEST_P(EveryChip, ErasesWritesAndReadsBackProgramMemory)
{
    const ChipModel m = GetParam();
    insert(m);
    auto& flash = chip().programMemory();
    // The first and last cells are both exercised, so erase and write must cover the whole program
    // memory.
    const uint32_t last = static_cast<uint32_t>(flash.size() - 1);
    // Cells are pre-set to 0x00 so that the erase is visible as a change to 0xFF.
    flash[0] = 0x00;
    flash[last] = 0x00;
    ASSERT_TRUE(enter(m));
    EXPECT_EQ(readProgram(0), 0x00);
    eraseAndReenter();
    EXPECT_EQ(readProgram(0), 0xFF);
    EXPECT_EQ(readProgram(last), 0xFF);

    writeProgram(0, 0x5A);
    writeProgram(last, 0xC3);
    EXPECT_EQ(readProgram(0), 0x5A);
    // The neighbours 1 and last-1 must stay erased; a write touches only its own byte.
    EXPECT_EQ(readProgram(1), 0xFF);
    EXPECT_EQ(readProgram(last - 1), 0xFF);
    EXPECT_EQ(readProgram(last), 0xC3);

    // Flash bits only go from 1 to 0; the AT89S53/8252 erase the byte before writing it.
    writeProgram(0, 0x0F);
    // Without auto-erase the second write ANDs into the first: 0x5A & 0x0F = 0101 1010 & 0000 1111
    // = 0x0A. With auto-erase the cell simply becomes 0x0F.
    const bool autoErase = family(m) == Family::At89x3;
    EXPECT_EQ(readProgram(0), autoErase ? 0x0F : 0x0A);
    // The backing array is checked as well as the serial read, so a read path that masks the value
    // cannot hide a wrong store.
    EXPECT_EQ(flash[0], autoErase ? 0x0F : 0x0A);
    EXPECT_EQ(flash[last], 0xC3);
}

TEST_P(EveryChip, WritesEepromWithAutomaticByteErase)
{
    const ChipModel m = GetParam();
    insert(m);
    auto& eeprom = chip().eeprom();
    // Models whose EEPROM array is empty skip this test.
    if (eeprom.empty()) {
        GTEST_SKIP() << "no EEPROM";
    }
    const uint32_t last = static_cast<uint32_t>(eeprom.size() - 1);
    eeprom[3] = 0x11;
    ASSERT_TRUE(enter(m));
    EXPECT_EQ(readEeprom(3), 0x11);
    writeEeprom(0, 0x5A);
    writeEeprom(last, 0xC3);
    // Unlike program memory on most families, EEPROM must read 0x0F here on every chip, not 0x5A &
    // 0x0F.
    writeEeprom(0, 0x0F);
    EXPECT_EQ(readEeprom(0), 0x0F);
    EXPECT_EQ(readEeprom(last), 0xC3);
    EXPECT_EQ(eeprom[0], 0x0F);
    // Chip Erase also clears EEPROM, including cell 3, which was loaded before entry.
    eraseAndReenter();
    EXPECT_EQ(readEeprom(0), 0xFF);
    EXPECT_EQ(readEeprom(3), 0xFF);
}

TEST_P(EveryChip, LosesAWriteThatArrivesWhileBusy)
{
    const ChipModel m = GetParam();
    insert(m);
    ASSERT_TRUE(enter(m));
    // full is the wait the program allows after one program write, in the units wait() takes.
    const uint32_t full = programWriteWait();
    // Second write after 85 % of the wait: lost. After 95 %: taken.
    writeProgramNoWait(0, 0x00);
    // At 85 % of full the chip is still busy, so the write to address 2 is dropped and counted as
    // lost.
    wait(full * 85 / 100);
    writeProgramNoWait(2, 0x00);
    wait(full);
    EXPECT_EQ(readProgram(2), 0xFF);
    EXPECT_EQ(chip().programMemory()[2], 0xFF);
    EXPECT_GE(chip().lostCount(), 1u);

    writeProgramNoWait(4, 0x00);
    // At 95 % it is taken. The chip's own busy time therefore lies between these points: with full
    // = 1000, a write at 850 is lost and one at 950 lands.
    wait(full * 95 / 100);
    writeProgramNoWait(6, 0x00);
    wait(full);
    EXPECT_EQ(readProgram(4), 0x00);
    EXPECT_EQ(readProgram(6), 0x00);
}

TEST_P(EveryChip, LosesAWriteThatArrivesDuringTheErase)
{
    const ChipModel m = GetParam();
    insert(m);
    ASSERT_TRUE(enter(m));
    writeProgram(0, 0x00);
    switch (family(m)) {
    case Family::At89S5x:
        // At89S5x Chip Erase; the write after only kWaitErase lands while the erase is still
        // running, and the 50x wait then lets it finish.
        spi4(0xAC, 0x80, 0x00, 0x00);
        wait(kWaitErase); // a fiftieth of the program's erase wait
        writeProgram(1, 0x00);
        wait(50u * kWaitErase);
        break;
    case Family::At89x3:
        // At89x3 Chip Erase is a three-byte instruction.
        spi3(0xAC, 0x04, 0x00);
        writeProgram(1, 0x00);
        wait(kWaitErase);
        break;
    case Family::Avr:
        spi4(0xAC, 0x80, 0x00, 0x00);
        writeProgram(1, 0x00);
        wait(kWaitErase);
        // For AT90S models a write sent after the erase completes but before re-entry must also be
        // lost.
        if (reenableAfterErase(m)) {
            // Not taken either: after an erase an AT90S wants a new RESET pulse and enable.
            writeProgram(1, 0x00);
            link::ReleaseTarget();
            ASSERT_TRUE(enter(m));
        }
        break;
    }
    EXPECT_EQ(readProgram(0), 0xFF);
    EXPECT_EQ(readProgram(1), 0xFF) << "a write during the erase must be lost";
    // A write after the erase sequence must still land, so losing the earlier write did not leave
    // the chip stuck.
    writeProgram(1, 0x00);
    EXPECT_EQ(readProgram(1), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Chips, EveryChip, ::testing::ValuesIn(kAllChips), ModelParamName);

// ---- Signatures

struct SignatureCase {
    ChipModel model;
    // Expected signature bytes, indexed 0 to 2 in the order they are read.
    uint8_t bytes[3];
};

class Signatures : public ChipBench, public ::testing::WithParamInterface<SignatureCase>
{
};

TEST_P(Signatures, ReadAsTheDatasheetGivesThem)
{
    const SignatureCase c = GetParam();
    insert(c.model);
    ASSERT_TRUE(enter(c.model));
    for (int i = 0; i < 3; ++i) {
        // At89S5x reads signature byte i with opcode 0x28 and i in the second byte; the others use
        // 0x30 with i in the third byte. Both families answer in the fourth byte.
        const uint8_t got = family(c.model) == Family::At89S5x ? spi4(0x28, uint8_t(i), 0x00, 0x00)[3]
                                                               : spi4(0x30, 0x00, uint8_t(i), 0x00)[3];
        EXPECT_EQ(got, c.bytes[i]) << "byte " << i;
    }
    // Exactly one ReadSignature instruction is counted per byte read.
    EXPECT_EQ(chip().count(bench::InstructionKind::ReadSignature), 3u);
}

INSTANTIATE_TEST_SUITE_P(Chips, Signatures,
                         ::testing::Values(SignatureCase{ChipModel::AT89S51, {0x1E, 0x51, 0x06}},
                                           SignatureCase{ChipModel::AT89S52, {0x1E, 0x52, 0x06}},
                                           SignatureCase{ChipModel::AT90S1200, {0x1E, 0x90, 0x01}},
                                           SignatureCase{ChipModel::AT90S2313, {0x1E, 0x91, 0x01}},
                                           SignatureCase{ChipModel::AT90S4433, {0x1E, 0x92, 0x03}},
                                           SignatureCase{ChipModel::AT90S8515, {0x1E, 0x93, 0x01}},
                                           SignatureCase{ChipModel::AT90S8535, {0x1E, 0x93, 0x03}},
                                           SignatureCase{ChipModel::ATmega8, {0x1E, 0x93, 0x07}},
                                           SignatureCase{ChipModel::ATtiny26, {0x1E, 0x91, 0x09}}),
                         [](const auto& info) {
                             // The test name is the model's name, so each case reports as its
                             // chip.
                             return std::string(bench::ChipModelName(info.param.model));
                         });

// ---- Family details

TEST_F(ChipBench, AvrEntryNeedsSckLowThroughTheResetPulse)
{
    insert(ChipModel::ATmega8);
    // RESET high with SCK high, then RESET low: the shift register is out of step.
    for (uint8_t latch : {uint8_t(0x90), uint8_t(0x10), uint8_t(0x00)}) {
        // Per the comment above, these three latch values are written in order, bringing RESET low
        // while SCK is not held low through the pulse.
        core::PortLatch = latch;
        link::PortWrite(core::LptBasePort, latch);
    }
    wait(29829);
    const Bytes4 r = spi4(0xAC, 0x53, 0x00, 0x00);
    // Without a proper pulse the enable gets no 0x53 echo and the chip stays out of programming
    // mode.
    EXPECT_NE(r[2], 0x53);
    EXPECT_FALSE(chip().inProgrammingMode());
    // A proper pulse works.
    EXPECT_TRUE(enter(ChipModel::ATmega8));
}

TEST_F(ChipBench, At89x3ReadsTheByteBeingWrittenWithBit7Inverted)
{
    insert(ChipModel::AT89S8252);
    ASSERT_TRUE(enter(ChipModel::AT89S8252));
    chip().programMemory()[0x0123] = 0x44;
    // The write is sent with no wait after it, so the following reads find the chip busy.
    spi3(x3CodeOp(ChipModel::AT89S8252, 0x0123, true), 0x23, 0x35);
    // While busy, reading the address being written returns the new byte with bit 7 inverted: 0x35
    // ^ 0x80 = 0xB5.
    EXPECT_EQ(spi3(x3CodeOp(ChipModel::AT89S8252, 0x0123, false), 0x23, 0x00)[2], 0xB5);
    // Any other address reads 0xFF while the write is in progress.
    EXPECT_EQ(spi3(x3CodeOp(ChipModel::AT89S8252, 0x0124, false), 0x24, 0x00)[2], 0xFF);
    wait(kWaitX3Write);
    // After the write time, 0x35 replaces the pre-set 0x44 outright (an AND would give 0x04), so
    // this write erases the byte first.
    EXPECT_EQ(readProgram(0x0123), 0x35);
}

TEST_F(ChipBench, At89S53AddressesItsTwelveKilobytesWithBit13)
{
    insert(ChipModel::AT89S53);
    // 0x2ABC and 0x0ABC differ only in bit 13 (0x2000), so both values surviving shows bit 13 is
    // decoded.
    chip().programMemory()[0x2ABC] = 0x42;
    chip().programMemory()[0x0ABC] = 0x24;
    ASSERT_TRUE(enter(ChipModel::AT89S53));
    EXPECT_EQ(readProgram(0x2ABC), 0x42);
    EXPECT_EQ(readProgram(0x0ABC), 0x24);
    // 0x3000 = 12288 is the first address past 12 KB.
    EXPECT_EQ(readProgram(0x3000), 0xFF); // beyond 12 KB: nothing there
    writeProgram(0x3001, 0x00);
    // The write at 0x3001 must not fold onto 0x3001 - 0x2000 = 0x1001.
    EXPECT_EQ(readProgram(0x1001), 0xFF);
}

TEST_F(ChipBench, At89x3FramesThreeByteInstructions)
{
    // A 4-byte read sent to a 3-byte chip leaves it out of step: the next instruction does
    // not read what it asks for.
    insert(ChipModel::AT89S53);
    chip().programMemory()[0x0010] = 0x77;
    ASSERT_TRUE(enter(ChipModel::AT89S53));
    // Four bytes are sent where the chip expects three, leaving one byte of the chip's framing out
    // of step.
    spi4(x3CodeOp(ChipModel::AT89S53, 0x10, false), 0x10, 0x00, 0x00);
    EXPECT_NE(spi3(x3CodeOp(ChipModel::AT89S53, 0x10, false), 0x10, 0x00)[2], 0x77);
}

TEST_F(ChipBench, PageBufferIsAndedIntoTheAddressedPageAndThenCleared)
{
    insert(ChipModel::ATmega8);
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    // Words 0 and 31 of page 5 (words 160..191).
    spi4(0x40, 0x00, 0x00, 0x12);
    spi4(0x48, 0x00, 0x00, 0x34);
    spi4(0x48, 0x00, 0x1F, 0x56);
    // The buffer is byte-indexed, low byte first, so index 1 is word 0's high byte.
    EXPECT_EQ(static_cast<const bench::AvrChip&>(chip()).pageBuffer()[1], 0x34);
    // Page 5 of 32-word pages starts at word 5 * 32 = 160 = 0x00A0: the address high byte is 5 >>
    // 3 = 0, and the low byte is (5 << 5) & 0xE0 = 0xA0.
    spi4(0x4C, 5 >> 3, (5 << 5) & 0xE0, 0x00);
    wait(kWaitAvrWrite);
    const auto& flash = chip().programMemory();
    EXPECT_EQ(flash[160 * 2], 0x12);
    EXPECT_EQ(flash[160 * 2 + 1], 0x34);
    EXPECT_EQ(flash[191 * 2 + 1], 0x56);
    // Word 192 starts page 6 and word 159 ends page 4; neither may change.
    EXPECT_EQ(flash[192 * 2], 0xFF);
    EXPECT_EQ(flash[159 * 2 + 1], 0xFF);
    // After the page write, every byte of the buffer is back to 0xFF.
    for (uint8_t b : static_cast<const bench::AvrChip&>(chip()).pageBuffer()) {
        EXPECT_EQ(b, 0xFF);
    }
    // Page loads take no time: three loads in a row all land.
    spi4(0x40, 0x00, 0x01, 0x01);
    spi4(0x40, 0x00, 0x02, 0x02);
    spi4(0x40, 0x00, 0x03, 0x03);
    spi4(0x4C, 0x00, 0x00, 0x00);
    wait(kWaitAvrWrite);
    // Byte address 2 is the low byte of word 1, so the three loads of words 1 to 3 read back at
    // bytes 2, 4 and 6.
    EXPECT_EQ(readProgram(2), 0x01);
    EXPECT_EQ(readProgram(4), 0x02);
    EXPECT_EQ(readProgram(6), 0x03);
}

TEST_F(ChipBench, DatasheetTimingLosesWritesTheProgramsWaitsAreTooShortFor)
{
    // AT90S4433: the datasheet asks up to 20 ms per byte, which is what the program waits after
    // each. Two bytes sent here with no wait between them: the chip at datasheet timing is still
    // busy with the first and loses the second; at the program's timing it takes both.
    for (auto timing : {bench::ChipTiming::ProgramWaits, bench::ChipTiming::Datasheet}) {
        // A chip is inserted fresh for each timing before entry.
        insert(ChipModel::AT90S4433).setTiming(timing);
        ASSERT_TRUE(enter(ChipModel::AT90S4433));
        writeProgram(0, 0x00);
        writeProgram(1, 0x00);
        // The long wait lets any pending write finish before the read.
        wait(30000);
        const bool datasheet = timing == bench::ChipTiming::Datasheet;
        EXPECT_EQ(readProgram(1), datasheet ? 0xFF : 0x00);
        EXPECT_EQ(chip().lostCount(), datasheet ? 1u : 0u);
    }
}

} // namespace
} // namespace varnex::test
