#pragma once
// The About window: title, version, picture and the three credit lines, with the alert sound
// on every showing. Created once at start-up and only hidden between showings.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace varnex::app
{

class TfrmAbout : public QDialog
{
    Q_OBJECT
  public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* lblAboutTitle = nullptr;
    QLabel* lblAboutVer = nullptr;
    QLabel* imgAbout = nullptr;
    QLabel* lblAboutM1 = nullptr;
    QLabel* lblAboutM2 = nullptr;
    QLabel* lblAboutM3 = nullptr;
    QPushButton* OKButton = nullptr;

  public slots:
    void OKButtonClick();

  protected:
    // FormShow: decode the three lines again, then the alert sound.
    void showEvent(QShowEvent* event) override;
};

} // namespace varnex::app
