#include "buffer/UnitFormFillBuffer.h"

#include "core/Errors.h"
#include "core/Globals.h"
#include "core/UserDialogs.h"
#include "ui/WindowStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varnex::buffer
{

using namespace varnex::core;

namespace
{

const QString kFillCaption = QStringLiteral("FILL BUFFER");

// Fields show their text in upper case whatever was typed or pasted.
void keepUpperCase(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
}

} // namespace

bool FillKeyPasses(QChar ch)
{
    if (ch == QChar(u'\b'))
        return true;
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool FillCells(uint16_t start, uint16_t end, uint8_t value)
{
    bool changed = false;
    for (uint32_t cell = start; cell <= end && cell < kBufferCells; ++cell) {
        if (DataBuffer[cell] != value) {
            DataBuffer[cell] = value;
            changed = true;
        }
    }
    return changed;
}

TfrmFillBuffer::TfrmFillBuffer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmFillBuffer"));
    setWindowTitle(QStringLiteral("  Fill Buffer"));
    setModal(true);
    setFixedSize(219, 199);
    setFont(ui::ArialFont(12));

    struct LabelSpec {
        const char* name;
        const char* text;
        int top;
    };
    constexpr LabelSpec kLabels[] = {
        {"lblStart", "Start Address :", 26},
        {"lblEnd", "End Address :", 66},
        {"lblData", "Data :", 106},
    };
    for (const LabelSpec& spec : kLabels) {
        auto* label = new QLabel(QString::fromLatin1(spec.text), this);
        label->setObjectName(QString::fromLatin1(spec.name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(8, spec.top, 117 - 8, 17); // right edge at x 117
    }

    struct EditSpec {
        QLineEdit** edit;
        const char* name;
        int left, top, width, maxLength;
    };
    const EditSpec kEdits[] = {
        {&edtStart, "edtStart", 132, 25, 44, 4},
        {&edtEnd, "edtEnd", 132, 64, 44, 4},
        {&edtData, "edtData", 132, 104, 30, 2},
    };
    QPalette blue = palette();
    blue.setColor(QPalette::Text, Qt::blue);
    for (const EditSpec& spec : kEdits) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(spec.name));
        edit->setGeometry(spec.left, spec.top, spec.width, 21);
        edit->setMaxLength(spec.maxLength);
        edit->setFont(ui::ArialFont(13, true));
        edit->setPalette(blue);
        edit->installEventFilter(this);
        keepUpperCase(edit);
        *spec.edit = edit;
    }

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 144, 204, 2);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(24, 160, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(119, 160, 75, 25);
    // Enter is swallowed by the fields; no button acts on it.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFillBuffer::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFillBuffer::btnCancelClick);
}

void TfrmFillBuffer::preset(const QString& start, const QString& end, const QString& data)
{
    edtStart->setText(start);
    edtEnd->setText(end);
    edtData->setText(data);
}

bool TfrmFillBuffer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == edtStart || watched == edtEnd || watched == edtData)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Tab moves to the next field and types nothing; swallowing its "\t" would trap the
        // user in the first field.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        // Keys without a character (arrows, Delete, Home) move and edit as usual; a key
        // that types a character passes only when it is a hexadecimal digit.
        const QString text = key->text();
        if (text.isEmpty() || (key->modifiers() & Qt::ControlModifier))
            return false;
        for (QChar ch : text) {
            if (!FillKeyPasses(ch))
                return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFillBuffer::btnOKClick()
{
    // The dialog ends with OK after every press; a rejected entry only shows its message.
    int32_t start = 0, end = 0, data = 0;
    bool converted = true;
    try {
        start = HexFieldToInt(edtStart->text());
        end = HexFieldToInt(edtEnd->text());
        data = HexFieldToInt(edtData->text());
    } catch (const ConversionError&) {
        converted = false;
    }
    // The field lengths keep the values at 4 and 2 digits; anything else did not come
    // through the fields as typed and is treated as bad input.
    if (!converted || start < 0 || start > 0xFFFF || end < 0 || end > 0xFFFF || data < 0 || data > 0xFF) {
        Dialogs().messageBox(kFillCaption, QStringLiteral("Invalid Hex Data Input"), BoxKind::Error);
    } else if (end < start) {
        Dialogs().messageBox(kFillCaption, QStringLiteral("Error End Address less than Start Address"),
                             BoxKind::Warning);
    } else if (end >= DeviceSize || start >= DeviceSize) {
        Dialogs().messageBox(kFillCaption, QStringLiteral("Error Address Out of Range"), BoxKind::Warning);
    } else {
        FillCells(uint16_t(start), uint16_t(end), uint8_t(data));
        FillDone = true;
    }
    accept();
}

void TfrmFillBuffer::btnCancelClick()
{
    reject();
}

void TfrmFillBuffer::showEvent(QShowEvent* event)
{
    ui::CentreOnScreen(*this);
    QDialog::showEvent(event);
    enterStartField();
    // The window becomes active after this, and on a busy system a selection made before can
    // be gone by then; the activation selects once more.
    m_enterStartOnActivation = true;
}

void TfrmFillBuffer::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_enterStartOnActivation) {
        m_enterStartOnActivation = false;
        enterStartField();
    }
}

// Every showing starts in the start field with its text selected, as a field entered by the
// keyboard is: the fields are full (4 and 2 digits), so typing must replace the text. Left
// alone, the first showing put the cursor behind an unselected "0000" and later showings gave
// no field the focus.
void TfrmFillBuffer::enterStartField()
{
    edtStart->setFocus(Qt::TabFocusReason);
    edtStart->selectAll();
}

} // namespace varnex::buffer
