/*
 * Builds a fixed-size splash dialog with no title bar: a sunken teal panel holding a title, a
 * version line, a picture and three credit labels. On each show the credit labels are filled, the
 * window is centred and a one-shot timer starts that closes it. Any accepted close, whether from
 * the timer, the close box or Escape, runs destroyWindow once. That sets m_destroyed, frees the
 * timer and panel, and queues destruction of the native window. After that the setVisible override
 * ignores every request to show, while the object itself stays alive.
 */
#include "app/UnitFormSplash.h"

#include "app/CreditLines.h"
#include "app/Pictures.h"
#include "core/Globals.h"
#include "ui/WindowStyle.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace varnex::app
{

namespace
{

using ui::kAqua;
using ui::kTeal;

// Returns a label that is horizontally centred and top-aligned, uses Arial at the given pixel
// size, and draws its text in the given colour through the palette's WindowText role.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, int pixels,
              const QColor& colour)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(geometry);
    l->setFont(ui::ArialFont(pixels));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

} // namespace

Qt::WindowFlags TfrmSplash::CreateParams(Qt::WindowFlags dialogFlags)
{
    // Keep the dialog's border and everything else; drop only what makes the title bar.
    Qt::WindowFlags flags = dialogFlags;
    // For kDialogFlags this removes the title, system menu and close-button hints and keeps
    // Dialog, WindowStaysOnTopHint and MSWindowsFixedSizeDialogHint.
    flags &= ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
               Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint);
    // Qt only honours the missing title-bar hints when CustomizeWindowHint is set; without it the
    // default decorations come back.
    return flags | Qt::CustomizeWindowHint;
}

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent, CreateParams(kDialogFlags))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    setFixedSize(395, 370);
    setFont(ui::ArialFont(11));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The panel covers the whole fixed 395x370 client area, so the teal background fills the
    // window.
    Panel1->setGeometry(0, 0, 395, 370);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, kTeal);
    Panel1->setPalette(pal);

    lblAboutTitle =
        label(Panel1, "lblAboutTitle", QStringLiteral("Varnex"), QRect(49, 28, 298, 33), 29, Qt::white);
    lblAboutVer =
        label(Panel1, "lblAboutVer", QStringLiteral("Version 3.0"), QRect(124, 66, 147, 33), 29, Qt::white);
    InitPictures();
    imgAbout = new QLabel(Panel1);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    imgAbout->setGeometry(121, 136, 154, 111);
    imgAbout->setPixmap(QPixmap(kSplashPicture));
    // The three credit labels start empty; showEvent fills them each time the window is shown.
    lblAboutM1 = label(Panel1, "lblAboutM1", QString(), QRect(73, 291, 250, 22), 15, Qt::white);
    lblAboutM2 = label(Panel1, "lblAboutM2", QString(), QRect(73, 311, 250, 21), 15, Qt::white);
    lblAboutM3 = label(Panel1, "lblAboutM3", QString(), QRect(73, 330, 250, 19), 15, kAqua);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(kSplashMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);
}

void TfrmSplash::setVisible(bool visible)
{
    // Once closed the splash is gone: nothing brings it back.
    if (visible && m_destroyed)
        return;
    QDialog::setVisible(visible);
}

void TfrmSplash::showEvent(QShowEvent* event)
{
    // Each DecodeCreditLine call leaves its line in the shared core::StatusMessage, so each label
    // must be set before the next decode overwrites it.
    DecodeCreditLine(1);
    lblAboutM1->setText(core::StatusMessage);
    DecodeCreditLine(2);
    lblAboutM2->setText(core::StatusMessage);
    DecodeCreditLine(3);
    lblAboutM3->setText(core::StatusMessage);
    Timer1->start();

    ui::CentreOnScreen(*this);
    QDialog::showEvent(event);
    activateWindow();
    setFocus();
}

void TfrmSplash::Timer1Timer()
{
    close();
}

void TfrmSplash::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // Only an accepted close destroys the window, and m_destroyed stops it from being destroyed
    // twice.
    if (event->isAccepted() && !m_destroyed)
        destroyWindow();
}

void TfrmSplash::destroyWindow()
{
    // The object stays (the main window keeps its pointer); its timer, its contents and its
    // native window go, and the window is never shown again.
    m_destroyed = true;
    if (Timer1 != nullptr) {
        Timer1->stop();
        Timer1->deleteLater();
        Timer1 = nullptr;
    }
    if (Panel1 != nullptr) {
        Panel1->deleteLater();
        Panel1 = nullptr;
        // These labels are children of Panel1 and go with it, so their pointers are cleared too.
        lblAboutTitle = lblAboutVer = imgAbout = lblAboutM1 = lblAboutM2 = lblAboutM3 = nullptr;
    }
    // Hides the window through the base class, since the override only intercepts requests to
    // show.
    QDialog::setVisible(false);
    // The native window goes once the close that got us here has finished with it.
    QMetaObject::invokeMethod(
        this, [this] { destroy(); }, Qt::QueuedConnection);
}

void TfrmSplash::reject()
{
    // Escape closes the splash as the close box does: for good.
    QDialog::reject();
    // Escape hides the window through QDialog::reject and then destroys it, unless a close has
    // already done so.
    if (!m_destroyed)
        destroyWindow();
}

} // namespace varnex::app
