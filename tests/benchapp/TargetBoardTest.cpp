// The Target Board window and the rig under it: what the user sets reaches the bench, is kept
// in the board's own file, and comes back on the next start.
#include "app/Busy.h"
#include "bench/BenchRig.h"
#include "bench/ChipFactory.h"
#include "bench/ChipHex.h"
#include "bench/app/UnitFormTargetBoard.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "core/UserDialogs.h"
#include "link/PortIo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace varnex::bench
{
namespace
{

class TargetBoardTest : public ::testing::Test
{
  protected:
    void SetUp() override { core::ResetSharedState(); }

    // Lets the window handle events until `done` holds (a shortcut's click lands on a timer).
    // The bound is only there to end a run that would never settle; a loaded machine may take
    // its time, and a settled window returns at once.
    static bool settle(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000)
            QTest::qWait(10);
        return done();
    }

    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath(QStringLiteral("board.ini")); }
};

TEST_F(TargetBoardTest, SettingsReachTheBenchAndComeBackFromTheFile)
{
    BenchRig rig;
    {
        TfrmTargetBoard window(rig, iniPath());
        window.cboChip->setCurrentIndex(static_cast<int>(ChipModel::ATmega8));
        EXPECT_EQ(rig.board().chip().model(), ChipModel::ATmega8);
        window.chkPower->click();
        EXPECT_FALSE(rig.board().powered());
        window.cboCable->setCurrentIndex(2); // 0x3BC
        EXPECT_EQ(rig.benchBus().parallelPort().base(), 0x3BC);
        window.cboPacing->setCurrentIndex(1);
        EXPECT_FALSE(rig.benchBus().clock().paced());
        window.cboFault->setCurrentIndex(5); // flip-bit
        window.edtFaultArgs->setText(QStringLiteral("3:1"));
        window.cmdApplyFault->click();
        ASSERT_EQ(window.lstFaults->count(), 1);
        EXPECT_EQ(window.lstFaults->item(0)->text(), QStringLiteral("flip-bit:3:1"));
    }
    const BoardSetup loaded = LoadBoardSetup(iniPath());
    ASSERT_TRUE(loaded.chip.has_value());
    EXPECT_EQ(*loaded.chip, ChipModel::ATmega8);
    EXPECT_FALSE(loaded.powered);
    EXPECT_EQ(loaded.cableBase, 0x3BC);
    EXPECT_FALSE(loaded.paced);
    EXPECT_EQ(loaded.faults, QStringList{QStringLiteral("flip-bit:3:1")});

    BenchRig next;
    EXPECT_TRUE(next.apply(loaded).isEmpty());
    EXPECT_EQ(next.board().chip().model(), ChipModel::ATmega8);
    EXPECT_FALSE(next.board().powered());
    EXPECT_EQ(next.setup().faults, loaded.faults);
}

TEST_F(TargetBoardTest, AnUnknownFaultIsRefusedAndNothingChanges)
{
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    window.cboFault->setCurrentIndex(2); // pulled after N
    window.edtFaultArgs->setText(QStringLiteral("lots"));
    window.cmdApplyFault->click();
    EXPECT_EQ(window.lstFaults->count(), 0);
    EXPECT_TRUE(rig.setup().faults.isEmpty());
}

TEST_F(TargetBoardTest, ClearingFaultsKeepsWhatTheChipHolds)
{
    BenchRig rig;
    BoardSetup setup;
    setup.chip = ChipModel::AT90S2313;
    setup.faults = {QStringLiteral("miso-stuck-0"), QStringLiteral("no-clock")};
    ASSERT_TRUE(rig.apply(setup).isEmpty());
    rig.board().chip().programMemory()[0x10] = 0x42;
    rig.board().chip().eeprom()[3] = 0x17;
    rig.clearFaults();
    EXPECT_TRUE(rig.setup().faults.isEmpty());
    EXPECT_EQ(rig.board().chip().model(), ChipModel::AT90S2313);
    EXPECT_EQ(rig.board().chip().programMemory()[0x10], 0x42);
    EXPECT_EQ(rig.board().chip().eeprom()[3], 0x17);
    EXPECT_TRUE(rig.board().miso(0)); // no longer stuck at 0 (nothing drives it: floats high)
}

TEST_F(TargetBoardTest, ChipViewShowsMemoriesAndCountersFollowTheBus)
{
    BenchRig rig;
    BoardSetup setup;
    setup.chip = ChipModel::ATtiny26;
    setup.paced = false;
    rig.apply(setup);
    rig.board().chip().programMemory()[0] = 0xAB;
    TfrmTargetBoard window(rig, iniPath());
    window.cboChip->setCurrentIndex(static_cast<int>(ChipModel::ATtiny26)); // same chip: no change
    const QString view = window.txtChip->toPlainText();
    EXPECT_TRUE(view.contains(QStringLiteral("ATtiny26"))) << view.left(200).toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("Signature   1E 91 09")));
    EXPECT_TRUE(view.contains(QStringLiteral("0000  AB FF")));
    EXPECT_TRUE(view.contains(QStringLiteral("EEPROM")));

    link::InstallPortBus(&rig.bus());
    const uint64_t before = rig.portAccesses();
    link::PortRead(0x379);
    link::PortWrite(0x378, 0x08);
    link::InstallPortBus(nullptr);
    EXPECT_EQ(rig.portAccesses(), before + 2);
}

TEST_F(TargetBoardTest, ChipHexRoundTripInTheBufferLayout)
{
    auto chip = MakeChip(ChipModel::AT89S8252);
    for (std::size_t i = 0; i < chip->programMemory().size(); i += 97)
        chip->programMemory()[i] = static_cast<uint8_t>(i);
    chip->eeprom()[0] = 0x11;
    chip->eeprom()[0x7FF] = 0x22;
    const QString path = dir.filePath(QStringLiteral("chip.hex"));
    QString error;
    ASSERT_TRUE(SaveChipHex(*chip, path, error)) << error.toStdString();
    auto copy = MakeChip(ChipModel::AT89S8252);
    ASSERT_TRUE(LoadChipHex(*copy, path, error)) << error.toStdString();
    EXPECT_EQ(copy->programMemory(), chip->programMemory());
    EXPECT_EQ(copy->eeprom(), chip->eeprom());

    // An address past the chip's memories is refused, not dropped.
    auto small = MakeChip(ChipModel::AT90S1200);
    EXPECT_FALSE(LoadChipHex(*small, path, error));
    EXPECT_TRUE(error.contains(QStringLiteral("not in the chip")));
}

// Each Alt key of the window reaches one control: a key two controls share only moves the
// focus between them, and the user's Alt+P would never switch the power.
TEST_F(TargetBoardTest, EachAccessKeyReachesItsOwnControl)
{
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.cboFault->setCurrentIndex(1); // power off: no arguments

    struct Case {
        Qt::Key key;
        const char* what;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {Qt::Key_C, "chip list focused", [&] { return window.cboChip->hasFocus(); }},
        {Qt::Key_A, "cable list focused", [&] { return window.cboCable->hasFocus(); }},
        {Qt::Key_I, "pacing list focused", [&] { return window.cboPacing->hasFocus(); }},
        {Qt::Key_P, "power switched off",
         [&] { return !rig.board().powered() && !window.chkPower->isChecked(); }},
        {Qt::Key_Y, "fault applied", [&] { return window.lstFaults->count() == 1; }},
        {Qt::Key_L, "faults cleared",
         [&] { return window.lstFaults->count() == 0 && rig.setup().faults.isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(&window, c.key, Qt::AltModifier);
        EXPECT_TRUE(settle(c.done));
    }
}

TEST_F(TargetBoardTest, EnterInTheArgumentsFieldAppliesTheFault)
{
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    window.cboFault->setCurrentIndex(5); // flip-bit K:B
    QTest::keyClicks(window.edtFaultArgs, QStringLiteral("3:0"));
    QTest::keyClick(window.edtFaultArgs, Qt::Key_Return);
    ASSERT_EQ(window.lstFaults->count(), 1);
    EXPECT_EQ(window.lstFaults->item(0)->text(), QStringLiteral("flip-bit:3:0"));
    EXPECT_EQ(rig.setup().faults, QStringList{QStringLiteral("flip-bit:3:0")});
}

// After a long session the counters run to many digits; the window must keep its size (it
// sits at the right edge of the screen, and growing pushed Apply and the trace button off it).
TEST_F(TargetBoardTest, GrowingCountersKeepTheWindowItsSize)
{
    BenchRig rig;
    BoardSetup setup;
    setup.paced = false;
    rig.apply(setup);
    TfrmTargetBoard window(rig, iniPath());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();

    rig.benchBus().clock().advance(100'000ull * 1'000'000'000ull); // a day and more of bench time
    link::InstallPortBus(&rig.bus());
    for (int i = 0; i < 2'000'000; ++i)
        link::PortRead(0x379);
    link::InstallPortBus(nullptr);
    window.refresh();
    QTest::qWait(50);

    const QString counters = window.lblCounters->text();
    EXPECT_TRUE(counters.contains(QStringLiteral("1000"))) << counters.toStdString();
    EXPECT_EQ(window.size(), before);
    EXPECT_GE(window.lblCounters->contentsRect().width(),
              [&] {
                  int widest = 0;
                  for (const QString& line : counters.split(QLatin1Char('\n')))
                      widest = std::max(widest, window.lblCounters->fontMetrics().horizontalAdvance(line));
                  return widest;
              }())
        << "the counters are cut off: " << counters.toStdString();
}

} // namespace
} // namespace varnex::bench

namespace varnex::bench
{
namespace
{

// The board answers while an operation runs (the program's windows take no input then): a
// click on the board switches the power off; the same click on another window is swallowed.
// A click on a check box's indicator (its middle may lie past the caption, where a click
// does nothing).
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

TEST_F(TargetBoardTest, TheBoardTakesInputWhileAnOperationRuns)
{
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    window.show();
    QWidget other;
    QCheckBox* otherBox = new QCheckBox(QStringLiteral("Other"), &other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    {
        app::BusyScope busy;
        clickBox(window.chkPower);
        clickBox(otherBox);
        EXPECT_FALSE(rig.board().powered()) << "the board's click was swallowed";
        EXPECT_FALSE(otherBox->isChecked()) << "a program window took input while busy";
    }
    clickBox(otherBox);
    EXPECT_TRUE(otherBox->isChecked()) << "input stays blocked after the operation";
}

// A fault with wrong arguments says what they must be; changing the fault type empties the
// argument field so that its hint shows.
TEST_F(TargetBoardTest, FaultArgumentsAreExplainedAndClearedWithTheType)
{
    core::ScriptedDialogs dialogs;
    core::InstallDialogs(&dialogs);
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    const struct {
        const char* fault;
        const char* args;
        const char* says;
    } cases[] = {
        {"flip-bit", "9", "flip-bit needs K:B, K from 1, B from 0 to 7"},
        {"pulled-after", "lots", "pulled-after needs N, a number of instructions from 0"},
        {"wrong-chip", "AT90S9999", "wrong-chip needs NAME, a chip such as AT90S2313"},
    };
    for (const auto& c : cases) {
        int index = 0;
        while (std::string(kFaultSpellings[index].name) != c.fault)
            ++index;
        window.cboFault->setCurrentIndex(index);
        window.edtFaultArgs->setText(QString::fromLatin1(c.args));
        window.cmdApplyFault->click();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.fault;
        EXPECT_EQ(dialogs.boxes.front().text, QString::fromLatin1(c.says));
        dialogs.boxes.clear();
        EXPECT_EQ(window.lstFaults->count(), 0);
    }
    window.cboFault->setCurrentIndex(5); // flip-bit
    window.edtFaultArgs->setText(QStringLiteral("3:1"));
    window.cboFault->setCurrentIndex(2); // pulled after N
    EXPECT_TRUE(window.edtFaultArgs->text().isEmpty());
    EXPECT_EQ(window.edtFaultArgs->placeholderText(), QStringLiteral("N"));
    core::InstallDialogs(nullptr);
}

// A one-shot fault that has fired leaves the list (and the saved setup); a second wrong chip
// replaces the first.
TEST_F(TargetBoardTest, FiredFaultsLeaveTheListAndWrongChipsReplaceEachOther)
{
    BenchRig rig;
    TfrmTargetBoard window(rig, iniPath());
    auto apply = [&](int index, const QString& args) {
        window.cboFault->setCurrentIndex(index);
        window.edtFaultArgs->setText(args);
        window.cmdApplyFault->click();
    };
    apply(6, QStringLiteral("ATmega8"));
    apply(6, QStringLiteral("ATtiny26"));
    ASSERT_EQ(window.lstFaults->count(), 1);
    EXPECT_EQ(window.lstFaults->item(0)->text(), QStringLiteral("wrong-chip:ATtiny26"));
    EXPECT_EQ(rig.board().chip().model(), ChipModel::ATtiny26);

    apply(2, QStringLiteral("0")); // pulled at once
    EXPECT_FALSE(rig.board().chipInSocket());
    window.refresh();
    ASSERT_EQ(window.lstFaults->count(), 1);
    EXPECT_EQ(window.lstFaults->item(0)->text(), QStringLiteral("wrong-chip:ATtiny26"));
    EXPECT_EQ(LoadBoardSetup(iniPath()).faults, QStringList{QStringLiteral("wrong-chip:ATtiny26")});
    EXPECT_TRUE(window.lblCounters->text().contains(QStringLiteral("Port time")));
}

} // namespace
} // namespace varnex::bench
