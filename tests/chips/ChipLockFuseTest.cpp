// Lock bits, fuses and calibration bytes, through hand-built instructions on the link.

#include "ChipBench.h"

namespace varnex::test
{
namespace
{

using bench::ChipModel;

// How each chip takes LB1 alone and LB2 alone, and what its lock read shows before and after
// both are programmed (hasRead false: no serial lock read).
struct LockCase {
    // The model, the LB1-only and LB2-only instructions, the wait after each one, whether a serial
    // lock read exists, that read's instruction, and the values it gives before locking (fresh)
    // and after both bits (locked).
    ChipModel model;
    Bytes4 lb1;
    Bytes4 lb2;
    uint16_t wait;
    bool hasRead;
    Bytes4 readLock;
    uint8_t fresh;
    uint8_t locked;
};

class LockBits : public ChipBench, public ::testing::WithParamInterface<LockCase>
{
  protected:
    // At89x3 chips take three-byte instructions, so byte 4 is dropped for them. Every send then
    // waits the case's lock-write time.
    void send(const Bytes4& b)
    {
        if (family(GetParam().model) == Family::At89x3) {
            spi3(b[0], b[1], b[2]);
        } else {
            spi4(b[0], b[1], b[2], b[3]);
        }
        wait(GetParam().wait);
    }
};

TEST_P(LockBits, Lb1StopsWritingLb2StopsReadingEraseClearsBoth)
{
    const LockCase c = GetParam();
    insert(c.model);
    chip().programMemory()[0] = 0x12;
    // The EEPROM checks are skipped for any chip whose EEPROM is empty.
    const bool hasEeprom = !chip().eeprom().empty();
    ASSERT_TRUE(enter(c.model));
    if (c.hasRead) {
        EXPECT_EQ(spi4(c.readLock[0], c.readLock[1], c.readLock[2], 0x00)[3], c.fresh);
    }

    send(c.lb1);
    writeProgram(1, 0x00);
    if (hasEeprom) {
        writeEeprom(0, 0x00);
        EXPECT_EQ(readEeprom(0), 0xFF) << "EEPROM written under LB1";
    }
    EXPECT_EQ(readProgram(1), 0xFF) << "flash written under LB1";
    EXPECT_EQ(readProgram(0), 0x12) << "LB1 alone must still allow reading";

    send(c.lb2);
    // With both bits programmed, reading address 0 gives 0x00 in place of the stored 0x12.
    EXPECT_EQ(readProgram(0), 0x00) << "LB1 + LB2 must hide the contents";
    if (c.hasRead) {
        EXPECT_EQ(spi4(c.readLock[0], c.readLock[1], c.readLock[2], 0x00)[3], c.locked);
    }

    // Only an erase unlocks; the AT90S then wants a new RESET pulse and enable.
    erase();
    // A release and new enable follow for every model because the AT90S parts need one after an
    // erase; the other models simply enter again.
    link::ReleaseTarget();
    ASSERT_TRUE(enter(c.model));
    // After the erase all lock bits are unprogrammed (0xFF), the flash is erased, and writing
    // works again.
    EXPECT_EQ(chip().lockBits(), 0xFF);
    EXPECT_EQ(readProgram(0), 0xFF);
    writeProgram(1, 0x00);
    EXPECT_EQ(readProgram(1), 0x00);
    if (c.hasRead) {
        EXPECT_EQ(spi4(c.readLock[0], c.readLock[1], c.readLock[2], 0x00)[3], c.fresh);
    }
}

// clang-format off
// model, LB1 instruction, LB2 instruction, wait, has a lock read, the read, fresh and locked result
INSTANTIATE_TEST_SUITE_P(
    Chips, LockBits,
    ::testing::Values(
        LockCase{ChipModel::AT89S51,   {0xAC, 0xE1, 0, 0},    {0xAC, 0xE2, 0, 0},    kWait51Write,  true,  {0x24, 0, 0, 0},    0x00, 0x0C},
        LockCase{ChipModel::AT89S52,   {0xAC, 0xE1, 0, 0},    {0xAC, 0xE2, 0, 0},    kWait51Write,  true,  {0x24, 0, 0, 0},    0x00, 0x0C},
        LockCase{ChipModel::AT89S53,   {0xAC, 0x7F, 0, 0},    {0xAC, 0xBF, 0, 0},    kWaitX3Lock,   false, {},                 0,    0},
        LockCase{ChipModel::AT89S8252, {0xAC, 0x7F, 0, 0},    {0xAC, 0xBF, 0, 0},    kWaitX3Lock,   false, {},                 0,    0},
        LockCase{ChipModel::AT90S1200, {0xAC, 0xFD, 0, 0},    {0xAC, 0xFB, 0, 0},    kWaitAvrWrite, false, {},                 0,    0},
        LockCase{ChipModel::AT90S2313, {0xAC, 0xE4, 0, 0},    {0xAC, 0xE2, 0, 0},    kWaitAvrWrite, false, {},                 0,    0},
        LockCase{ChipModel::AT90S4433, {0xAC, 0xFD, 0, 0},    {0xAC, 0xFB, 0, 0},    kWaitAvrWrite, true,  {0x58, 0, 0, 0},    0xFF, 0xF9},
        LockCase{ChipModel::AT90S8515, {0xAC, 0xE4, 0, 0},    {0xAC, 0xE2, 0, 0},    kWaitAvrWrite, false, {},                 0,    0},
        // 58 on the AT90S8535: LB1 bit 7, LB2 bit 6, SPIEN bit 5 (programmed), FSTRT bit 0.
        LockCase{ChipModel::AT90S8535, {0xAC, 0xFD, 0, 0},    {0xAC, 0xFB, 0, 0},    kWaitAvrWrite, true,  {0x58, 0, 0, 0},    0xDF, 0x1F},
        LockCase{ChipModel::ATmega8,   {0xAC, 0xE0, 0, 0xFE}, {0xAC, 0xE0, 0, 0xFD}, kWaitAvrWrite, true,  {0x58, 0x00, 0, 0}, 0xFF, 0xFC},
        LockCase{ChipModel::ATtiny26,  {0xAC, 0xE0, 0, 0xFE}, {0xAC, 0xE0, 0, 0xFD}, kWaitAvrWrite, true,  {0x58, 0x00, 0, 0}, 0xFF, 0xFC}),
    [](const auto& info) { return std::string(bench::ChipModelName(info.param.model)); });
// clang-format on

TEST_F(ChipBench, At89S5xLockModesTakeEffectOnlyInOrder)
{
    insert(ChipModel::AT89S52);
    ASSERT_TRUE(enter(ChipModel::AT89S52));
    const auto lockRead = [] { return spi4(0x24, 0x00, 0x00, 0x00)[3]; };
    struct Step {
        uint8_t instruction;
        uint8_t expected; // LB1 bit 2, LB2 bit 3, LB3 bit 4, 1 = programmed
    };
    // Each mode takes effect only after the one before it. Both E3 and E2 are ignored at first, E1
    // gives 0x04 (bit 2), E3 is still ignored, E2 gives 0x0C (bits 2 and 3), and then E3 gives
    // 0x1C (bits 2 to 4).
    const Step steps[] = {
        {0xE3, 0x00}, // mode 4 before 2 and 3: nothing
        {0xE2, 0x00}, // mode 3 before 2: nothing
        {0xE1, 0x04}, {0xE3, 0x04}, {0xE2, 0x0C}, {0xE3, 0x1C},
    };
    for (const Step& s : steps) {
        spi4(0xAC, s.instruction, 0x00, 0x00);
        wait(kWait51Write);
        EXPECT_EQ(lockRead(), s.expected) << "after AC " << std::hex << int(s.instruction);
    }
}

// ---- Fuses

TEST_F(ChipBench, Mega8FusesReadWriteAndKeepSpien)
{
    insert(ChipModel::ATmega8);
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    // These are the factory low and high fuse reads.
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0xE1);
    EXPECT_EQ(spi4(0x58, 0x08, 0x00, 0x00)[3], 0xD9);
    spi4(0xAC, 0xA0, 0x00, 0x3F);
    wait(kWaitAvrWrite);
    spi4(0xAC, 0xA8, 0x00, 0xFF); // tries to unprogram SPIEN (bit 5)
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0x3F);
    // The high fuse reads 0xFF with bit 5 (0x20) still 0, which is 0xDF, so SPIEN stays
    // programmed.
    EXPECT_EQ(spi4(0x58, 0x08, 0x00, 0x00)[3], 0xDF);
    // The erase keeps the fuses.
    erase();
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0x3F);
    EXPECT_EQ(chip().fuseHigh(), 0xDF);
}

TEST_F(ChipBench, Tiny26HighFuseHasFiveBitsAndKeepsSpien)
{
    insert(ChipModel::ATtiny26);
    ASSERT_TRUE(enter(ChipModel::ATtiny26));
    EXPECT_EQ(spi4(0x58, 0x08, 0x00, 0x00)[3], 0xF7);
    spi4(0xAC, 0xA8, 0x00, 0x00); // program everything sent: SPIEN already is; RSTDISBL would be
    wait(kWaitAvrWrite);
    // Writing 0x00 gives 0xE0 because only the low five bits exist and the top three read as 1.
    EXPECT_EQ(spi4(0x58, 0x08, 0x00, 0x00)[3], 0xE0);
    spi4(0xAC, 0xA8, 0x00, 0x1F); // unprogram all five: SPIEN stays programmed
    wait(kWaitAvrWrite);
    // Unprogramming all five gives 0xF7: bit 3 (0x08) stays 0, which is SPIEN on this chip.
    EXPECT_EQ(spi4(0x58, 0x08, 0x00, 0x00)[3], 0xF7);
    spi4(0xAC, 0xA0, 0x00, 0x64);
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0x64);
}

TEST_F(ChipBench, At90S4433FuseByteKeepsSpienAndReadsBits6And7AsOne)
{
    insert(ChipModel::AT90S4433);
    ASSERT_TRUE(enter(ChipModel::AT90S4433));
    // The fuse data comes in the low five bits of byte 2, not byte 4.
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0xDA);
    spi4(0xAC, 0xA0 | 0x1F, 0x00, 0x00); // unprogram BODLEVEL, BODEN, CKSEL
    wait(kWaitAvrWrite);
    // Sending 0x1F gives 0xDF: bits 7 and 6 read 1, SPIEN at bit 5 stays 0, and bits 4 to 0 take
    // the sent 11111. Sending 0x05 in the same way gives 1100 0101, which is 0xC5.
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0xDF);
    spi4(0xAC, 0xA0 | 0x05, 0x00, 0x00);
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x50, 0x00, 0x00, 0x00)[3], 0xC5);
}

TEST_F(ChipBench, At90S8535FstrtIsItsOnlySerialFuse)
{
    insert(ChipModel::AT90S8535);
    ASSERT_TRUE(enter(ChipModel::AT90S8535));
    // FSTRT comes from bit 0 of byte 2. Sending BE gives a read of 0xDE with bit 0 at 0, and
    // sending BF gives 0xDF.
    spi4(0xAC, 0xBE, 0x00, 0x00);
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x58, 0x00, 0x00, 0x00)[3], 0xDE);
    spi4(0xAC, 0xBF, 0x00, 0x00);
    wait(kWaitAvrWrite);
    EXPECT_EQ(spi4(0x58, 0x00, 0x00, 0x00)[3], 0xDF);
    // 50 is not an instruction here: byte 4 just echoes byte 3.
    EXPECT_EQ(spi4(0x50, 0x00, 0x5A, 0x00)[3], 0x5A);
    // Only the 0x50 instruction counts as Unknown; the AC writes and 58 reads are recognised.
    EXPECT_EQ(chip().count(bench::InstructionKind::Unknown), 1u);
}

struct ResetDisableCase {
    ChipModel model;
    uint8_t highFuse; // RSTDISBL programmed, everything else factory
};

class ResetDisable : public ChipBench, public ::testing::WithParamInterface<ResetDisableCase>
{
};

TEST_P(ResetDisable, TakesEffectAtTheNextEntry)
{
    const ResetDisableCase c = GetParam();
    insert(c.model);
    ASSERT_TRUE(enter(c.model));
    // Compared with the factory reads above, 0x59 on the ATmega8 differs only in bit 7 (from
    // 0xD9). 0x07 on the ATtiny26 clears bit 4 among the bits that exist (from 0xF7).
    spi4(0xAC, 0xA8, 0x00, c.highFuse);
    wait(kWaitAvrWrite);
    // Still in programming mode until RESET goes high.
    EXPECT_EQ(spi4(0x30, 0x00, 0x00, 0x00)[3], 0x1E);
    link::ReleaseTarget();
    EXPECT_FALSE(enter(c.model));
    EXPECT_FALSE(chip().inProgrammingMode());
}

INSTANTIATE_TEST_SUITE_P(Chips, ResetDisable,
                         ::testing::Values(ResetDisableCase{ChipModel::ATmega8, 0x59},
                                           ResetDisableCase{ChipModel::ATtiny26, 0x07}),
                         [](const auto& info) {
                             return std::string(bench::ChipModelName(info.param.model));
                         });

TEST_F(ChipBench, UnprogrammedSpienShutsTheSerialInterface)
{
    // 0xF9 is the factory 0xD9 with bit 5 set, so SPIEN is unprogrammed. The chip does not answer,
    // and a read gives the idle 0xFF.
    insert(ChipModel::ATmega8).chip().setFuseHigh(0xF9);
    EXPECT_FALSE(enter(ChipModel::ATmega8));
    EXPECT_EQ(readProgram(0), 0xFF);
}

TEST_F(ChipBench, Mega8EesaveKeepsEepromThroughErase)
{
    insert(ChipModel::ATmega8);
    chip().eeprom()[7] = 0x77;
    chip().programMemory()[7] = 0x77;
    chip().setFuseHigh(0xD1); // EESAVE (bit 3) programmed
    ASSERT_TRUE(enter(ChipModel::ATmega8));
    // The erase clears flash address 7, but with EESAVE programmed EEPROM address 7 keeps 0x77.
    erase();
    EXPECT_EQ(readProgram(7), 0xFF);
    EXPECT_EQ(readEeprom(7), 0x77);
}

TEST_F(ChipBench, CalibrationBytesReadAsPreset)
{
    for (ChipModel m : {ChipModel::ATmega8, ChipModel::ATtiny26}) {
        insert(m);
        const uint8_t preset[4] = {0x91, 0xA2, 0xB3, 0x9C};
        for (int i = 0; i < 4; ++i) {
            chip().setCalibration(i, preset[i]);
        }
        ASSERT_TRUE(enter(m));
        for (int i = 0; i < 4; ++i) {
            // Byte 3 of instruction 0x38 picks the calibration byte, so four reads give the four
            // preset values and count four ReadCalibration instructions.
            EXPECT_EQ(spi4(0x38, 0x00, uint8_t(i), 0x00)[3], preset[i])
                << bench::ChipModelName(m) << " " << i;
        }
        EXPECT_EQ(chip().count(bench::InstructionKind::ReadCalibration), 4u);
    }
}

TEST_F(ChipBench, At90SNeedsResetAndEnableAfterEraseButMega8DoesNot)
{
    const struct {
        ChipModel model;
        bool writesRightAfterErase;
    } cases[] = {{ChipModel::AT90S2313, false}, {ChipModel::AT90S8535, false}, {ChipModel::ATmega8, true}};
    for (const auto& c : cases) {
        insert(c.model);
        ASSERT_TRUE(enter(c.model));
        erase();
        writeProgram(0, 0x00);
        // Chip memory is checked directly, because on these chips the write after an erase is
        // ignored rather than failing in a way a read would show.
        EXPECT_EQ(chip().programMemory()[0], c.writesRightAfterErase ? 0x00 : 0xFF)
            << bench::ChipModelName(c.model);
        // A new Programming Enable alone is not enough; with a RESET pulse it is.
        spi4(0xAC, 0x53, 0x00, 0x00);
        // After an enable with no RESET pulse, the AT90S still ignores writes; only the release
        // and enter below make address 4 writable.
        writeProgram(2, 0x00);
        EXPECT_EQ(chip().programMemory()[2], c.writesRightAfterErase ? 0x00 : 0xFF)
            << bench::ChipModelName(c.model);
        link::ReleaseTarget();
        ASSERT_TRUE(enter(c.model));
        writeProgram(4, 0x00);
        EXPECT_EQ(chip().programMemory()[4], 0x00) << bench::ChipModelName(c.model);
    }
}

} // namespace
} // namespace varnex::test
