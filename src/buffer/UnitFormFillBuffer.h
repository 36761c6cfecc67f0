#pragma once
// The fill dialog: start address, end address and a data byte, all typed as hexadecimal.
// OK validates and fills DataBuffer from start to end, both included, and sets FillDone;
// the dialog closes after every OK, also after a rejected entry.

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnex::buffer
{

class TfrmFillBuffer : public QDialog
{
    Q_OBJECT
  public:
    explicit TfrmFillBuffer(QWidget* parent = nullptr);

    // Puts the three field texts (the display dialog presets them before each showing).
    void preset(const QString& start, const QString& end, const QString& data);

    QLineEdit* edtStart = nullptr;
    QLineEdit* edtEnd = nullptr;
    QLineEdit* edtData = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

  public slots:
    void btnOKClick();
    void btnCancelClick();

  protected:
    // FormKeyPress: the key filter of the three fields.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void enterStartField();
    bool m_enterStartOnActivation = false;
};

// Whether the key filter lets a typed character into a fill field: hexadecimal digits of
// either case and Backspace pass, Enter and everything else is swallowed.
bool FillKeyPasses(QChar ch);

// Sets cells start..end (both included) to value; true when at least one cell changed.
bool FillCells(uint16_t start, uint16_t end, uint8_t value);

} // namespace varnex::buffer
