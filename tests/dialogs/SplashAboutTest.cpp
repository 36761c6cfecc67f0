/*
 * Checks how the numbered credit lines are decoded, and how the About and splash windows look and
 * behave. Decoding writes its result into the shared `core::StatusMessage` rather than returning
 * it, so each fixture resets shared state first. The About and splash fixture also installs a
 * `ScriptedDialogs` object, which counts beeps and records message boxes; it removes that object
 * again in `TearDown`. The About box is driven through `exec` with a button click scheduled once
 * it is shown. The splash tests shorten its own one-shot timer and check that a splash which has
 * been closed cannot be shown again.
 */
#include "app/CreditLines.h"
#include "app/UnitFormAbout.h"
#include "app/UnitFormSplash.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "support/WhenWindowUp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

using namespace varnex;
using namespace varnex::app;

namespace
{

// Returns the decoded text of credit line `n`. `DecodeCreditLine` leaves its result only in
// `core::StatusMessage`, so that text is read back straight after the call.
QString line(uint16_t n)
{
    varnex::app::DecodeCreditLine(n);
    return varnex::core::StatusMessage;
}

class CreditLines : public ::testing::Test
{
  protected:
    // Without this, a `StatusMessage` or other global set by an earlier test would carry over into
    // the next one.
    void SetUp() override { core::ResetSharedState(); }
};

class AboutAndSplash : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        // Routes beeps and message boxes to the fixture's scripted object, so `dialogs.beeps` can
        // be counted.
        core::InstallDialogs(&dialogs);
    }
    // `dialogs` is destroyed with the fixture, so leaving it installed would leave a pointer to a
    // dead object for the next test.
    void TearDown() override { core::InstallDialogs(nullptr); }

    core::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(CreditLines, DecodingStopsAtTheFirstZero)
{
    struct Case {
        std::vector<uint8_t> stored;
        const char* text;
    };
    // Each stored byte is the text byte plus 119, wrapping at 256. For example, 'V' (86) is stored
    // as 205, and 0x3F decodes to 0x3F - 119 + 256 = 0xC8. A leading stored 119 gives an empty
    // line.
    const Case cases[] = {
        {{'V' + 119, 'x' + 119, 0}, "Vx"}, {{'A' + 119, 119, 'B' + 119, 0}, "A"}, // a stored 119 decodes to 0
        {{119, 'B' + 119, 0}, ""},         {{0}, ""},
        {{' ' + 119, '~' + 119, 0}, " ~"}, {{0x3F, 0}, "\u00C8"}, // 0xC8 + 119 wraps to 0x3F
    };
    for (const Case& c : cases) {
        // Filling in text first proves that the decoder replaces the message rather than keeping
        // or appending to it.
        core::StatusMessage = "left over";
        DecodeStoredLine(c.stored.data());
        EXPECT_EQ(core::StatusMessage, c.text);
    }
}

TEST_F(CreditLines, OverlongStoredLineIsCutAt255Characters)
{
    // Three hundred encoded 'A's followed by the terminator; only the first 255 decoded characters
    // are kept.
    std::vector<uint8_t> stored(300, uint8_t('A' + 119));
    stored.push_back(0);
    DecodeStoredLine(stored.data());
    EXPECT_EQ(core::StatusMessage, QString(255, u'A'));
}

TEST_F(CreditLines, OnlyLinesOneToThreeExist)
{
    // Line numbers outside 1 to 3, including 0 and the largest value, clear the message. The "OK"
    // set on the next line makes that clearing visible.
    for (uint16_t n : {uint16_t(0), uint16_t(4), uint16_t(0xFFFF)}) {
        core::StatusMessage = "OK";
        DecodeCreditLine(n);
        EXPECT_TRUE(core::StatusMessage.isEmpty()) << n;
    }
    for (uint16_t n = 1; n <= 3; ++n) {
        const uint8_t* stored = StoredCreditLine(n);
        ASSERT_NE(stored, nullptr);
        // The stored length up to its terminator must equal the decoded length, so no byte inside
        // the line decodes to 0 before the end.
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(stored));
        EXPECT_LT(length, 256u);
        DecodeCreditLine(n);
        const QString text = core::StatusMessage;
        EXPECT_EQ(std::size_t(text.size()), length) << "line " << n << " decodes to its full length";
        for (QChar ch : text)
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7F) << "line " << n;
        // Stored encoded: the plain text is not in the program as it is.
        EXPECT_NE(QString::fromLatin1(reinterpret_cast<const char*>(stored)), text);
    }
    EXPECT_NE(line(1), line(2));
    EXPECT_NE(line(2), line(3));
}

TEST_F(AboutAndSplash, AboutBeepsAndShowsTheLinesEveryTime)
{
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), " About Varnex");
    EXPECT_EQ(about.size(), QSize(297, 218));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(about.findChild<QLabel*>("lblAboutTitle")->text(), "Vivez Varnex");
    EXPECT_EQ(about.findChild<QLabel*>("lblAboutVer")->text(), "Version 3.0");
    EXPECT_FALSE(about.findChild<QLabel*>("imgAbout")->pixmap().isNull())
        << "the picture is in the resources";
    EXPECT_EQ(about.findChild<QPushButton*>("OKButton")->geometry(), QRect(112, 184, 75, 25));

    // The expected texts are decoded once, up front. The loop then shows whether each showing of
    // the dialog decodes the same three lines again.
    const QString expected[] = {line(1), line(2), line(3)};
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        core::StatusMessage = "OK";
        // Schedules a click on OK once the dialog appears, so the modal `exec` returns `Accepted`
        // instead of waiting for a user.
        test::whenShown(&about, [](QWidget* shown) { shown->findChild<QPushButton*>("OKButton")->click(); });
        EXPECT_EQ(about.exec(), QDialog::Accepted);
        EXPECT_FALSE(about.isVisible());
        // The beep count is cumulative over the fixture, so it rises by exactly one for each
        // showing.
        EXPECT_EQ(dialogs.beeps, showing);
        EXPECT_EQ(about.findChild<QLabel*>("lblAboutM1")->text(), expected[0]);
        EXPECT_EQ(about.findChild<QLabel*>("lblAboutM2")->text(), expected[1]);
        EXPECT_EQ(about.findChild<QLabel*>("lblAboutM3")->text(), expected[2]);
        EXPECT_EQ(core::StatusMessage, expected[2]) << "the last decoded line stays behind";
    }
}

// Every text of both windows is seen whole: no label cuts off the end of its line, and no
// label reaches outside the panel that holds it.
// The About table's positions are inside the panel: every item sits where the table says,
// centred on the panel's centre line, not offset by the panel's own place in the window.
TEST_F(AboutAndSplash, AboutItemsSitInsideThePanelOnItsCentreLine)
{
    TfrmAbout about;
    const auto* panel = about.findChild<QWidget*>("Panel1");
    ASSERT_NE(panel, nullptr);
    // The panel sits 8 pixels in from the window's left and top edges; the item rectangles below
    // are relative to it, not to the window.
    EXPECT_EQ(panel->geometry(), QRect(8, 8, 281, 166));
    const struct {
        const char* name;
        QRect inPanel;
    } items[] = {
        {"lblAboutTitle", {20, 10, 241, 20}}, {"lblAboutVer", {85, 27, 111, 20}},
        {"imgAbout", {93, 51, 95, 46}},       {"lblAboutM1", {67, 109, 148, 17}},
        {"lblAboutM2", {67, 124, 148, 17}},   {"lblAboutM3", {68, 140, 146, 17}},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        const auto* widget = about.findChild<QWidget*>(item.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), panel);
        EXPECT_EQ(widget->geometry(), item.inPanel);
        // Twice the centre, to stay in whole pixels: 2 x 140.5 = 281, the panel's width; the
        // credit lines' even widths put them half a pixel right of it.
        EXPECT_NEAR(2 * widget->geometry().x() + widget->geometry().width(), panel->width(), 1);
    }
}

TEST_F(AboutAndSplash, EveryLineIsShownWhole)
{
    TfrmAbout about;
    TfrmSplash splash;
    struct Window {
        QWidget* window;
        const char* name;
    };
    // Each window is shown so that its labels have real fonts and geometry, and it is hidden again
    // before the next window is checked.
    for (const Window& w : {Window{&about, "About"}, Window{&splash, "Splash"}}) {
        SCOPED_TRACE(w.name);
        w.window->show();
        const auto* panel = w.window->findChild<QWidget*>("Panel1");
        ASSERT_NE(panel, nullptr);
        for (const char* name : {"lblAboutTitle", "lblAboutVer", "lblAboutM1", "lblAboutM2", "lblAboutM3"}) {
            SCOPED_TRACE(name);
            const auto* label = w.window->findChild<QLabel*>(name);
            ASSERT_NE(label, nullptr);
            ASSERT_FALSE(label->text().isEmpty());
            // The label's inner width must be at least the pixel advance of its whole text;
            // otherwise the end of the line would be clipped.
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_TRUE(panel->rect().contains(label->geometry())) << label->text().toStdString();
        }
        w.window->hide();
    }
}

TEST_F(AboutAndSplash, SplashShowsOnceAndGoesAfterItsTimer)
{
    TfrmSplash splash;
    EXPECT_EQ(splash.size(), QSize(395, 370));
    // The splash window is frameless; `TitleBarDroppedEverythingElseKept` checks how its flags are
    // built.
    EXPECT_FALSE(splash.windowFlags() & Qt::WindowTitleHint) << "no title bar";
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash.isModal());
    // `Timer1` is a public member of the splash, so the test can inspect it and restart it
    // directly.
    ASSERT_NE(splash.Timer1, nullptr);
    EXPECT_FALSE(splash.Timer1->isActive()) << "off until shown";

    splash.show();
    ASSERT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.findChild<QLabel*>("lblAboutTitle")->text(), "Varnex");
    EXPECT_EQ(splash.findChild<QLabel*>("lblAboutM1")->text(), line(1));
    EXPECT_EQ(splash.findChild<QLabel*>("lblAboutM3")->text(), line(3));
    EXPECT_FALSE(splash.findChild<QLabel*>("imgAbout")->pixmap().isNull());
    EXPECT_EQ(dialogs.beeps, 0) << "the splash is silent";
    // Showing the splash starts a single five-second timer; nothing else here starts it.
    ASSERT_TRUE(splash.Timer1->isActive());
    EXPECT_TRUE(splash.Timer1->isSingleShot());
    EXPECT_EQ(splash.Timer1->interval(), 5000);

    // Let the same timer run out quickly instead of waiting five seconds.
    splash.Timer1->start(10);
    // Waits up to `test::kWindowWaitMs` for the shortened timer to hide the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, test::kWindowWaitMs));
    // `destroyed()` is a query on the splash here; it reports that the timer has closed it.
    EXPECT_TRUE(splash.destroyed());
    // Gives queued events a short time to run before the splash is shown again.
    QTest::qWait(20);

    // Both `show()` and `setVisible(true)` are tried; after the splash has gone, neither one
    // brings it back.
    splash.show();
    EXPECT_FALSE(splash.isVisible()) << "never shown again";
    splash.setVisible(true);
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(AboutAndSplash, SplashClosedEarlyIsGoneToo)
{
    struct Case {
        const char* how;
        void (*close)(TfrmSplash&);
    };
    // Captureless lambdas convert to the plain function pointer in `Case`. One case closes the
    // splash as the close box would; the other sends Escape.
    const Case cases[] = {
        {"close box", [](TfrmSplash& s) { s.close(); }},
        {"Escape", [](TfrmSplash& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TfrmSplash splash;
        splash.show();
        ASSERT_TRUE(splash.isVisible());
        c.close(splash);
        EXPECT_FALSE(splash.isVisible());
        EXPECT_TRUE(splash.destroyed());
        QTest::qWait(20);
        splash.show();
        EXPECT_FALSE(splash.isVisible());
    }
}

TEST(SplashWindowFlags, TitleBarDroppedEverythingElseKept)
{
    const Qt::WindowFlags dialog = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
    // `CreateParams` takes the flags as plain input. The dialog flags built above include
    // everything a normal dialog frame would have.
    const Qt::WindowFlags flags = TfrmSplash::CreateParams(dialog);
    EXPECT_FALSE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    // Masking with `WindowType_Mask` isolates the window type, which must stay `Qt::Dialog` after
    // the frame hints are removed.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
}
