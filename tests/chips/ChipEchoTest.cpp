// What an AVR shifts out in the slots where it returns no data, the bytes of an instruction
// it does not look at, and lock bits that a later instruction tries to take back.

#include "ChipBench.h"

namespace varnex::test
{
namespace
{

using bench::ChipModel;

// The chip's signature bytes 1 and 2 as the datasheets give them.
struct EchoCase {
    ChipModel model;
    uint8_t signature1, signature2;
};

class AvrEcho : public ChipBench, public ::testing::WithParamInterface<EchoCase>
{
};

// Each slot carries the byte received in the slot before, the first slot the last byte of the
// previous instruction (the enable's byte 4: CommandBytes[3], 0 after a reset); only byte 4 of a read carries
// data. Byte 2 of a signature read and byte 4 of every read are not looked at.
TEST_P(AvrEcho, ShiftsOutThePreviousSlotsByteExceptWhereDataIsReturned)
{
    const EchoCase c = GetParam();
    insert(c.model);
    chip().eeprom()[3] = 0x3C;
    ASSERT_TRUE(enter(c.model));

    EXPECT_EQ(spi4(0x30, 0x11, 0x01, 0x5A), (Bytes4{0x00, 0x30, 0x11, c.signature1}));
    EXPECT_EQ(spi4(0x30, 0xEE, 0x02, 0xA5), (Bytes4{0x5A, 0x30, 0xEE, c.signature2}));
    EXPECT_EQ(spi4(0xA0, 0x00, 0x03, 0xC3), (Bytes4{0xA5, 0xA0, 0x00, 0x3C}));
    // A write returns nothing: byte 4 carries the address byte received before it.
    EXPECT_EQ(spi4(0xC0, 0x00, 0x04, 0x77), (Bytes4{0xC3, 0xC0, 0x00, 0x04}));
    wait(paged(c.model) ? kWaitPageEeprom : kWaitAvrWrite);
    EXPECT_EQ(readEeprom(4), 0x77);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, AvrEcho,
    ::testing::Values(EchoCase{ChipModel::AT90S2313, 0x91, 0x01}, EchoCase{ChipModel::AT90S4433, 0x92, 0x03},
                      EchoCase{ChipModel::AT90S8515, 0x93, 0x01}, EchoCase{ChipModel::AT90S8535, 0x93, 0x03},
                      EchoCase{ChipModel::ATmega8, 0x93, 0x07}, EchoCase{ChipModel::ATtiny26, 0x91, 0x09}),
    [](const auto& info) { return std::string(bench::ChipModelName(info.param.model)); });

// LB1 programmed, then an instruction that sends 1 for both bits: the bit stays programmed
// (only an erase clears it), so writing stays disabled.
struct RelockCase {
    ChipModel model;
    Bytes4 lb1;
    Bytes4 allOnes;
    uint16_t wait;
};

class LockBitsStay : public ChipBench, public ::testing::WithParamInterface<RelockCase>
{
};

TEST_P(LockBitsStay, SendingOnesDoesNotUnprogramALockBit)
{
    const RelockCase c = GetParam();
    insert(c.model);
    ASSERT_TRUE(enter(c.model));
    const auto send = [&](const Bytes4& b) {
        if (family(c.model) == Family::At89x3) {
            spi3(b[0], b[1], b[2]);
        } else {
            spi4(b[0], b[1], b[2], b[3]);
        }
        wait(c.wait);
    };
    send(c.lb1);
    send(c.allOnes);
    writeProgram(2, 0x00);
    EXPECT_EQ(readProgram(2), 0xFF) << "flash written after the lock was sent ones";
    EXPECT_EQ(chip().lockBits() & 0x01, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, LockBitsStay,
    ::testing::Values(
        RelockCase{ChipModel::AT89S51, {0xAC, 0xE1, 0, 0}, {0xAC, 0xE0, 0, 0}, kWait51Write},
        RelockCase{ChipModel::AT89S8252, {0xAC, 0x7F, 0, 0}, {0xAC, 0xFF, 0, 0}, kWaitX3Lock},
        RelockCase{ChipModel::AT90S1200, {0xAC, 0xFD, 0, 0}, {0xAC, 0xFF, 0, 0}, kWaitAvrWrite},
        RelockCase{ChipModel::AT90S2313, {0xAC, 0xE4, 0, 0}, {0xAC, 0xE6, 0, 0}, kWaitAvrWrite},
        RelockCase{ChipModel::AT90S4433, {0xAC, 0xFD, 0, 0}, {0xAC, 0xFF, 0, 0}, kWaitAvrWrite},
        RelockCase{ChipModel::ATmega8, {0xAC, 0xE0, 0, 0xFE}, {0xAC, 0xE0, 0, 0xFF}, kWaitAvrWrite},
        RelockCase{ChipModel::ATtiny26, {0xAC, 0xE0, 0, 0xFE}, {0xAC, 0xE0, 0, 0xFF}, kWaitAvrWrite}),
    [](const auto& info) { return std::string(bench::ChipModelName(info.param.model)); });

} // namespace
} // namespace varnex::test
