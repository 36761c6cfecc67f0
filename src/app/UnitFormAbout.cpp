#include "app/UnitFormAbout.h"

#include "app/CreditLines.h"
#include "app/Pictures.h"
#include "core/Globals.h"
#include "core/UserDialogs.h"
#include "ui/WindowStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

namespace varnex::app
{

namespace
{

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGreen(0x00, 0x80, 0x00);

QLabel* centredLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

void colour(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// A credit line wider than its box in the font at hand (a substitute for Arial runs a few
// pixels wider) would lose its last letters; the box then widens about its own centre, as
// far as the panel's inner edge, instead.
void fitCentred(QLabel* label)
{
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed <= label->contentsRect().width())
        return;
    const QRect inner = label->parentWidget()->contentsRect();
    const int width = std::min(needed, inner.width());
    QRect box = label->geometry();
    box.setLeft(box.center().x() - width / 2);
    box.setWidth(width);
    box.moveLeft(std::clamp(box.left(), inner.left(), inner.right() + 1 - width));
    label->setGeometry(box);
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral(" About Varnex"));
    setModal(true);
    setFixedSize(297, 218);
    setFont(ui::ArialFont(12));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSilver);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 281, 166);

    // Child positions below are inside the panel, as the lock-bit boxes' are inside their group
    // box; each item is centred on the panel's centre line (x 140.5 of 281 pixels).
    auto inPanel = [](int x, int y, int w, int h) { return QRect(x, y, w, h); };

    lblAboutTitle =
        centredLabel(Panel1, "lblAboutTitle", QStringLiteral("Vivez Varnex"), inPanel(20, 10, 241, 20));
    lblAboutTitle->setFont(ui::ArialFont(12, true));
    colour(lblAboutTitle, ui::kNavy);
    lblAboutVer =
        centredLabel(Panel1, "lblAboutVer", QStringLiteral("Version 3.0"), inPanel(85, 27, 111, 20));
    lblAboutVer->setFont(ui::ArialFont(12, true));
    colour(lblAboutVer, ui::kNavy);

    InitPictures();
    imgAbout = new QLabel(Panel1);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    imgAbout->setGeometry(inPanel(93, 51, 95, 46));
    imgAbout->setPixmap(QPixmap(kAboutPicture));

    lblAboutM1 = centredLabel(Panel1, "lblAboutM1", QString(), inPanel(67, 109, 148, 17));
    lblAboutM2 = centredLabel(Panel1, "lblAboutM2", QString(), inPanel(67, 124, 148, 17));
    lblAboutM3 = centredLabel(Panel1, "lblAboutM3", QString(), inPanel(68, 140, 146, 17));
    lblAboutM3->setFont(ui::ArialFont(12, true));
    colour(lblAboutM3, kGreen);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(112, 184, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &TfrmAbout::OKButtonClick);
}

void TfrmAbout::OKButtonClick()
{
    accept();
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // The window is only hidden between showings, so every showing decodes the lines and
    // sounds the alert again.
    DecodeCreditLine(1);
    lblAboutM1->setText(core::StatusMessage);
    DecodeCreditLine(2);
    lblAboutM2->setText(core::StatusMessage);
    DecodeCreditLine(3);
    lblAboutM3->setText(core::StatusMessage);
    for (QLabel* label : {lblAboutM1, lblAboutM2, lblAboutM3})
        fitCentred(label);
    core::Dialogs().beep();

    ui::CentreOnScreen(*this);
    QDialog::showEvent(event);
}

} // namespace varnex::app
