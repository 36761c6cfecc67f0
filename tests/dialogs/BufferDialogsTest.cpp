#include "buffer/BufferHost.h"
#include "buffer/Checksum.h"
#include "buffer/UnitFormDispBuf.h"
#include "buffer/UnitFormFillBuffer.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "devices/Catalogue.h"
#include "support/WhenWindowUp.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace varnex;
using namespace varnex::buffer;
using core::BoxAnswer;
using core::BoxButtons;
using core::BoxKind;

namespace
{

// Stands in for the main window: keeps the checksum field and records what was asked of it.
class FakeHost : public BufferHost
{
  public:
    // Each call records the file path as it stands at that moment, so the log shows whether the
    // path was still set or already cleared when the host was asked.
    void GetFilePath() override { calls.push_back("GetFilePath:" + core::HexFilePath); }
    void UpdateHexFilename() override { calls.push_back("UpdateHexFilename:" + core::HexFilePath); }
    QString checksumFieldText() const override { return field; }
    // Records every write as well as keeping it, so tests can check both the final text and where
    // the write fell among the other host calls.
    void setChecksumFieldText(const QString& text) override
    {
        field = text;
        calls.push_back("field:" + text);
    }

    QString field;
    QStringList calls;
};

// Device type codes passed to selectDevice; their sizes come from devices::SetDeviceSize, which
// the tests below rely on (AT90S1200 gives 0x440 cells, ATmega8 0x2200).
constexpr uint16_t kAt90S1200 = 4;
constexpr uint16_t kAtMega8 = 9;
const QString kHexFile = QStringLiteral("/bench/blink.hex");

class BufferDialogs : public ::testing::Test
{
  protected:
    // Order matters: shared state is reset before anything reads it, the device is chosen before
    // the checksum is computed over its range, and the host field is filled before the display
    // dialog that takes the host is built.
    void SetUp() override
    {
        core::ResetSharedState();
        core::InstallDialogs(&dialogs);
        selectDevice(kAt90S1200);
        core::HexFilePath = kHexFile;
        host.field = ChecksumText(ComputeBufferChecksum(), 2);
        disp = std::make_unique<TfrmDispBuf>(host);
        fill = std::make_unique<TfrmFillBuffer>();
        disp->setFillBuffer(fill.get());
    }
    // The ScriptedDialogs member is destroyed with the fixture, so it is uninstalled here to leave
    // no pointer to it in the shared state.
    void TearDown() override { core::InstallDialogs(nullptr); }

    // Setting DeviceType alone does not change DeviceSize; SetDeviceSize must follow.
    static void selectDevice(uint16_t type)
    {
        core::DeviceType = type;
        devices::SetDeviceSize();
    }

    // Row 0 holds the column headers and column 0 the row addresses, so data cells are rows 1–16
    // and columns 1–16.
    QString cell(int row, int column) const { return disp->strGrid->item(row, column)->text(); }

    // Runs Fill Buffer; `answer` acts in the fill dialog while it is shown modally.
    void runFill(const std::function<void(TfrmFillBuffer&)>& answer)
    {
        // The hook runs only if the fill dialog is actually shown; `ran` catches a click that
        // never opened it.
        bool ran = false;
        test::whenShown(fill.get(), [&](QWidget*) {
            ran = true;
            answer(*fill);
        });
        // The click returns only after the fill dialog closes, so the checks below see its final
        // state.
        disp->cmdFillBuffer->click();
        EXPECT_TRUE(ran) << "the fill dialog was never shown";
        EXPECT_FALSE(fill->isVisible());
    }

    // Sets all three fields before pressing OK, overwriting whatever the dialog preset.
    static void enter(TfrmFillBuffer& f, const QString& start, const QString& end, const QString& data)
    {
        f.edtStart->setText(start);
        f.edtEnd->setText(end);
        f.edtData->setText(data);
        f.btnOK->click();
    }

    core::ScriptedDialogs dialogs;
    FakeHost host;
    std::unique_ptr<TfrmDispBuf> disp;
    std::unique_ptr<TfrmFillBuffer> fill;
};

} // namespace

TEST_F(BufferDialogs, DisplayWindowAsDesigned)
{
    EXPECT_EQ(disp->windowTitle(), " Buffer Hex Display");
    EXPECT_EQ(disp->size(), QSize(385, 384));
    EXPECT_EQ(disp->strGrid->rowCount(), 17);
    EXPECT_EQ(disp->strGrid->columnCount(), 17);
    EXPECT_EQ(disp->strGrid->columnWidth(0), 36);
    EXPECT_EQ(disp->strGrid->columnWidth(1), 18);
    EXPECT_EQ(disp->strGrid->geometry(), QRect(10, 11, 364, 327));
    EXPECT_EQ(disp->ScrollBar1->geometry(), QRect(354, 13, 18, 323));
    EXPECT_EQ(disp->ScrollBar1->singleStep(), 16);
    EXPECT_EQ(disp->ScrollBar1->pageStep(), 256);
    struct Button {
        const char* name;
        const char* caption;
        int left;
    };
    for (const Button& b :
         {Button{"cmdClrBuffer", "Clear &Buffer", 32}, Button{"cmdFillBuffer", "&Fill Buffer", 153},
          Button{"cmdClose", "&Close", 270}}) {
        auto* button = disp->findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->geometry(), QRect(b.left, 350, 75, 23));
    }
    // The corner cell is empty; the header row numbers the sixteen byte columns 00 to 0F in
    // upper-case hex.
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(cell(0, 1), "00");
    EXPECT_EQ(cell(0, 11), "0A");
    EXPECT_EQ(cell(0, 16), "0F");

    EXPECT_EQ(fill->windowTitle(), "  Fill Buffer");
    EXPECT_EQ(fill->size(), QSize(219, 199));
    EXPECT_TRUE(fill->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(fill->edtStart->maxLength(), 4);
    EXPECT_EQ(fill->edtEnd->maxLength(), 4);
    EXPECT_EQ(fill->edtData->maxLength(), 2);
    EXPECT_EQ(fill->edtData->geometry(), QRect(132, 104, 30, 21));
}

// Two cells whose texts differ must look different on screen: a cell too narrow for its text
// would show the same ellipsis for both, and the user could not read the buffer.
TEST_F(BufferDialogs, EveryCellShowsItsWholeText)
{
    // The pairs differ only in their second digit, so a cell clipped to its first digit plus an
    // ellipsis would draw both alike.
    const uint16_t bytes[] = {0x88, 0x80, 0xF0, 0xFF, 0x0E, 0x0F};
    std::copy(std::begin(bytes), std::end(bytes), core::DataBuffer.begin());
    disp->UpdateGridDisp(0);
    disp->show();
    // Grabbing the viewport renders the cells as the user sees them; visualRect picks each cell's
    // part of that image.
    const QImage shown = disp->strGrid->viewport()->grab().toImage();
    auto pixels = [&](int row, int column) {
        return shown.copy(disp->strGrid->visualRect(disp->strGrid->model()->index(row, column)));
    };

    struct Pair {
        int row, columnA, rowB, columnB;
    };
    const Pair pairs[] = {
        {1, 1, 1, 2},  // 88 and 80
        {1, 3, 1, 4},  // F0 and FF
        {1, 5, 1, 6},  // 0E and 0F
        {0, 1, 0, 2},  // header 00 and 01
        {1, 0, 2, 0},  // addresses 0000 and 0010
        {2, 0, 16, 0}, // addresses 0010 and 00F0
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(
            QStringLiteral("%1 / %2").arg(cell(p.row, p.columnA), cell(p.rowB, p.columnB)).toStdString());
        ASSERT_NE(cell(p.row, p.columnA), cell(p.rowB, p.columnB));
        EXPECT_TRUE(pixels(p.row, p.columnA) != pixels(p.rowB, p.columnB)) << "the two cells look alike";
    }
    disp->hide();
}

TEST_F(BufferDialogs, WheelOverTheGridScrollsIt)
{
    disp->UpdateGridDisp(0);
    disp->show();
    QWidget* grid = disp->strGrid->viewport();
    // One notch is 120 units of angle delta; a negative value turns the wheel towards the user.
    auto turn = [&](int notches) {
        const QPointF at(grid->width() / 2.0, grid->height() / 2.0);
        QWheelEvent wheel(at, grid->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid, &wheel);
    };
    turn(-1); // towards the user: down the buffer
    const int down = disp->ScrollBar1->value();
    EXPECT_GT(down, 0);
    // Each grid row holds 16 cells, so a scroll that keeps rows whole moves by a multiple of 16,
    // and the first address row then names the position.
    EXPECT_EQ(down % 16, 0) << "whole grid rows";
    // Address labels are a leading blank plus four upper-case hex digits, e.g. position 0x30 gives
    // " 0030".
    EXPECT_EQ(cell(1, 0), QStringLiteral(" %1").arg(down, 4, 16, QLatin1Char('0')).toUpper());
    turn(1);
    EXPECT_EQ(disp->ScrollBar1->value(), 0);
    EXPECT_EQ(cell(1, 0), " 0000");
    disp->hide();
}

TEST_F(BufferDialogs, GridFollowsTheScrollBar)
{
    // A pattern where neighbouring cells differ, so a grid shifted by any number of cells would
    // fail the cell-by-cell check.
    for (uint32_t i = 0; i < core::kBufferCells; ++i)
        core::DataBuffer[i] = uint16_t((i * 7 + 3) & 0xFF);

    // AT90S1200: 1,088 cells, so the last page starts at 832 (0x340) and ends at 0x43F.
    EXPECT_EQ(disp->ScrollBar1->minimum(), 0);
    // 0x440 cells minus one 256-cell page (16 rows of 16) gives 0x340 = 832, the last position
    // that still fills the grid.
    EXPECT_EQ(disp->ScrollBar1->maximum(), 832);
    disp->UpdateGridDisp(uint16_t(disp->ScrollBar1->value())); // as Disp Buffer does before showing

    struct Case {
        int position;
        const char* firstRow;
        const char* lastRow;
        uint32_t firstCell;
    };
    // 0x123 shows 0x120 because the position is rounded down to a multiple of 16; 5000 shows 0x340
    // because the scroll bar clamps any value to its maximum.
    const Case cases[] = {
        {0, " 0000", " 00F0", 0x000},
        {0x123, " 0120", " 0210", 0x120}, // a dragged thumb snaps to a grid row
        {832, " 0340", " 0430", 0x340},
        {5000, " 0340", " 0430", 0x340}, // the bar holds the position inside its range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        disp->ScrollBar1->setValue(c.position);
        EXPECT_EQ(cell(1, 0), c.firstRow);
        EXPECT_EQ(cell(16, 0), c.lastRow);
        for (int r = 1; r <= 16; ++r) {
            for (int col = 1; col <= 16; ++col) {
                // Row r, column col shows the cell at the page start plus 16 per row and 1 per
                // column, e.g. row 2, column 3 of page 0x120 is 0x132.
                const uint32_t address = c.firstCell + 16 * (r - 1) + (col - 1);
                ASSERT_EQ(
                    cell(r, col),
                    QStringLiteral("%1").arg(core::DataBuffer[address], 2, 16, QLatin1Char('0')).toUpper())
                    << r << "," << col;
            }
        }
    }
    // The last cell of the last page is 0x340 + 255 = 0x43F, the last cell of the device.
    EXPECT_EQ(cell(16, 16),
              QStringLiteral("%1").arg(core::DataBuffer[0x43F], 2, 16, QLatin1Char('0')).toUpper());

    // A device change narrows the range and the position stays inside it.
    selectDevice(kAtMega8);
    // ATmega8 has 0x2200 cells, so the new maximum is 0x2100; 832 lies inside it and the bar keeps
    // it.
    disp->ScrollBar1->setMaximum(core::DeviceSize - 256);
    EXPECT_EQ(disp->ScrollBar1->maximum(), 0x2100);
    EXPECT_EQ(disp->ScrollBar1->value(), 832);
}

TEST_F(BufferDialogs, DefaultFillOnBlankBufferKeepsTheFile)
{
    QStringList shown;
    // The hook reads the preset values before pressing OK, so the defaults are filled unchanged.
    runFill([&](TfrmFillBuffer& f) {
        shown = {f.edtStart->text(), f.edtEnd->text(), f.edtData->text()};
        f.btnOK->click();
    });
    // The defaults span the whole AT90S1200 range, 0 to 0x43F, with FF, the value a blank buffer
    // already holds.
    EXPECT_EQ(shown, (QStringList{"0000", "043F", "FF"}));
    EXPECT_TRUE(core::FillDone);
    EXPECT_EQ(core::HexFilePath, kHexFile);
    // The fill changed no cell, so the file path stays and the host is never told of a change.
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(" | ").toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "  Fill Buffer");
    EXPECT_EQ(dialogs.boxes[0].text, "Data Buffer Filled");
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Plain);
}

TEST_F(BufferDialogs, FillThatChangesCellsDetachesTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> before; // cell, value
        const char* start;
        const char* end;
        const char* data;
        std::vector<std::pair<uint16_t, uint16_t>> after;
    };
    // Each case lists cells just outside the filled range, which must keep their old value, along
    // with cells inside it.
    const Case cases[] = {
        {"one cell", {}, "0000", "0000", "00", {{0, 0x00}, {1, 0xFF}, {0x43F, 0xFF}}},
        {"lower-case entry",
         {},
         "3f0",
         "43f",
         "a5",
         {{0x3EF, 0xFF}, {0x3F0, 0xA5}, {0x43F, 0xA5}, {0x440, 0xFF}}},
        // 0x00 + 0x02 and 0x01 + 0x01 have the same sum, yet the buffer no longer matches the file.
        {"same sum", {{0x10, 0x00}, {0x11, 0x02}}, "0010", "0011", "01", {{0x10, 0x01}, {0x11, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a blank buffer and a freshly set file and field, so no case
        // inherits another's changes or log.
        core::DataBuffer.fill(0xFF);
        for (auto [address, value] : c.before)
            core::DataBuffer[address] = value;
        core::HexFilePath = kHexFile;
        host.field = ChecksumText(ComputeBufferChecksum(), 2);
        host.calls.clear();
        dialogs.clear();
        // Kept to show the buffer counts as changed even when a sum-based checksum stays the same.
        const uint32_t sumBefore = ComputeBufferChecksum();

        runFill([&](TfrmFillBuffer& f) { enter(f, c.start, c.end, c.data); });

        for (auto [address, value] : c.after)
            EXPECT_EQ(core::DataBuffer[address], value) << std::hex << address;
        // Any fill that changes a cell drops the file path, since the buffer no longer matches the
        // file.
        EXPECT_TRUE(core::HexFilePath.isEmpty());
        const QString field = ChecksumText(ComputeBufferChecksum(), 1);
        EXPECT_EQ(host.field, field);
        // The folder is taken while the file name is still there, the status bar told after.
        EXPECT_EQ(host.calls,
                  (QStringList{"GetFilePath:" + kHexFile, "field:" + field, "UpdateHexFilename:"}));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "Data Buffer Filled");
        if (std::string(c.what) == "same sum") {
            EXPECT_EQ(ComputeBufferChecksum(), sumBefore);
        }
    }
    // The grid shows the last fill at the current position.
    EXPECT_EQ(cell(2, 1), "01");
    EXPECT_EQ(cell(2, 2), "01");
}

TEST_F(BufferDialogs, RejectedFillChangesNothing)
{
    struct Case {
        const char* start;
        const char* end;
        const char* data;
        const char* message;
        BoxKind kind;
    };
    // Addresses run from 0 to DeviceSize - 1 (0x43F here), so 0x440 is rejected as an end or a
    // start. Empty, blank-containing or signed fields fail as hex input.
    const Case cases[] = {
        {"0010", "000F", "00", "Error End Address less than Start Address", BoxKind::Warning},
        {"0000", "0440", "00", "Error Address Out of Range", BoxKind::Warning}, // end == DeviceSize
        {"0440", "0440", "00", "Error Address Out of Range", BoxKind::Warning},
        {"0000", "0001", "", "Invalid Hex Data Input", BoxKind::Error},
        {"", "0001", "00", "Invalid Hex Data Input", BoxKind::Error},
        {"0 1", "0002", "00", "Invalid Hex Data Input", BoxKind::Error}, // pasted blank
        {"-1", "0002", "00", "Invalid Hex Data Input", BoxKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end + " " + c.data);
        core::DataBuffer.fill(0xFF);
        host.calls.clear();
        dialogs.clear();
        runFill([&](TfrmFillBuffer& f) { enter(f, c.start, c.end, c.data); });
        EXPECT_FALSE(core::FillDone);
        // Every cell of the buffer, not only the device range, must still hold FF.
        EXPECT_EQ(std::count(core::DataBuffer.begin(), core::DataBuffer.end(), uint16_t(0xFF)),
                  std::ptrdiff_t(core::kBufferCells));
        EXPECT_EQ(core::HexFilePath, kHexFile);
        EXPECT_TRUE(host.calls.isEmpty());
        // Only the fill dialog's own warning appears; the display dialog shows no "Data Buffer
        // Filled" after a rejected entry.
        ASSERT_EQ(dialogs.boxes.size(), 1u) << "no further message after the fill dialog's own";
        EXPECT_EQ(dialogs.boxes[0].caption, "FILL BUFFER");
        EXPECT_EQ(dialogs.boxes[0].text, c.message);
        EXPECT_EQ(dialogs.boxes[0].kind, c.kind);
    }
}

TEST_F(BufferDialogs, CancelFillsNothing)
{
    // Valid values are typed before Cancel, so nothing is filled only because Cancel is honoured.
    runFill([](TfrmFillBuffer& f) {
        f.edtEnd->setText("0000");
        f.edtData->setText("00");
        f.btnCancel->click();
    });
    EXPECT_FALSE(core::FillDone);
    EXPECT_EQ(core::DataBuffer[0], 0xFF);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(BufferDialogs, KeyFilterLetsOnlyHexDigitsIn)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Lower-case digits are upper-cased, other characters dropped, and the start field's
    // four-character limit cuts "12345" to "1234".
    const Case cases[] = {
        {"abcd", "ABCD"}, {"0f9e", "0F9E"}, {"1g2h", "12"}, {"f f", "FF"}, {"xyz-+$", ""}, {"12345", "1234"},
    };
    fill->show();
    for (const Case& c : cases) {
        fill->edtStart->clear();
        QTest::keyClicks(fill->edtStart, QString::fromLatin1(c.typed));
        EXPECT_EQ(fill->edtStart->text(), c.shown) << c.typed;
    }
    fill->edtData->clear();
    QTest::keyClicks(fill->edtData, "e");
    // Return and Enter insert nothing and do not close the dialog, so typing continues after them.
    QTest::keyClick(fill->edtData, Qt::Key_Return);
    QTest::keyClick(fill->edtData, Qt::Key_Enter);
    QTest::keyClicks(fill->edtData, "7");
    EXPECT_EQ(fill->edtData->text(), "E7");
    EXPECT_TRUE(fill->isVisible()) << "Enter does not end the dialog";
    QTest::keyClick(fill->edtData, Qt::Key_Backspace);
    EXPECT_EQ(fill->edtData->text(), "E");
    // Pasted text is shown in upper case as well.
    fill->edtEnd->clear();
    // insert() bypasses key events, as a paste does, yet the text is still upper-cased.
    fill->edtEnd->insert("ab1");
    EXPECT_EQ(fill->edtEnd->text(), "AB1");
    fill->hide();
}

// Every showing, the first and the later ones (after the user left the focus in another
// field), puts the keyboard in the start field with its text selected, so typing replaces it.
TEST_F(BufferDialogs, EveryShowingStartsInTheStartFieldWithItsTextSelected)
{
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        QString selected, typed;
        bool startHasFocus = false;
        runFill([&](TfrmFillBuffer& f) {
            // Focus and selection are checked only once the window is active; before that,
            // focusWidget may not yet be the dialog's field.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            startHasFocus = QApplication::focusWidget() == f.edtStart;
            selected = f.edtStart->selectedText();
            // Typing goes to whatever has focus, so "12" in the start field shows both that focus
            // is there and that the selected text is replaced.
            if (QWidget* target = QApplication::focusWidget())
                QTest::keyClicks(target, "12");
            typed = f.edtStart->text();
            f.edtData->setFocus(); // where the next showing must not begin
            f.btnCancel->click();
        });
        EXPECT_TRUE(startHasFocus);
        EXPECT_EQ(selected, "0000");
        EXPECT_EQ(typed, "12");
    }
}

TEST_F(BufferDialogs, TabMovesFromFieldToFieldAndTypesNothing)
{
    // Preset values let the test confirm that Tab moves focus without inserting a character or
    // changing any field.
    fill->preset("0000", "043F", "FF");
    fill->show();
    fill->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fill.get()));
    fill->edtStart->setFocus();
    ASSERT_TRUE(fill->edtStart->hasFocus());

    QTest::keyClick(fill->edtStart, Qt::Key_Tab);
    EXPECT_TRUE(fill->edtEnd->hasFocus());
    QTest::keyClick(fill->edtEnd, Qt::Key_Tab);
    EXPECT_TRUE(fill->edtData->hasFocus());
    QTest::keyClick(fill->edtData, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(fill->edtEnd->hasFocus());
    EXPECT_EQ(fill->edtStart->text(), "0000");
    EXPECT_EQ(fill->edtEnd->text(), "043F");
    EXPECT_EQ(fill->edtData->text(), "FF");
    fill->hide();
}

TEST_F(BufferDialogs, ClearAnsweredNoChangesNothing)
{
    core::DataBuffer[5] = 0x12;
    host.field = ChecksumText(ComputeBufferChecksum(), 2);
    const QString fieldBefore = host.field;
    // The scripted dialogs return queued answers in order; No here answers the clear confirmation.
    dialogs.answers.push_back(BoxAnswer::No);
    disp->cmdClrBuffer->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "  Clear Buffer");
    EXPECT_EQ(dialogs.boxes[0].text, "Clear Data Buffer");
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Question);
    EXPECT_EQ(dialogs.boxes[0].buttons, BoxButtons::YesNo);
    // No is the default, so pressing Enter on the question keeps the buffer.
    EXPECT_EQ(dialogs.boxes[0].defaultAnswer, BoxAnswer::No);
    EXPECT_EQ(core::DataBuffer[5], 0x12);
    EXPECT_EQ(host.field, fieldBefore);
    EXPECT_EQ(core::HexFilePath, kHexFile);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(BufferDialogs, ClearAnsweredYesErasesTheDeviceRange)
{
    selectDevice(kAtMega8);
    // The last page of the ATmega8 range, so the grid shows cells up to 0x21FF, the device's last
    // cell.
    disp->ScrollBar1->setMaximum(core::DeviceSize - 256);
    disp->ScrollBar1->setValue(0x2100);
    // Zeros everywhere, including above the device range, so both the cleared cells and the
    // untouched ones can be told apart.
    core::DataBuffer.fill(0x00);
    disp->UpdateGridDisp(uint16_t(disp->ScrollBar1->value()));
    EXPECT_EQ(cell(16, 16), "00");

    dialogs.answers.push_back(BoxAnswer::Yes);
    disp->cmdClrBuffer->click();

    EXPECT_EQ(core::DataBuffer[0], 0xFF);
    EXPECT_EQ(core::DataBuffer[0x21FF], 0xFF);
    EXPECT_EQ(core::DataBuffer[0x2200], 0x00) << "cells above the device range stay";
    // 0x2200 cells of FF give 0x2200 × 0xFF = 0x21DE00, the value written to the field.
    EXPECT_EQ(host.field, " 21DE00");
    EXPECT_TRUE(core::HexFilePath.isEmpty());
    // As with a changing fill, the folder is taken before the path is cleared, then the field is
    // updated, then the host is told the now-empty file name.
    EXPECT_EQ(host.calls, (QStringList{"GetFilePath:" + kHexFile, "field: 21DE00", "UpdateHexFilename:"}));
    EXPECT_EQ(cell(1, 0), " 2100");
    EXPECT_EQ(cell(16, 16), "FF");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].caption, "  Clear Buffer");
    EXPECT_EQ(dialogs.boxes[1].text, "Data Buffer Cleared");
    EXPECT_EQ(dialogs.boxes[1].kind, BoxKind::Information);
}

TEST_F(BufferDialogs, CloseOnlyHidesAndKeepsThePosition)
{
    disp->ScrollBar1->setValue(0x200);
    // exec() runs the dialog modally; the hook clicks Close once it is shown so exec returns.
    test::whenShown(disp.get(), [this](QWidget*) { disp->cmdClose->click(); });
    disp->exec();
    EXPECT_FALSE(disp->isVisible());
    EXPECT_EQ(disp->ScrollBar1->value(), 0x200);
}
