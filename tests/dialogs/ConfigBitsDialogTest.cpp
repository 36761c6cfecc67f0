/*
 * Qt widget tests for the configuration-fuse dialog and the free functions that fill it from, and
 * write it back to, the shared fuse and lock bytes. A test loads bytes into core globals, calls
 * RefreshConfigBits to set check marks, a SetupConfigInfo layout function to set captions and
 * enabled states, then UpdateConfigFuseBytes to read the boxes back into the globals. A checked
 * box stands for a programmed bit, which is 0 in the byte. Layouts are checked to change only
 * captions and enabled states, never check marks, and to leave nothing behind from an earlier
 * layout.
 */
#include "core/Globals.h"
#include "fuses/UnitFormConfigBits.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace varnex;
using namespace varnex::fuses;

namespace
{

class ConfigBitsDialog : public ::testing::Test
{
  protected:
    void SetUp() override { core::ResetSharedState(); }

    // The dialog is built after the shared state is reset: this member comes first.
    struct StateReset {
        // Members are built in declaration order, so this runs before the dialog's constructor can
        // read the shared globals; SetUp resets again after construction.
        StateReset() { core::ResetSharedState(); }
    } m_stateReset;

  public:
    // Reports a missing box as a test failure but still returns null, so callers that dereference
    // it must check first.
    QCheckBox* chk(const char* name)
    {
        auto* box = form.findChild<QCheckBox*>(QString::fromLatin1(name));
        EXPECT_NE(box, nullptr) << name;
        return box;
    }

    TfrmConfigBits form;
};

struct BoxLook {
    QString caption;
    bool enabled;
    bool operator==(const BoxLook& o) const { return caption == o.caption && enabled == o.enabled; }
};

// Snapshot of every check box by object name, holding caption and enabled state but not the check
// mark.
std::map<QString, BoxLook> looks(const TfrmConfigBits& form)
{
    std::map<QString, BoxLook> result;
    for (QCheckBox* box : form.findChildren<QCheckBox*>())
        result[box->objectName()] = {box->text(), box->isEnabled()};
    return result;
}

using LayoutFn = std::function<void(TfrmConfigBits&)>;

} // namespace

TEST_F(ConfigBitsDialog, WindowAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), " Configuration Fuses Setting");
    EXPECT_EQ(form.size(), QSize(400, 265));
    EXPECT_TRUE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // Counting QAbstractButton catches any push button or other button added beside the check
    // boxes.
    EXPECT_EQ(form.findChildren<QAbstractButton*>().size(), 28) << "only the 28 boxes, no buttons";

    // Headings: two lines per column at y 15 and 31.
    struct Heading {
        int x;
        const char* top;
        const char* bottom;
    };
    const Heading headings[] = {
        {8, "BOOT", "LOCK"}, {94, "FUSE", "EXT"}, {197, "FUSE", "HIGH"}, {296, "FUSE", "LOW"}};
    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    for (const Heading& h : headings) {
        int found = 0;
        for (QLabel* l : labels) {
            if (l->x() != h.x)
                continue;
            EXPECT_TRUE(l->font().italic());
            if (l->y() == 15 && l->text() == h.top)
                ++found;
            if (l->y() == 31 && l->text() == h.bottom)
                ++found;
        }
        EXPECT_EQ(found, 2) << h.top << "/" << h.bottom;
    }

    // Every box by its column: bit 7 at the top (y 55), bit 0 at the bottom (y 223), 24 apart;
    // 65 wide in the boot-lock column, 89 in the others. None is reached by Tab, none starts
    // checked, and the fuse boxes say " -" until a device labels them.
    struct Column {
        const char* prefix;
        int x, width, lowBit, highBit;
    };
    const Column columns[] = {
        {"chkBL", 8, 65, 2, 5}, {"chkEF", 94, 89, 0, 7}, {"chkHF", 197, 89, 0, 7}, {"chkLF", 296, 89, 0, 7}};
    const char* const bootLockCaptions[] = {" BLB01", " BLB02", " BLB11", " BLB12"};
    int boxes = 0;
    for (const Column& col : columns) {
        for (int bit = col.lowBit; bit <= col.highBit; ++bit) {
            const std::string name = col.prefix + std::to_string(bit);
            SCOPED_TRACE(name);
            QCheckBox* box = chk(name.c_str());
            ASSERT_NE(box, nullptr);
            ++boxes;
            // Bit 7 is at the top, so a box's row is highBit - bit; e.g. chkBL2 in the boot-lock
            // column (bits 2–5) sits at 55 + 3 × 24 = 127.
            EXPECT_EQ(box->geometry(), QRect(col.x, 55 + (col.highBit - bit) * 24, col.width, 17));
            // Boot-lock boxes are captioned by bit: bit 2 is BLB01 up to bit 5 as BLB12.
            EXPECT_EQ(box->text(), col.x == 8 ? bootLockCaptions[bit - 2] : " -");
            EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->font().family(), "Arial");
            EXPECT_EQ(box->font().pixelSize(), 11);
            EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(0x00, 0xFF, 0xFF));
        }
    }
    EXPECT_EQ(boxes, 28);
    EXPECT_EQ(form.findChildren<QCheckBox*>().size(), 28);
    EXPECT_EQ(chk("chkBL5")->geometry(), QRect(8, 55, 65, 17));
    EXPECT_EQ(chk("chkBL2")->geometry(), QRect(8, 127, 65, 17));
    EXPECT_EQ(chk("chkLF0")->geometry(), QRect(296, 223, 89, 17));
}

TEST_F(ConfigBitsDialog, OpenAndCloseThroughTheBoxes)
{
    struct Case {
        const char* what;
        uint16_t low, high, ext, lock, lockBits;
        std::function<void(ConfigBitsDialog&)> touch;
        uint16_t lowAfter, highAfter, extAfter, lockAfter;
    };
    // Lock results combine two sources: boot-lock bits 2–5 follow their boxes, bits 6 and 7 come
    // back as 1, and the lock-bit selection clears bit 0 (0x01) or bit 1 (0x02). E.g. lock 0x0F
    // with selection 0x02 gives 0xCD.
    const Case cases[] = {
        {"untouched dialog", 0xE4, 0xC9, 0xFD, 0x0F, 0x02, nullptr, 0xE4, 0xC9, 0xFD, 0xCD},
        {"all clear, no lock bit", 0xFF, 0xFF, 0xFF, 0xFF, 0, nullptr, 0xFF, 0xFF, 0xFF, 0xFF},
        {"CKSEL0-3 and SUT0 on an ATmega8", 0xFF, 0xFF, 0xFF, 0xFF, 0,
         [](ConfigBitsDialog& t) {
             // Checking bits 0–4 of the low byte programs them: 0xFF becomes 0xE0.
             for (const char* n : {"chkLF0", "chkLF1", "chkLF2", "chkLF3", "chkLF4"})
                 t.chk(n)->click();
         },
         0xE0, 0xFF, 0xFF, 0xFF},
        {"Lock Bit-1 and BLB12", 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
         [](ConfigBitsDialog& t) { t.chk("chkBL5")->click(); }, 0xFF, 0xFF, 0xFF, 0xDE},
        {"unchecking CKOPT", 0xFF, 0xEF, 0xFF, 0xFF, 0, [](ConfigBitsDialog& t) { t.chk("chkHF4")->click(); },
         0xFF, 0xFF, 0xFF, 0xFF},
        // SPIEN programmed (bit 5 of the high byte 0): the box is disabled but checked and
        // the bit stays programmed.
        {"checked but disabled SPIEN", 0xE1, 0xD9, 0xFF, 0xFF, 0, nullptr, 0xE1, 0xD9, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::FuseLowByte = c.low;
        core::FuseHighByte = c.high;
        core::FuseExtByte = c.ext;
        core::LockByte = c.lock;
        core::LockBitSelection = c.lockBits;
        // RefreshConfigBits runs before the layout, and the layout must not undo its check marks.
        RefreshConfigBits(form);
        SetupConfigInfoMega8(form);
        if (c.touch)
            c.touch(*this);
        UpdateConfigFuseBytes(form);
        EXPECT_EQ(core::FuseLowByte, c.lowAfter);
        EXPECT_EQ(core::FuseHighByte, c.highAfter);
        EXPECT_EQ(core::FuseExtByte, c.extAfter);
        EXPECT_EQ(core::LockByte, c.lockAfter);
    }
}

// The SPIEN box cannot be changed; its caption must not be drawn in the aqua of the boxes
// that can, or the user keeps clicking it.
TEST_F(ConfigBitsDialog, FixedBoxCaptionIsDrawnGreyed)
{
    // Bit 5 cleared in the high byte, so the box is checked and the Mega8 layout disables it.
    core::FuseHighByte = 0xDF; // SPIEN programmed, as every chip that answers has it
    RefreshConfigBits(form);
    SetupConfigInfoMega8(form);
    QCheckBox* spien = chk("chkHF5");
    ASSERT_FALSE(spien->isEnabled());
    // Only the caption area is compared, so the check mark's own disabled look cannot make the
    // images differ by itself.
    auto caption = [spien] {
        QStyleOptionButton option;
        option.initFrom(spien);
        option.text = spien->text();
        return spien->grab().toImage().copy(
            spien->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, spien));
    };
    const QImage fixed = caption();
    spien->setEnabled(true); // what the same caption looks like on a box that can be clicked
    EXPECT_TRUE(caption() != fixed) << "the fixed box's caption looks like a live one";
}

TEST_F(ConfigBitsDialog, DisabledSpienBoxShowsItsMarkAndCannotBeClicked)
{
    struct Case {
        const char* device;
        LayoutFn setup;
        const char* spien;
        uint16_t* byte;
        uint16_t bit;
    };
    const Case cases[] = {
        {"AT90S4433", SetupConfigInfo4433, "chkLF5", &core::FuseLowByte, 5},
        {"ATmega8", SetupConfigInfoMega8, "chkHF5", &core::FuseHighByte, 5},
        {"ATtiny26", SetupConfigInfoTiny26, "chkHF3", &core::FuseHighByte, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        core::ResetSharedState();
        *c.byte = uint16_t(0xFF & ~(1u << c.bit));
        const uint16_t before = *c.byte;
        RefreshConfigBits(form);
        c.setup(form);
        QCheckBox* box = chk(c.spien);
        EXPECT_EQ(box->text(), " SPIEN");
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
        box->click(); // a disabled box ignores the user
        EXPECT_TRUE(box->isChecked());
        UpdateConfigFuseBytes(form);
        // A disabled, checked box still counts as programmed when read back, so the byte is
        // unchanged.
        EXPECT_EQ(*c.byte, before);
    }
}

TEST_F(ConfigBitsDialog, DisabledBootLockMarksStillCountOn4433AndTiny26)
{
    struct Case {
        const char* device;
        LayoutFn setup;
    };
    const Case cases[] = {
        {"AT90S4433", SetupConfigInfo4433},
        {"ATtiny26", SetupConfigInfoTiny26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        core::ResetSharedState();
        core::LockByte = 0x18; // BLB12 (bit 5), BLB01 (bit 2) and bits 0, 1, 6, 7 programmed
        core::LockBitSelection = 0;
        RefreshConfigBits(form);
        c.setup(form);
        for (const char* name : {"chkBL2", "chkBL3", "chkBL4", "chkBL5"}) {
            EXPECT_FALSE(chk(name)->isEnabled()) << name;
            // The clicks show that disabled boxes keep the marks RefreshConfigBits gave them.
            chk(name)->click(); // a disabled box ignores the user
        }
        EXPECT_TRUE(chk("chkBL5")->isChecked());
        EXPECT_TRUE(chk("chkBL2")->isChecked());
        EXPECT_FALSE(chk("chkBL4")->isChecked());
        EXPECT_FALSE(chk("chkBL3")->isChecked());
        UpdateConfigFuseBytes(form);
        EXPECT_EQ(core::LockByte, 0xDB)
            << "bits 2 and 5 stay programmed; 0, 1 follow no lock bit; 6, 7 are 1";
    }
}

TEST_F(ConfigBitsDialog, NoLayoutCarriesOverToTheNext)
{
    struct Layout {
        const char* device;
        LayoutFn setup;
    };
    const Layout layouts[] = {
        {"AT90S4433", SetupConfigInfo4433},
        {"ATmega8", SetupConfigInfoMega8},
        {"ATtiny26", SetupConfigInfoTiny26},
    };
    // What each layout looks like on a dialog that never showed another.
    std::map<std::string, std::map<QString, BoxLook>> fresh;
    // Each reference snapshot comes from a new dialog that has had only that one layout applied.
    for (const Layout& l : layouts) {
        TfrmConfigBits clean;
        l.setup(clean);
        fresh[l.device] = looks(clean);
    }
    for (const Layout& first : layouts) {
        for (const Layout& second : layouts) {
            SCOPED_TRACE(std::string(first.device) + " then " + second.device);
            TfrmConfigBits dialog;
            // A check mark set by hand must survive both layouts.
            dialog.box(0)->setChecked(true);
            first.setup(dialog);
            second.setup(dialog);
            const auto after = looks(dialog);
            // Every box must end as the second layout alone would leave it, whatever the first
            // layout set.
            for (const auto& [name, look] : fresh[second.device]) {
                EXPECT_EQ(after.at(name).caption, look.caption) << name.toStdString();
                EXPECT_EQ(after.at(name).enabled, look.enabled) << name.toStdString();
            }
            EXPECT_TRUE(dialog.box(0)->isChecked()) << "a layout never changes a check mark";
        }
    }

    // The case a user meets: ATmega8, then AT90S4433.
    SetupConfigInfoMega8(form);
    SetupConfigInfo4433(form);
    // The AT90S4433 layout disables every high-fuse box and captions it " -", clearing the ATmega8
    // captions.
    for (int bit = 0; bit < 8; ++bit) {
        QCheckBox* high = form.box(FuseColumn::High, uint8_t(bit));
        EXPECT_EQ(high->text(), " -");
        EXPECT_FALSE(high->isEnabled());
    }
    EXPECT_EQ(chk("chkLF3")->text(), " BODEN");
    EXPECT_EQ(chk("chkBL5")->text(), " BLB12");
    EXPECT_FALSE(chk("chkBL5")->isEnabled());
}

TEST_F(ConfigBitsDialog, Mega8Labels)
{
    SetupConfigInfoMega8(form);
    struct Row {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // SPIEN is the only disabled high-fuse box here, and the unused extended-fuse bit 4 stays " -"
    // and disabled.
    const Row rows[] = {
        {"chkLF0", " CKSEL0", true}, {"chkLF7", " BODLEVEL", true}, {"chkHF0", " BOOTRST", true},
        {"chkHF5", " SPIEN", false}, {"chkHF7", " RSTDISBL", true}, {"chkEF4", " -", false},
        {"chkBL2", " BLB01", true},  {"chkBL4", " BLB11", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(chk(r.name)->text(), r.caption) << r.name;
        EXPECT_EQ(chk(r.name)->isEnabled(), r.enabled) << r.name;
    }
}
