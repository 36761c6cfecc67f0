/*
 * Checks the conversion between the fuse dialog's check boxes and the fuse and lock bytes held in
 * `core` globals. `FuseBytesFromChecks` builds the bytes from a `FuseChecks` array, and
 * `ChecksFromFuseBytes` reads them back. A checked box means its bit is programmed, that is 0, and
 * the lock bits chosen separately come from `LockBitSelection`. The boxes themselves come from a
 * fixed table reached through `fuseBox(i)` and `fuseBoxIndex(column, bit)`. Each device layout
 * supplies, through `labelForBox`, a caption and an enabled state for every box.
 */
#include "core/Globals.h"
#include "fuses/FuseLayouts.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace varnex;
using namespace varnex::fuses;

namespace
{

class FuseBytes : public ::testing::Test
{
  protected:
    void SetUp() override { core::ResetSharedState(); }
};

// Searches linearly by box name. An unknown name is recorded as a test failure, and index 0 is
// returned so the test can continue.
int indexOf(const std::string& name)
{
    for (int i = 0; i < kFuseBoxCount; ++i) {
        if (name == fuseBox(i).name.data())
            return i;
    }
    ADD_FAILURE() << "no box " << name;
    return 0;
}

FuseChecks checked(const std::vector<std::string>& names)
{
    // Value-initialised, so every box starts unchecked and only the named ones are set.
    FuseChecks checks{};
    for (const std::string& n : names)
        checks[indexOf(n)] = true;
    return checks;
}

} // namespace

TEST_F(FuseBytes, BoxesToBytes)
{
    struct Case {
        const char* what;
        std::vector<std::string> boxes;
        uint16_t lockBits; // LockBitSelection
        uint16_t lock, low, high, ext;
    };
    // Worked example: checking `chkBL5` clears bit 5 and `LockBitSelection` 0x01 clears bit 0, so
    // 0xFF - 0x20 - 0x01 = 0xDE. All four boot-lock boxes together with 0x03 clear bits 0 to 5,
    // giving 0xC0. Checking bits 0 to 4 of the low column gives 0xE0.
    const Case cases[] = {
        {"nothing checked, no lock bit", {}, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {"CKSEL0-3 and SUT0", {"chkLF0", "chkLF1", "chkLF2", "chkLF3", "chkLF4"}, 0, 0xFF, 0xE0, 0xFF, 0xFF},
        {"Lock Bit-1 and BLB12", {"chkBL5"}, 0x01, 0xDE, 0xFF, 0xFF, 0xFF},
        {"Lock Bit-2 alone", {}, 0x02, 0xFD, 0xFF, 0xFF, 0xFF},
        {"Lock Bit-3 has no bit in the lock byte", {}, 0x04, 0xFF, 0xFF, 0xFF, 0xFF},
        {"all boot-lock boxes", {"chkBL2", "chkBL3", "chkBL4", "chkBL5"}, 0x03, 0xC0, 0xFF, 0xFF, 0xFF},
        {"SPIEN in the high byte", {"chkHF5"}, 0, 0xFF, 0xFF, 0xDF, 0xFF},
        {"top and bottom bit of the extended byte", {"chkEF7", "chkEF0"}, 0, 0xFF, 0xFF, 0xFF, 0x7E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::LockBitSelection = c.lockBits;
        // Old values must not leak into the rebuilt bytes.
        core::LockByte = core::FuseLowByte = core::FuseHighByte = core::FuseExtByte = 0x00;
        FuseBytesFromChecks(checked(c.boxes));
        EXPECT_EQ(core::LockByte, c.lock);
        EXPECT_EQ(core::FuseLowByte, c.low);
        EXPECT_EQ(core::FuseHighByte, c.high);
        EXPECT_EQ(core::FuseExtByte, c.ext);
    }
}

TEST_F(FuseBytes, BytesToBoxesAndBackKeepsFusesAndLockBits2To5)
{
    struct Case {
        uint16_t low, high, ext, lock, lockBits;
        uint16_t lockAfter; // bits 2..5 kept, 0..1 from LockBitSelection, 6..7 set
    };
    // For 0xEB with selection 0x01: bits 2 to 5 (0x28) are kept, bits 6 and 7 are set (0xC0), bit
    // 1 is set and bit 0 is cleared, giving 0xEA. With lock 0 and no selection, the result is
    // 0xC3.
    const Case cases[] = {
        {0xE1, 0xD9, 0xFF, 0xFF, 0, 0xFF},
        {0x00, 0x00, 0x00, 0x00, 0, 0xC3},
        {0xA5, 0x5A, 0x3C, 0xEB, 0x01, 0xEA},
        {0xDA, 0xF7, 0xFE, 0x3C, 0x03, 0xFC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.low << " " << c.high << " " << c.ext << " " << c.lock);
        core::FuseLowByte = c.low;
        core::FuseHighByte = c.high;
        core::FuseExtByte = c.ext;
        core::LockByte = c.lock;
        core::LockBitSelection = c.lockBits;
        // A full round trip through the boxes. The fuse bytes come back unchanged, while the lock
        // byte shows which of its bits have no box.
        FuseBytesFromChecks(ChecksFromFuseBytes());
        EXPECT_EQ(core::FuseLowByte, c.low);
        EXPECT_EQ(core::FuseHighByte, c.high);
        EXPECT_EQ(core::FuseExtByte, c.ext);
        EXPECT_EQ(core::LockByte, c.lockAfter);
    }
}

TEST_F(FuseBytes, CheckedExactlyWhenBitIsProgrammed)
{
    core::FuseLowByte = 0xFE;  // bit 0 programmed
    core::FuseHighByte = 0x7F; // bit 7
    core::FuseExtByte = 0xF7;  // bit 3
    // 0xDC has bits 0, 1 and 5 cleared. Only bit 5 has a box (`chkBL5`), because the boot-lock
    // column has no boxes for bits 0 and 1.
    core::LockByte = 0xDC;     // bits 0, 1 (not shown) and 5
    const FuseChecks checks = ChecksFromFuseBytes();
    std::set<std::string> marked;
    for (int i = 0; i < kFuseBoxCount; ++i) {
        if (checks[i])
            marked.insert(fuseBox(i).name.data());
    }
    EXPECT_EQ(marked, (std::set<std::string>{"chkLF0", "chkHF7", "chkEF3", "chkBL5"}));
}

TEST(FuseDialogTable, NamesAndPlacement)
{
    // Every box once, named for its column and bit, bit 7 at the top of a column.
    struct Row {
        const char* name;
        int x, y, width;
        const char* caption;
    };
    // Rows are 24 pixels apart, from bit 7 at y 55 down to bit 0 at 55 + 7 x 24 = 223. The columns
    // start at x 8, 94, 197 and 296; the boot-lock column runs from bit 5 at y 55 to bit 2 at 127.
    const Row rows[] = {
        {"chkBL5", 8, 55, 65, " BLB12"},  {"chkBL4", 8, 79, 65, " BLB11"}, {"chkBL3", 8, 103, 65, " BLB02"},
        {"chkBL2", 8, 127, 65, " BLB01"}, {"chkEF7", 94, 55, 89, " -"},    {"chkEF0", 94, 223, 89, " -"},
        {"chkHF7", 197, 55, 89, " -"},    {"chkHF3", 197, 151, 89, " -"},  {"chkHF0", 197, 223, 89, " -"},
        {"chkLF7", 296, 55, 89, " -"},    {"chkLF1", 296, 199, 89, " -"},  {"chkLF0", 296, 223, 89, " -"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const FuseBox b = fuseBox(indexOf(r.name));
        EXPECT_EQ(b.x, r.x);
        EXPECT_EQ(b.y, r.y);
        EXPECT_EQ(b.width, r.width);
        EXPECT_STREQ(b.designCaption, r.caption);
        // The box stays inside the 400 x 265 client area.
        EXPECT_LE(b.x + b.width, 400);
        EXPECT_LE(b.y + b.height, 265);
    }

    std::set<std::string> names;
    for (int i = 0; i < kFuseBoxCount; ++i) {
        const FuseBox b = fuseBox(i);
        names.insert(b.name.data());
        // `fuseBoxIndex` must be the exact inverse of the table order, so a (column, bit) pair
        // leads back to the same box.
        EXPECT_EQ(fuseBoxIndex(b.column, b.bit), i) << b.name.data();
    }
    EXPECT_EQ(names.size(), std::size_t(kFuseBoxCount));
    // The boot-lock column has no box for these bits, and asking for one gives -1.
    EXPECT_EQ(fuseBoxIndex(FuseColumn::BootLock, 1), -1);
    EXPECT_EQ(fuseBoxIndex(FuseColumn::BootLock, 6), -1);
}

TEST(FuseLayoutTables, SpienShownButNeverEnabledAndExtUnused)
{
    struct Case {
        const char* device;
        const FuseLayout* layout;
        const char* spienBox;
        bool bootLockEnabled;
    };
    const Case cases[] = {
        {"AT90S4433", &kLayout4433, "chkLF5", false},
        {"ATmega8", &kLayoutMega8, "chkHF5", true},
        {"ATtiny26", &kLayoutTiny26, "chkHF3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        int spienBoxes = 0;
        for (int i = 0; i < kFuseBoxCount; ++i) {
            const FuseBox b = fuseBox(i);
            const FuseBoxLabel label = labelForBox(*c.layout, i);
            // Boot-lock boxes take no caption from the layout; on these devices they are enabled
            // only where boot-lock bits exist, which here is the ATmega8 alone.
            if (b.column == FuseColumn::BootLock) {
                EXPECT_EQ(label.caption, nullptr) << b.name.data();
                EXPECT_EQ(label.enabled, c.bootLockEnabled) << b.name.data();
                continue;
            }
            ASSERT_NE(label.caption, nullptr) << b.name.data();
            const std::string caption = label.caption;
            EXPECT_EQ(caption[0], ' ') << b.name.data();
            // Each layout shows SPIEN in exactly one box, and that box is never enabled, so the
            // user can never change that bit.
            if (caption == " SPIEN") {
                ++spienBoxes;
                EXPECT_STREQ(b.name.data(), c.spienBox);
                EXPECT_FALSE(label.enabled);
            }
            // A bit the chip does not have is " -" and cannot be changed.
            if (caption == " -") {
                EXPECT_FALSE(label.enabled) << b.name.data();
            }
            // None of these three layouts uses the extended byte, so every box in that column
            // reads " -".
            if (b.column == FuseColumn::Ext) {
                EXPECT_EQ(caption, " -");
            }
        }
        EXPECT_EQ(spienBoxes, 1);
    }
}

// Each device's LOW and HIGH columns, bit 0 to bit 7: the caption and whether the user can
// change the box.
TEST(FuseLayoutTables, EveryFuseBitCaptionedAsTheChipNamesIt)
{
    struct Bit {
        const char* caption;
        bool enabled;
    };
    using Column = std::array<Bit, 8>;
    // A column in which the chip has no bits: all eight boxes read " -" and are disabled.
    const Column unused = {{{" -", false},
                            {" -", false},
                            {" -", false},
                            {" -", false},
                            {" -", false},
                            {" -", false},
                            {" -", false},
                            {" -", false}}};
    struct Case {
        const char* device;
        const FuseLayout* layout;
        Column low, high;
    };
    const Case cases[] = {
        {"AT90S4433",
         &kLayout4433,
         {{{" CKSEL0", true},
           {" CKSEL1", true},
           {" CKSEL2", true},
           {" BODEN", true},
           {" BODLEVEL", true},
           {" SPIEN", false},
           {" -", false},
           {" -", false}}},
         unused},
        {"ATmega8",
         &kLayoutMega8,
         {{{" CKSEL0", true},
           {" CKSEL1", true},
           {" CKSEL2", true},
           {" CKSEL3", true},
           {" SUT0", true},
           {" SUT1", true},
           {" BODEN", true},
           {" BODLEVEL", true}}},
         {{{" BOOTRST", true},
           {" BOOTSZ0", true},
           {" BOOTSZ1", true},
           {" EESAVE", true},
           {" CKOPT", true},
           {" SPIEN", false},
           {" WDTON", true},
           {" RSTDISBL", true}}}},
        {"ATtiny26",
         &kLayoutTiny26,
         {{{" CKSEL0", true},
           {" CKSEL1", true},
           {" CKSEL2", true},
           {" CKSEL3", true},
           {" SUT0", true},
           {" SUT1", true},
           {" CKOPT", true},
           {" PLLCK", true}}},
         {{{" BODEN", true},
           {" BODLEVEL", true},
           {" EESAVE", true},
           {" SPIEN", false},
           {" RSTDISBL", true},
           {" -", false},
           {" -", false},
           {" -", false}}}},
    };
    for (const Case& c : cases) {
        for (const auto& [column, bits] :
             {std::pair{FuseColumn::Low, c.low}, std::pair{FuseColumn::High, c.high}}) {
            for (uint8_t bit = 0; bit < 8; ++bit) {
                SCOPED_TRACE(testing::Message() << c.device << (column == FuseColumn::Low ? " low" : " high")
                                                << " bit " << int(bit));
                // The box index is looked up from column and bit, so each row of the table is
                // checked in bit order from 0 to 7.
                const FuseBoxLabel label = labelForBox(*c.layout, fuseBoxIndex(column, bit));
                ASSERT_NE(label.caption, nullptr);
                EXPECT_STREQ(label.caption, bits[bit].caption);
                EXPECT_EQ(label.enabled, bits[bit].enabled);
            }
        }
    }
}
