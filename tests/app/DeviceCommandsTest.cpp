// Read, Write, Verify, Signature and Write LBs against a chip on the bench: the box each one
// ends with, one row per outcome, and what the window shows around it.

#include "AppFixture.h"

#include "bench/BoardFault.h"
#include "bench/TargetBoard.h"
#include "core/UserDialogs.h"

#include <QApplication>
#include <QEvent>

using namespace varnex;
using namespace varnex::core;

namespace
{

// Adds a simulated target board to the fixture; each test plugs it into the bench bus before the
// program starts, and TearDown unplugs it.
class DeviceCommandsTest : public apptest::AppFixture
{
  protected:
    // A board with `model` in the socket (or, with `fault`, whatever that fault leaves), the
    // program started and the device picked in the list.
    void startWith(bench::ChipModel model, int type, const char* fault = nullptr)
    {
        board = std::make_unique<bench::TargetBoard>(model);
        // `fault` must be a name ParseFault accepts, because its result is dereferenced directly.
        if (fault)
            board->applyFault(*bench::ParseFault(fault));
        // The board is on the bus before start(), so the windows come up with the chip already in
        // the socket.
        bus->plug(*board);
        start();
        pickDevice(type);
        // Boxes shown by start-up or by picking the device are dropped, so onlyBox() sees only the
        // box of the command under test.
        dialogs.boxes.clear();
    }

    void TearDown() override
    {
        AppFixture::TearDown();
        // The check matters when SetUp stops at its failed directory assertion, which happens
        // before the bus is made and leaves the bus null.
        if (bus)
            bus->unplug();
    }

    // After every command the window is back to normal.
    void expectWindowRestored(const QString& status)
    {
        // `status` is the status text from before the command, for example the program title or "
        // Hex File :  PROG.HEX" once a file is loaded.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(control<QProgressBar>("pgsBar")->isHidden());
        EXPECT_EQ(statusText(), status);
    }

    // It is unplugged in TearDown before the test object, and the board with it, is destroyed.
    std::unique_ptr<bench::TargetBoard> board;
};

// One command on one chip and the single box it must end with; the table's rows all run in order
// inside one test.
struct BoxRow {
    // Passed to SCOPED_TRACE, so a failed check names its row.
    const char* what;
    bench::ChipModel model;
    // The index picked in cboType through pickDevice.
    int type;
    // A fault name for ParseFault, or nullptr for a sound board.
    const char* fault;
    uint16_t lockBits; // LockBitSelection before the command
    // The object name of the command's push button, as passed to click().
    const char* button;
    // Every caption begins with two spaces.
    const char* caption;
    // The lines of a box are separated by a lone carriage return.
    const char* text;
    // The same text can carry either icon, as the write-failed and verify-failed rows show.
    BoxKind kind;
};

// In lockBits, bit 0 is Lock Bit-1, bit 1 is Lock Bit-2 and bit 2 is Lock Bit-3. Types 9 and 10
// also program fuses, so they report "Lock & Fuse" even when no lock bit is selected.
const BoxRow kBoxRows[] = {
    {"read failed", bench::ChipModel::AT89S51, 0, "empty", 0, "cmdRead", "  Read",
     "No response from uC . . .", BoxKind::Information},
    {"read", bench::ChipModel::AT90S2313, 5, nullptr, 0, "cmdRead", "  Read", "Data Reading Complete",
     BoxKind::Information},
    {"write, no lock bit", bench::ChipModel::AT89S51, 0, nullptr, 0, "cmdWrite", "  Write",
     "Programming/Verify OK", BoxKind::Information},
    {"write, lock bits", bench::ChipModel::AT89S51, 0, nullptr, 1, "cmdWrite", "  Write",
     "Programming/Verify OK\rLock Bits Programmed", BoxKind::Information},
    {"write, fuse device", bench::ChipModel::ATtiny26, 10, nullptr, 0, "cmdWrite", "  Write",
     "Programming/Verify OK\rLock & Fuse Bits Programmed", BoxKind::Information},
    {"write, fuse device with a lock bit", bench::ChipModel::ATmega8, 9, nullptr, 1, "cmdWrite", "  Write",
     "Programming/Verify OK\rLock & Fuse Bits Programmed", BoxKind::Information},
    {"write failed", bench::ChipModel::AT90S2313, 5, "power-off", 0, "cmdWrite", "  Write",
     "No response from uC . . .", BoxKind::Error},
    {"verify", bench::ChipModel::AT90S2313, 5, nullptr, 0, "cmdVerify", "  Verify", "Verify OK",
     BoxKind::Information},
    // MISO held low: the enable's byte 4 reads 00 instead of 69.
    {"verify failed", bench::ChipModel::AT89S52, 1, "miso-stuck-0", 0, "cmdVerify", "  Verify",
     "No response from uC . . .", BoxKind::Information},
    {"signature", bench::ChipModel::ATmega8, 9, nullptr, 0, "cmdSignature", "  Signature",
     "Signature Bytes Info\rFor  ATmega8\r\rByte-1         1E\rByte-2         93\rByte-3         07\r\r",
     BoxKind::Information},
    {"signature not readable", bench::ChipModel::AT89S53, 2, nullptr, 0, "cmdSignature", "  Signature",
     "Signature Data not available in ISP mode", BoxKind::Information},
    {"write LBs, nothing selected", bench::ChipModel::AT89S52, 1, nullptr, 0, "cmdLockBits", "  Lock Bits",
     "No Lock Bit is Selected", BoxKind::Information},
    {"write LBs, fuse device", bench::ChipModel::ATmega8, 9, nullptr, 0, "cmdLockBits", "  Lock Bits",
     "Lock & Fuse Bits are Programmed", BoxKind::Information},
    {"write LBs, fuse device with a lock bit", bench::ChipModel::ATtiny26, 10, nullptr, 2, "cmdLockBits",
     "  Lock Bits", "Lock & Fuse Bits are Programmed", BoxKind::Information},
    {"write LBs", bench::ChipModel::AT89S51, 0, nullptr, 2, "cmdLockBits", "  Lock Bits",
     "Lock Bits are Programmed", BoxKind::Information},
    {"write LBs failed", bench::ChipModel::AT89S51, 0, "empty", 1, "cmdLockBits", "  Lock Bits",
     "No response from uC . . .", BoxKind::Information},
};

// Each row starts from scratch: shared state is reset and the old windows are destroyed before
// startWith builds new ones. The board is unplugged at the end, so the next row can plug in its
// own.
TEST_F(DeviceCommandsTest, EachCommandEndsWithItsBox)
{
    for (const BoxRow& row : kBoxRows) {
        SCOPED_TRACE(row.what);
        ResetSharedState();
        windows.reset();
        startWith(row.model, row.type, row.fault);
        // This is set after start-up, which may load a selection from the settings. UpdateLbDisp
        // then makes the check boxes follow it.
        LockBitSelection = row.lockBits;
        main().UpdateLbDisp();
        // A stale message that must not leak into the box, because each row's text is compared
        // exactly.
        StatusMessage = "left from before";
        click(row.button);
        // onlyBox also fails the row when the command showed no box or more than one.
        const ShownBox shown = onlyBox();
        EXPECT_EQ(shown.caption, row.caption);
        EXPECT_EQ(shown.text, QString::fromLatin1(row.text));
        EXPECT_EQ(shown.kind, row.kind);
        EXPECT_EQ(shown.buttons, BoxButtons::Ok);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(control<QProgressBar>("pgsBar")->isHidden());
        // Every device command leaves the target released.
        EXPECT_EQ(PortLatch, 0x08);
        bus->unplug();
    }
}

// On the AT90S2313, cells 0x000 to 0x7FF are program memory and cells from 0x800 are EEPROM, so
// cell 0x87F lands at EEPROM address 0x7F. Cell 0x123 holds (0x123 * 7 + 3) & 0xFF = 2040 & 0xFF =
// 0xF8.
TEST_F(DeviceCommandsTest, WriteThenReadBackGivesTheSameBufferAndTheChipHoldsIt)
{
    startWith(bench::ChipModel::AT90S2313, 5);
    for (int cell : {0x000, 0x001, 0x123, 0x7FF, 0x800, 0x87F})
        DataBuffer[cell] = static_cast<uint16_t>((cell * 7 + 3) & 0xFF);
    // The copy is taken before the write, so the read-back is compared with what was sent even
    // after the buffer is overwritten.
    const auto written = DataBuffer;
    click("cmdWrite");
    EXPECT_EQ(onlyBox().text, "Programming/Verify OK");
    EXPECT_EQ(board->chip().programMemory()[0x123], (0x123 * 7 + 3) & 0xFF);
    EXPECT_EQ(board->chip().eeprom()[0x7F], (0x87F * 7 + 3) & 0xFF);

    // The buffer is filled first so that any cell the read skips keeps 0xFF and shows up against
    // `written`.
    DataBuffer.fill(0xFF);
    click("cmdRead");
    EXPECT_EQ(onlyBox().text, "Data Reading Complete");
    for (int cell = 0; cell < 0x880; ++cell)
        ASSERT_EQ(DataBuffer[cell], written[cell]) << cell;
    uint32_t sum = 0;
    for (int cell = 0; cell < 0x880; ++cell)
        sum += written[cell];
    // The checksum adds up all 0x880 cells and shows six upper-case hex digits after two spaces; a
    // sum of 0x1A2B reads "  001A2B".
    EXPECT_EQ(fieldText("edtCSdata"), QString("  %1").arg(sum, 6, 16, QChar('0')).toUpper());

    click("cmdVerify");
    EXPECT_EQ(onlyBox().text, "Verify OK");
}

// A read replaces the buffer, so the file no longer describes it. The path is cleared while the
// folder is kept, and Reload then finds no file and shows nothing.
TEST_F(DeviceCommandsTest, ReadDropsTheHexFileAndReloadThenDoesNothing)
{
    startWith(bench::ChipModel::AT89S51, 0);
    // One Intel HEX record puts four data bytes at address 0x0010, and the end-of-file record
    // follows it.
    writeFile("Prog.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    dialogs.fileNames.push_back(path("Prog.hex"));
    click("cmdOpenFile");
    EXPECT_EQ(statusText(), " Hex File :  PROG.HEX");
    // The chip now differs from the file at 0x10, so the buffer shows which of the two the read
    // took.
    board->chip().programMemory()[0x10] = 0x5A;
    click("cmdRead");
    EXPECT_EQ(onlyBox().text, "Data Reading Complete");
    expectWindowRestored("  Varnex - 3v0");
    EXPECT_TRUE(HexFilePath.isEmpty());
    // The folder is kept with a trailing slash.
    EXPECT_EQ(HexFileDir, dir.path() + "/");
    EXPECT_EQ(DataBuffer[0x10], 0x5A);
    click("cmdReloadFile");
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(DataBuffer[0x10], 0x5A);
}

TEST_F(DeviceCommandsTest, WriteAndVerifyKeepTheFileAndRestoreTheStatusText)
{
    startWith(bench::ChipModel::AT89S51, 0);
    writeFile("Prog.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    dialogs.fileNames.push_back(path("Prog.hex"));
    click("cmdOpenFile");
    // Taken before the commands, to show that Write and Verify leave the buffer's checksum alone.
    const QString checksum = fieldText("edtCSdata");
    click("cmdWrite");
    EXPECT_EQ(onlyBox().text, "Programming/Verify OK");
    expectWindowRestored(" Hex File :  PROG.HEX");
    click("cmdVerify");
    EXPECT_EQ(onlyBox().text, "Verify OK");
    expectWindowRestored(" Hex File :  PROG.HEX");
    EXPECT_EQ(HexFilePath, path("Prog.hex"));
    EXPECT_EQ(fieldText("edtCSdata"), checksum);
}

TEST_F(DeviceCommandsTest, FailedWriteAndFailedVerifyDifferInIconOnly)
{
    // The faulty board makes both commands fail at the chip's first answer.
    startWith(bench::ChipModel::AT89S52, 1, "empty");
    click("cmdWrite");
    const ShownBox write = onlyBox();
    click("cmdVerify");
    const ShownBox verify = onlyBox();
    EXPECT_EQ(write.text, verify.text);
    EXPECT_EQ(write.kind, BoxKind::Error);
    EXPECT_EQ(verify.kind, BoxKind::Information);
}

// Whether Write and Write LBs report lock bits as programmed must match what the chip got.
// The third box greyed with a tick kept from an AT89S device, and a bit no box shows (a
// settings file may hold any number), are not sent by the AVR and AT89S lock procedures.
struct LockClaimRow {
    const char* what;
    bench::ChipModel model;
    int type;
    uint16_t lockBits; // LockBitSelection before the command
    const char* button;
    const char* text;
    bool lockSent; // a lock-bit instruction reached the chip (whether it took is the chip's affair)
};

// Value 8 is bit 3, which no check box shows. On the AVR rows, value 4 (the greyed third box) is
// dropped, while 5 still sends Lock Bit-1 and so reports lock bits.
const LockClaimRow kLockClaimRows[] = {
    {"write, Lock Bit-3 on an 89S52", bench::ChipModel::AT89S52, 1, 4, "cmdWrite",
     "Programming/Verify OK\rLock Bits Programmed", true},
    {"write, greyed third box on a 2313", bench::ChipModel::AT90S2313, 5, 4, "cmdWrite",
     "Programming/Verify OK", false},
    {"write, Lock Bit-1 and greyed third box on a 2313", bench::ChipModel::AT90S2313, 5, 5, "cmdWrite",
     "Programming/Verify OK\rLock Bits Programmed", true},
    {"write, bit 3 from the settings on an 89S51", bench::ChipModel::AT89S51, 0, 8, "cmdWrite",
     "Programming/Verify OK", false},
    {"write LBs, Lock Bit-2 on a 2313", bench::ChipModel::AT90S2313, 5, 2, "cmdLockBits",
     "Lock Bits are Programmed", true},
    {"write LBs, greyed third box on a 2313", bench::ChipModel::AT90S2313, 5, 4, "cmdLockBits",
     "No Lock Bit is Selected", false},
    {"write LBs, greyed third box on an 8515", bench::ChipModel::AT90S8515, 7, 4, "cmdLockBits",
     "No Lock Bit is Selected", false},
    {"write LBs, bit 3 from the settings on an 89S52", bench::ChipModel::AT89S52, 1, 8, "cmdLockBits",
     "No Lock Bit is Selected", false},
};

TEST_F(DeviceCommandsTest, LockBitsAreReportedOnlyWhenTheyReachTheChip)
{
    for (const LockClaimRow& row : kLockClaimRows) {
        SCOPED_TRACE(row.what);
        ResetSharedState();
        windows.reset();
        startWith(row.model, row.type);
        LockBitSelection = row.lockBits;
        main().UpdateLbDisp();
        // The counts are cleared after start-up, so only instructions sent by the command are
        // counted.
        board->chip().clearCounts();
        click(row.button);
        const ShownBox shown = onlyBox();
        EXPECT_EQ(shown.text, row.text);
        EXPECT_EQ(shown.kind, BoxKind::Information);
        EXPECT_EQ(board->chip().count(bench::InstructionKind::WriteLock) > 0, row.lockSent);
        bus->unplug();
    }
}

// The rows cover no box ticked, only the greyed third box, and only bit 3 from the settings.
TEST_F(DeviceCommandsTest, WriteLbsWithNothingSelectedNeverTouchesTheCable)
{
    struct Row {
        bench::ChipModel model;
        int type;
        uint16_t lockBits;
    } rows[] = {{bench::ChipModel::AT89S52, 1, 0},
                {bench::ChipModel::AT90S2313, 5, 4},
                {bench::ChipModel::AT90S1200, 4, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ResetSharedState();
        windows.reset();
        startWith(row.model, row.type);
        LockBitSelection = row.lockBits;
        main().UpdateLbDisp();
        // The bench clock staying at `before` shows the command spent no bench time.
        const uint64_t before = bus->clock().nowNs();
        click("cmdLockBits");
        EXPECT_EQ(onlyBox().text, "No Lock Bit is Selected");
        EXPECT_EQ(bus->clock().nowNs(), before);
        // 0xFF means no lock bit is programmed, because a programmed bit reads 0 (0xFC has Lock
        // Bit-1 and Lock Bit-2 set).
        EXPECT_EQ(board->chip().lockBits(), 0xFF);
        bus->unplug();
    }
}

TEST_F(DeviceCommandsTest, WriteLbsOnAFuseDeviceProgramsTheFusesWithoutALockBit)
{
    startWith(bench::ChipModel::ATmega8, 9);
    board->chip().clearCounts();
    click("cmdLockBits");
    EXPECT_EQ(onlyBox().text, "Lock & Fuse Bits are Programmed");
    // No lock bit is selected here, yet the fuses must still be written.
    EXPECT_GT(board->chip().count(bench::InstructionKind::WriteFuse), 0u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DeviceCommandsTest, SignatureShowsTheLockStateOfAn89S51)
{
    startWith(bench::ChipModel::AT89S51, 0);
    // Lock Bit-1 and Lock Bit-2 programmed in the chip.
    board->chip().setLockBits(0xFC);
    click("cmdSignature");
    const ShownBox shown = onlyBox();
    EXPECT_EQ(shown.caption, "  Signature");
    EXPECT_EQ(shown.text, "Signature Bytes & Lock Bits Info\rFor  AT89S51\r\r"
                          "Byte-1         1E\rByte-2         51\rByte-3         06\r\r"
                          "Lock Bit-1    ON\rLock Bit-2    ON\rLock Bit-3    OFF");
    EXPECT_EQ(fieldText("edtSig"), " 1E 51 06");
    // The boxes show the chip's lock state: Lock Bit-1 and Lock Bit-2 ticked, Lock Bit-3 not.
    EXPECT_TRUE(control<QCheckBox>("chkLB1")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("chkLB2")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkLB3")->isChecked());
    // The selection follows the chip: bits 0 and 1 give 0x03.
    EXPECT_EQ(LockBitSelection, 0x03);
}

// Records the progress bar's position each time it appears.
class ShowRecorder : public QObject
{
  public:
    // Returning false lets the Show event go on to the bar.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed only on pgsBar.
        if (event->type() == QEvent::Show)
            positions.push_back(static_cast<QProgressBar*>(watched)->value());
        return false;
    }
    std::vector<int> positions;
};

// Verify must not reset the bar before showing it, while Read and Write start from 0.
TEST_F(DeviceCommandsTest, VerifyShowsTheProgressBarWhereTheReadLeftIt)
{
    startWith(bench::ChipModel::AT89S51, 0);
    // A child widget gets Show events only while its window is visible, so the main window is
    // shown for the recorder to see anything.
    main().show();
    ShowRecorder recorder;
    auto* bar = control<QProgressBar>("pgsBar");
    bar->installEventFilter(&recorder);
    click("cmdRead");
    const int afterRead = bar->value();
    EXPECT_GT(afterRead, 0);
    bus->unplug(); // the verify then fails at once, before moving the bar
    click("cmdVerify");
    click("cmdWrite");
    bar->removeEventFilter(&recorder);
    // One Show event per command: Read, Verify and Write.
    ASSERT_EQ(recorder.positions.size(), 3u);
    EXPECT_EQ(recorder.positions[0], 0);         // Read starts at 0
    EXPECT_EQ(recorder.positions[1], afterRead); // Verify keeps the position
    EXPECT_EQ(recorder.positions[2], 0);         // Write starts at 0
    // The window is hidden again so later tests start with it closed.
    main().hide();
}

} // namespace
