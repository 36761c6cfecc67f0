#pragma once
// The main window: eleven command buttons, the device list, the lock-bit boxes, the checksum,
// signature and calibration read-outs, the status bar and the progress bar over it. It is the
// window the device procedures report to (core::WindowSink) and the host of the buffer dialogs
// (buffer::BufferHost); it installs itself as both while it exists.

#include "buffer/BufferHost.h"
#include "core/WindowSink.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace varnex::buffer
{
class TfrmDispBuf;
}
namespace varnex::fuses
{
class TfrmConfigBits;
}

namespace varnex::app
{

class TfrmAbout;
class TfrmSplash;

class TfrmMain : public QWidget, public core::WindowSink, public buffer::BufferHost
{
    Q_OBJECT
  public:
    // FormCreate: InitProgrammer, then InitForm1.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The windows created after this one at start-up; the commands show them.
    void attachWindows(TfrmAbout* about, TfrmSplash* splash, fuses::TfrmConfigBits* configBits,
                       buffer::TfrmDispBuf* dispBuf);

    void InitProgrammer();
    void InitForm1();

    // core::WindowSink
    void UpdateProgressBar(uint16_t position) override;
    void UpdateStatusBar(const QString& text) override;
    void UpdateLbDisp() override;
    void SetSignatureText(const QString& text) override;
    void SetCalibrationText(const QString& text) override;

    // buffer::BufferHost
    void GetFilePath() override;
    void UpdateHexFilename() override;
    QString checksumFieldText() const override;
    void setChecksumFieldText(const QString& text) override;

    // The fuse dialog's conversions, as main-window operations.
    void RefreshConfigBits();
    void UpdateConfigFuseBytes();
    // The selected device's fuse layout on the dialog's boxes.
    void SetupConfigInfo();

    QPushButton* cmdRead = nullptr;
    QPushButton* cmdWrite = nullptr;
    QPushButton* cmdOpenFile = nullptr;
    QPushButton* cmdSaveFile = nullptr;
    QPushButton* cmdDispBuffer = nullptr;
    QPushButton* cmdVerify = nullptr;
    QPushButton* cmdLockBits = nullptr;
    QPushButton* cmdSignature = nullptr;
    QPushButton* cmdReloadFile = nullptr;
    QPushButton* cmdAbout = nullptr;
    QComboBox* cboType = nullptr;
    QGroupBox* fraProgBits = nullptr;
    QCheckBox* chkLB1 = nullptr;
    QCheckBox* chkLB2 = nullptr;
    QCheckBox* chkLB3 = nullptr;
    QPushButton* cmdConfigBits = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtCSdata = nullptr;
    QLineEdit* edtSig = nullptr;
    QLineEdit* edtCalib = nullptr;
    QStatusBar* stsBar = nullptr;
    QLabel* stsBarText = nullptr; // the status bar's one text panel
    QProgressBar* pgsBar = nullptr;

  public slots:
    void cboTypeChange();
    void chkLB1Click();
    void chkLB2Click();
    void chkLB3Click();

    void cmdReadClick();
    void cmdWriteClick();
    void cmdVerifyClick();
    void cmdSignatureClick();
    void cmdLockBitsClick();
    void cmdDispBufferClick();
    void cmdReloadFileClick();
    void cmdOpenFileClick();
    void cmdSaveFileClick();
    void cmdAboutClick();
    void cmdConfigBitsClick();

  signals:
    // After FormClose: the run that shows this window ends here.
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose

  private:
    void createControls();
    void connectControls();
    void FormShow();
    void FormClose();
    void chkLBClick(QCheckBox* box, uint16_t bit);
    void selectDeviceInList();
    void refreshChecksumField();
    void loadFailed(const QString& caption);
    void loadHexFileOrFail();
    uint16_t selectedLockBits() const;
    void showProgress(bool reset, const QString& text);
    void endProgress();

    TfrmAbout* m_about = nullptr;
    TfrmSplash* m_splash = nullptr;
    fuses::TfrmConfigBits* m_configBits = nullptr;
    buffer::TfrmDispBuf* m_dispBuf = nullptr;

    QString m_savedStatus;        // the status text a running Read/Write/Verify replaced
    bool m_progressShown = false; // between steps 2 and 5 of Read, Write, Verify
    bool m_centred = false;
};

// Read-out texts.
QString SignatureFieldStart();   // " 00 00 00"
QString CalibrationFieldStart(); // "00 00 00 00"
QString HexFileStatusText(const QString& hexFilePath);

} // namespace varnex::app
