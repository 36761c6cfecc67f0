// The main window as the user first sees it, its controls against the layout table, the
// lock-bit boxes per device and what a device change keeps and resets.

#include "AppFixture.h"

#include "buffer/UnitFormDispBuf.h"
#include "core/UserDialogs.h"
#include "fuses/UnitFormConfigBits.h"
#include "support/WhenWindowUp.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTimer>

using namespace varnex;
using namespace varnex::core;

namespace
{

class MainWindowTest : public apptest::AppFixture
{
};

TEST_F(MainWindowTest, FreshStartWithoutSettingsFile)
{
    app::TfrmMain& w = start();
    EXPECT_EQ(control<QComboBox>("cboType")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>("cboType")->currentText(), "   AT89S51");
    for (const char* box : {"chkLB1", "chkLB2", "chkLB3"}) {
        EXPECT_FALSE(control<QCheckBox>(box)->isChecked()) << box;
    }
    EXPECT_FALSE(control<QPushButton>("cmdConfigBits")->isEnabled());
    EXPECT_EQ(fieldText("edtCSdata"), "  0FF000");
    EXPECT_EQ(statusText(), "  Varnex - 3v0");
    EXPECT_EQ(fieldText("edtSig"), " 00 00 00");
    EXPECT_EQ(fieldText("edtCalib"), "00 00 00 00");
    EXPECT_EQ(control<QLineEdit>("edtCalib")->toolTip(), "Osc calibration bytes\nat address 0 to 3");
    EXPECT_TRUE(control<QProgressBar>("pgsBar")->isHidden());
    EXPECT_EQ(control<QProgressBar>("pgsBar")->maximum(), 0x1000);
    EXPECT_EQ(w.windowTitle(), "  Varnex");
    EXPECT_EQ(QCoreApplication::applicationName(), "Varnex");
    EXPECT_EQ(w.minimumSize(), QSize(385, 343));
    EXPECT_EQ(w.maximumSize(), QSize(385, 343));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The bench's cable is found at 0x378: start-up shows nothing and leaves the target released.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(LptBasePort, 0x378);
    EXPECT_EQ(PortLatch, 0x08);
    // The six windows exist; only the main window is meant to be shown.
    EXPECT_TRUE(windows->frmAbout && windows->frmSplash && windows->frmConfigBits && windows->frmDispBuf &&
                windows->frmFillBuffer);
    EXPECT_FALSE(windows->frmAbout->isVisible());
}

struct ControlRow {
    const char* name;
    const char* kind;
    const char* caption; // nullptr: not checked (the status text has its own tests)
    const char* hint;
    QRect geometry; // within its parent: the group box for the lock boxes
    bool enabled;
    const char* fontFamily;
    int fontPixels;
};

QString captionOf(QWidget* widget)
{
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(widget))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(widget))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(widget))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(widget))
        return c->currentText();
    return QString();
}

TEST_F(MainWindowTest, EveryControlAsTheLayoutTableSays)
{
    start();
    const ControlRow rows[] = {
        {"cmdRead", "QPushButton", "&Read", "Read uController", {24, 24, 81, 25}, true, "Arial", 12},
        {"cmdWrite", "QPushButton", "&Write", "Program uController", {24, 64, 81, 25}, true, "Arial", 12},
        {"cmdOpenFile", "QPushButton", "&Open File", "Open Hex File", {24, 104, 81, 25}, true, "Arial", 12},
        {"cmdSaveFile",
         "QPushButton",
         "S&ave File",
         "Save Buffer to Hex File",
         {24, 144, 81, 25},
         true,
         "Arial",
         12},
        {"cmdDispBuffer",
         "QPushButton",
         "Disp &Buffer",
         "Display Buffer Contents",
         {24, 184, 81, 25},
         true,
         "Arial",
         12},
        {"cmdVerify",
         "QPushButton",
         "&Verify",
         "Compare uController with Buffer",
         {128, 24, 81, 25},
         true,
         "Arial",
         12},
        {"cmdLockBits",
         "QPushButton",
         "Write &LBs",
         "Program Lock & Fuse Bits",
         {128, 64, 81, 25},
         true,
         "Arial",
         12},
        {"cmdSignature",
         "QPushButton",
         "&Signature",
         "Read ID & Fuse Data",
         {128, 104, 81, 25},
         true,
         "Arial",
         12},
        {"cmdReloadFile",
         "QPushButton",
         "Reloa&d File",
         "Reload Current Hex File",
         {128, 144, 81, 25},
         true,
         "Arial",
         12},
        {"cmdAbout", "QPushButton", "Abo&ut", "About Varnex", {128, 184, 81, 25}, true, "Arial", 12},
        {"cboType", "QComboBox", "   AT89S51", "Select uController", {239, 25, 129, 23}, true, "Arial", 12},
        {"fraProgBits", "QGroupBox", " Lock Bits ", "", {246, 66, 117, 117}, true, "Arial", 12},
        {"chkLB1", "QCheckBox", " Lock Bit-1", "", {16, 28, 81, 17}, true, "Arial", 12},
        {"chkLB2", "QCheckBox", " Lock Bit-2", "", {16, 57, 81, 17}, true, "Arial", 12},
        {"chkLB3", "QCheckBox", " Lock Bit-3", "", {16, 86, 81, 17}, true, "Arial", 12},
        {"cmdConfigBits",
         "QPushButton",
         "&Config Bits",
         "Set Configuration Bits",
         {270, 200, 72, 25},
         false,
         "Arial",
         12},
        {"Label1", "QLabel", "Buffer CheckSum", "", {25, 228, 85, 14}, true, "Arial", 11},
        {"Label2", "QLabel", "Device Signature", "", {25, 255, 82, 14}, true, "Arial", 11},
        {"Label3", "QLabel", "Calibration Bytes", "", {25, 282, 81, 14}, true, "Arial", 11},
        {"edtCSdata",
         "QLineEdit",
         "  0FF000",
         "24 Bit Checksum",
         {126, 227, 85, 19},
         true,
         "Courier New",
         12},
        {"edtSig", "QLineEdit", " 00 00 00", "", {126, 254, 85, 19}, true, "Courier New", 12},
        {"edtCalib",
         "QLineEdit",
         "00 00 00 00",
         "Osc calibration bytes\nat address 0 to 3",
         {126, 281, 85, 19},
         true,
         "Courier New",
         12},
        {"stsBar", "QStatusBar", nullptr, "", {0, 318, 385, 25}, true, "Arial", 12},
        {"pgsBar", "QProgressBar", nullptr, "", {192, 323, 190, 17}, true, "Arial", 12},
    };
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = control<QWidget>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.kind);
        if (row.caption) {
            EXPECT_EQ(captionOf(widget), QString::fromLatin1(row.caption));
        }
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(row.hint));
        if (qobject_cast<QLabel*>(widget)) {
            // Labels size themselves to their text, never short of their width nor onto the
            // read-out field at x 126.
            const QRect g = widget->geometry();
            EXPECT_EQ(g.topLeft(), row.geometry.topLeft());
            EXPECT_EQ(g.height(), row.geometry.height());
            EXPECT_GE(g.width(), row.geometry.width());
            EXPECT_LE(g.right(), 125);
            EXPECT_GE(g.width(),
                      widget->fontMetrics().horizontalAdvance(static_cast<QLabel*>(widget)->text()));
        } else {
            EXPECT_EQ(widget->geometry(), row.geometry);
        }
        EXPECT_EQ(widget->isEnabled(), row.enabled);
        EXPECT_EQ(widget->font().family(), QString::fromLatin1(row.fontFamily));
        EXPECT_EQ(widget->font().pixelSize(), row.fontPixels);
        // Screen readers get the caption without its access-key mark, and the hint.
        if (row.caption && qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(widget->accessibleName(), QString::fromLatin1(row.caption).remove('&').trimmed());
        }
        EXPECT_EQ(widget->accessibleDescription(), QString::fromLatin1(row.hint));
    }
    // The lock boxes sit in the group box; the progress bar lies over the status bar.
    EXPECT_EQ(control<QWidget>("chkLB3")->parentWidget(), control<QWidget>("fraProgBits"));
    EXPECT_TRUE(control<QWidget>("cboType")->font().bold());
    EXPECT_EQ(control<QLineEdit>("edtCSdata")->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(control<QLabel>("Label1")->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    EXPECT_EQ(control<QLabel>("stsBarText")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    for (const char* field : {"edtCSdata", "edtSig", "edtCalib"}) {
        EXPECT_TRUE(control<QLineEdit>(field)->isReadOnly()) << field;
        EXPECT_EQ(control<QLineEdit>(field)->font().capitalization(), QFont::AllUppercase) << field;
    }
}

TEST_F(MainWindowTest, TabOrderVisitsTheTenButtonsOnly)
{
    app::TfrmMain& w = start();
    const QStringList expected = {"cmdOpenFile",  "cmdRead",       "cmdWrite",    "cmdVerify",
                                  "cmdSignature", "cmdReloadFile", "cmdLockBits", "cmdSaveFile",
                                  "cmdAbout",     "cmdDispBuffer"};
    QStringList stops;
    QWidget* first = control<QWidget>("cmdOpenFile");
    QWidget* widget = first;
    do {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && widget->window() == &w)
            stops << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && stops.size() <= expected.size());
    EXPECT_EQ(stops, expected);
    for (const char* name :
         {"cboType", "chkLB1", "chkLB2", "chkLB3", "cmdConfigBits", "edtCSdata", "edtSig", "edtCalib"})
        EXPECT_FALSE(control<QWidget>(name)->focusPolicy() & Qt::TabFocus) << name;
}

struct LockBoxRow {
    int type;
    const char* lb3Caption;
    bool lb3Enabled;
    bool configBits;
};

const LockBoxRow kLockBoxRows[] = {
    {0, " Lock Bit-3", true, false}, {1, " Lock Bit-3", true, false},  {2, " Lock Bit-3", true, false},
    {3, " Lock Bit-3", true, false}, {4, " Lock Bit-3", false, false}, {5, " Lock Bit-3", false, false},
    {6, " Lock Bit-3", false, true}, {7, " Lock Bit-3", false, false}, {8, " FSTRT", true, false},
    {9, " Lock Bit-3", false, true}, {10, " Lock Bit-3", false, true},
};

TEST_F(MainWindowTest, LockBoxesFollowTheDeviceAndTheSelection)
{
    start();
    auto* lb1 = control<QCheckBox>("chkLB1");
    auto* lb2 = control<QCheckBox>("chkLB2");
    auto* lb3 = control<QCheckBox>("chkLB3");
    for (uint16_t selection : {0, 1, 2, 4, 7}) {
        for (const LockBoxRow& row : kLockBoxRows) {
            SCOPED_TRACE(::testing::Message() << "device " << row.type << " selection " << selection);
            // The third box's tick before the change: a disabled box must keep it.
            lb3->setChecked(row.type % 2 == 0);
            const bool tickBefore = lb3->isChecked();
            LockBitSelection = selection;
            pickDevice(row.type);
            main().UpdateLbDisp();
            EXPECT_EQ(lb1->isChecked(), bool(selection & 1));
            EXPECT_EQ(lb2->isChecked(), bool(selection & 2));
            EXPECT_TRUE(lb1->isEnabled());
            EXPECT_TRUE(lb2->isEnabled());
            EXPECT_EQ(lb3->text(), QString::fromLatin1(row.lb3Caption));
            EXPECT_EQ(lb3->isEnabled(), row.lb3Enabled);
            EXPECT_EQ(lb3->isChecked(), row.lb3Enabled ? bool(selection & 4) : tickBefore);
            EXPECT_EQ(control<QPushButton>("cmdConfigBits")->isEnabled(), row.configBits);
            // Showing the selection never writes it back.
            EXPECT_EQ(LockBitSelection, selection);
        }
    }
}

// A control the selected device does not use is drawn greyed: Config Bits on an AT89S51 and
// the third lock box on an ATmega8 must not have the black caption of their live selves, or
// the user clicks a button that never answers.
TEST_F(MainWindowTest, UnusedControlsLookGreyed)
{
    start();
    struct Case {
        const char* name;
        int liveDevice;
        int unusedDevice;
    };
    const Case cases[] = {{"cmdConfigBits", 9, 0}, {"chkLB3", 0, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = control<QAbstractButton>(c.name);
        // The darkest grey level of the caption as drawn: the ink of its letters.
        auto captionInk = [widget] {
            QStyleOptionButton option;
            option.initFrom(widget);
            option.text = widget->text();
            const auto element = qobject_cast<QCheckBox*>(widget) ? QStyle::SE_CheckBoxContents
                                                                  : QStyle::SE_PushButtonContents;
            const QImage image =
                widget->grab().toImage().copy(widget->style()->subElementRect(element, &option, widget));
            int darkest = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
            return darkest;
        };
        pickDevice(c.liveDevice);
        ASSERT_TRUE(widget->isEnabled());
        const int live = captionInk();
        pickDevice(c.unusedDevice);
        ASSERT_FALSE(widget->isEnabled());
        EXPECT_GT(captionInk(), live + 48) << "the unused control's caption is as dark as a live one";
    }
}

TEST_F(MainWindowTest, ClickingALockBoxSetsOnlyItsBit)
{
    start();
    struct Row {
        const char* box;
        uint16_t before;
        uint16_t after;
    } rows[] = {{"chkLB1", 0, 1}, {"chkLB2", 1, 3}, {"chkLB3", 3, 7}, {"chkLB1", 7, 6}, {"chkLB3", 6, 2}};
    for (const Row& row : rows) {
        LockBitSelection = row.before;
        main().UpdateLbDisp();
        control<QCheckBox>(row.box)->click();
        EXPECT_EQ(LockBitSelection, row.after) << row.box << " from " << row.before;
    }
}

TEST_F(MainWindowTest, ThirdBoxTickedOn89S52StaysGreyedOn2313AndComesBack)
{
    start();
    pickDevice(1);
    control<QCheckBox>("chkLB3")->click();
    EXPECT_EQ(LockBitSelection, 4);
    pickDevice(5);
    EXPECT_TRUE(control<QCheckBox>("chkLB3")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkLB3")->isEnabled());
    EXPECT_EQ(LockBitSelection, 4);
    pickDevice(2);
    EXPECT_TRUE(control<QCheckBox>("chkLB3")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("chkLB3")->isEnabled());
}

TEST_F(MainWindowTest, DeviceChangeResetsFusesAndReadOutsButKeepsBufferFileAndSelection)
{
    start();
    DataBuffer[0] = 0x00;
    DataBuffer[0x2100] = 0x12; // in the ATmega8's EEPROM image, beyond an AT89S51
    HexFilePath = path("kept.hex");
    main().UpdateHexFilename();
    LockBitSelection = 3;
    FuseLowByte = 0x12;
    FuseHighByte = 0x34;
    FuseExtByte = 0x56;
    LockByte = 0x78;
    main().SetSignatureText(" 1E 93 07");
    main().SetCalibrationText("A1 A2 A3 A4");

    pickDevice(9);
    EXPECT_EQ(DeviceType, 9);
    EXPECT_EQ(DeviceSize, 0x2200);
    EXPECT_EQ(FuseLowByte, 0xFF);
    EXPECT_EQ(FuseHighByte, 0xFF);
    EXPECT_EQ(FuseExtByte, 0xFF);
    EXPECT_EQ(LockByte, 0xFF);
    EXPECT_EQ(fieldText("edtSig"), " 00 00 00");
    EXPECT_EQ(fieldText("edtCalib"), "00 00 00 00");
    EXPECT_EQ(DataBuffer[0], 0x00);
    EXPECT_EQ(DataBuffer[0x2100], 0x12);
    EXPECT_EQ(HexFilePath, path("kept.hex"));
    EXPECT_EQ(statusText(), " Hex File :  KEPT.HEX");
    EXPECT_EQ(LockBitSelection, 3);
    // 0x2200 cells, two of them changed: 0x2200 * 0xFF - 0xFF - (0xFF - 0x12).
    EXPECT_EQ(fieldText("edtCSdata"), "  21DC14");
    EXPECT_EQ(control<QProgressBar>("pgsBar")->maximum(), 0x2200);
    EXPECT_EQ(windows->frmDispBuf->ScrollBar1->maximum(), 0x2200 - 256);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindowTest, StartWithTiny26SettingsKeepsTheirFuseBytes)
{
    writeFile(buffer::kSettingsFileName, "10\r\n5\r\n888\r\n\r\n255\r\n215\r\n225\r\n252\r\n");
    start();
    EXPECT_EQ(control<QComboBox>("cboType")->currentText(), "   ATtiny26");
    EXPECT_EQ(DeviceSize, 0x0880);
    EXPECT_EQ(FuseHighByte, 215);
    EXPECT_EQ(FuseLowByte, 225);
    EXPECT_EQ(LockByte, 252);
    EXPECT_TRUE(control<QCheckBox>("chkLB1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("chkLB2")->isChecked());
    EXPECT_TRUE(control<QPushButton>("cmdConfigBits")->isEnabled());
    EXPECT_EQ(fieldText("edtCSdata"), "  087780");
    EXPECT_EQ(control<QProgressBar>("pgsBar")->maximum(), 0x0880);
}

TEST_F(MainWindowTest, StartUpReloadsTheRememberedHexFile)
{
    writeFile("last.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    writeFile(buffer::kSettingsFileName,
              QString("1\r\n0\r\n888\r\n%1\r\n255\r\n255\r\n255\r\n255\r\n").arg(path("last.hex")).toUtf8());
    start();
    EXPECT_EQ(statusText(), " Hex File :  LAST.HEX");
    EXPECT_EQ(DataBuffer[0x10], 0x01);
    EXPECT_EQ(DataBuffer[0x13], 0x04);
    // 0x2000 x FF, less four FF cells, plus 01+02+03+04.
    EXPECT_EQ(fieldText("edtCSdata"), "  1FDC0E");
    // Reload File uses the folder of that file for the dialogs.
    EXPECT_EQ(HexFileDir, dir.path() + "/");
}

TEST_F(MainWindowTest, BrokenSettingsFileIsShownOnceAndStartUpCompletes)
{
    // Line 3 does not convert: lines 1 and 2 are kept, the rest stays at the start values.
    writeFile(buffer::kSettingsFileName, "8\r\n4\r\nx378\r\n\r\n255\r\n0\r\n0\r\n0\r\n");
    start();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, " Varnex");
    EXPECT_EQ(dialogs.boxes[0].text, "'x378' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Error);
    // The window is filled from what was read, the cable found and the target released.
    EXPECT_EQ(control<QComboBox>("cboType")->currentIndex(), 8);
    EXPECT_EQ(control<QCheckBox>("chkLB3")->text(), " FSTRT");
    EXPECT_TRUE(control<QCheckBox>("chkLB3")->isChecked());
    EXPECT_EQ(FuseHighByte, 0xFF);
    EXPECT_EQ(statusText(), "  Varnex - 3v0");
    EXPECT_EQ(fieldText("edtCSdata"), "  21DE00"); // 0x2200 x FF
    EXPECT_EQ(LptBasePort, 0x378);
    EXPECT_EQ(PortLatch, 0x08);
}

// Config Bits: the dialog opens with the fuse bytes in its boxes, labelled for the device, and
// closing it (its close button is the only way out) puts the boxes back into the bytes.
TEST_F(MainWindowTest, ConfigBitsShowsTheBytesForTheDeviceAndAppliesTheBoxesOnClose)
{
    start();
    const struct {
        int type;
        const char* highBit0Caption;
    } rows[] = {{6, " -"}, {9, " BOOTRST"}, {10, " BODEN"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        pickDevice(row.type);
        FuseLowByte = 0xE1; // CKSEL1..CKSEL3 and SUT0 programmed
        FuseHighByte = 0xD9;
        LockByte = 0xDF; // BLB12 programmed
        LockBitSelection = 1;
        main().UpdateLbDisp();

        QString highBit0;
        bool low0 = true, low1 = false, bootLock5 = false;
        whenModal([&](QWidget* dialog) {
            ASSERT_NE(qobject_cast<fuses::TfrmConfigBits*>(dialog), nullptr);
            auto boxNamed = [dialog](const char* name) { return dialog->findChild<QCheckBox*>(name); };
            highBit0 = boxNamed("chkHF0")->text();
            low0 = boxNamed("chkLF0")->isChecked();
            low1 = boxNamed("chkLF1")->isChecked();
            bootLock5 = boxNamed("chkBL5")->isChecked();
            boxNamed("chkLF0")->click(); // the user programs CKSEL0
            dialog->close();
        });
        click("cmdConfigBits");
        EXPECT_EQ(highBit0, row.highBit0Caption);
        EXPECT_FALSE(low0);
        EXPECT_TRUE(low1);
        EXPECT_TRUE(bootLock5);
        EXPECT_EQ(FuseLowByte, 0xE0);
        EXPECT_EQ(FuseHighByte, 0xD9);
        EXPECT_EQ(LockByte, 0xDE); // BLB12 from its box, Lock Bit-1 from the main window
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

// Disp Buffer: the grid is drawn afresh from the scroll position each time the dialog opens,
// so a cell changed since the last showing (by a read, a load) is shown as it is now.
TEST_F(MainWindowTest, DispBufferShowsTheBufferAsItIsNowFromTheScrollPosition)
{
    start();
    windows->frmDispBuf->ScrollBar1->setValue(0x0100);
    DataBuffer[0x0123] = 0x5A;
    QString address, cell;
    whenModal([&](QWidget* dialog) {
        ASSERT_EQ(dialog, windows->frmDispBuf.get());
        auto* grid = dialog->findChild<QTableWidget*>("strGrid");
        ASSERT_NE(grid, nullptr);
        address = grid->item(3, 0) ? grid->item(3, 0)->text() : QString();
        cell = grid->item(3, 4) ? grid->item(3, 4)->text() : QString();
        dialog->close();
    });
    click("cmdDispBuffer");
    EXPECT_FALSE(windows->frmDispBuf->isVisible());
    EXPECT_EQ(address, " 0120");
    EXPECT_EQ(cell, "5A");
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgramWhileTheSplashIsUp)
{
    // Only a guard against a run that never ends; the splash goes by itself after 5000 ms.
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::quit();
    });
    guard.start(30000);

    bool splashTimedOut = false;
    app::StartOptions options;
    options.extend = [&](app::AppWindows& started) {
        QObject::connect(started.frmSplash->Timer1, &QTimer::timeout,
                         [&splashTimedOut] { splashTimedOut = true; });
        // The user closes the main window as soon as it is up.
        test::whenShown(started.frmMain.get(), [](QWidget* window) { window->close(); });
    };
    const int result = app::RunApplication(*bus, options);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(guardFired);
    // The program ended with the close, not when the splash's own 5000 ms were up.
    EXPECT_FALSE(splashTimedOut);
    // FormClose ran on the way: the settings are on disk.
    EXPECT_TRUE(readFile(buffer::kSettingsFileName).startsWith("0\r\n"));
}

TEST_F(MainWindowTest, ProgressAndStatusCallsShowAtOnce)
{
    start();
    main().UpdateStatusBar(" Programming . . .");
    EXPECT_EQ(statusText(), " Programming . . .");
    main().UpdateProgressBar(0x0800);
    EXPECT_EQ(control<QProgressBar>("pgsBar")->value(), 0x0800);
    main().UpdateHexFilename();
    EXPECT_EQ(statusText(), "  Varnex - 3v0");
    HexFilePath = "/some/where/Mixed.Case.hex";
    main().UpdateHexFilename();
    EXPECT_EQ(statusText(), " Hex File :  MIXED.CASE.HEX");
    main().GetFilePath();
    EXPECT_EQ(HexFileDir, "/some/where/");
    // GetFilePath with no file keeps the folder of the last one.
    HexFilePath.clear();
    main().GetFilePath();
    EXPECT_EQ(HexFileDir, "/some/where/");
}

} // namespace
