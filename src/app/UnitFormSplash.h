#pragma once
// The splash window: shown once, not modally, over the main window at start-up; it closes
// itself after kSplashMs and is then gone for good. Keep the pointer and never delete the
// object: after its first close show() does nothing, so a main window that becomes visible
// again cannot bring it back.

#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

namespace varnex::app
{

constexpr int kSplashMs = 5000;

class TfrmSplash : public QDialog
{
    Q_OBJECT
  public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    // The creation-parameters hook: the dialog's window flags without the title bar.
    static Qt::WindowFlags CreateParams(Qt::WindowFlags dialogFlags);

    // True once the window has been closed: it is never shown again.
    bool destroyed() const { return m_destroyed; }

    void setVisible(bool visible) override;
    void reject() override;

    QFrame* Panel1 = nullptr;
    QLabel* lblAboutTitle = nullptr;
    QLabel* lblAboutVer = nullptr;
    QLabel* imgAbout = nullptr;
    QLabel* lblAboutM1 = nullptr;
    QLabel* lblAboutM2 = nullptr;
    QLabel* lblAboutM3 = nullptr;
    QTimer* Timer1 = nullptr; // one-shot, kSplashMs, started by FormShow

  public slots:
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* event) override;   // FormShow
    void closeEvent(QCloseEvent* event) override; // FormClose: the window is destroyed

  private:
    void destroyWindow();
    bool m_destroyed = false;
};

} // namespace varnex::app
