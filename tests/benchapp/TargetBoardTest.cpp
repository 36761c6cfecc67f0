// The Target Board window and the rig under it: what the user sets reaches the bench, is kept
// in the board's own file, and comes back on the next start.
#include "bench/ChipFactory.h"
#include "bench/app/BenchRig.h"
#include "bench/app/ChipHex.h"
#include "bench/app/UnitFormTargetBoard.h"
#include "link/PortIo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnex::bench
{
namespace
{

class TargetBoardTest : public ::testing::Test
{
  protected:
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

} // namespace
} // namespace varnex::bench
