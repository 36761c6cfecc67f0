#pragma once
// The buffer hex display: 256 cells of DataBuffer at a time in a 17 x 17 grid (a header row
// of column offsets, a header column of row addresses), a scroll bar over the device range,
// and the Clear Buffer and Fill Buffer commands. Created once at start-up; Close only hides
// it. After a change to the buffer it updates the main window through BufferHost.

#include <QDialog>
#include <cstdint>

class QPushButton;
class QScrollBar;
class QTableWidget;

namespace varnex::buffer
{

class BufferHost;
class TfrmFillBuffer;

class TfrmDispBuf : public QDialog
{
    Q_OBJECT
  public:
    // FormCreate: InitDataGrid, scroll maximum DeviceSize - 256 (DeviceSize must be set).
    explicit TfrmDispBuf(BufferHost& host, QWidget* parent = nullptr);

    // The fill dialog it shows (created after this window at start-up). Without one it uses a
    // fill dialog of its own.
    void setFillBuffer(TfrmFillBuffer* fill);
    TfrmFillBuffer* fillBuffer();

    void InitDataGrid();
    // Header column and the 256 data cells from `start` rounded down to a grid row.
    void UpdateGridDisp(uint16_t start);

    // Its position is the first cell shown; the main window sets its maximum to
    // DeviceSize - 256 on every device change.
    QScrollBar* ScrollBar1 = nullptr;
    QTableWidget* strGrid = nullptr;
    QPushButton* cmdClrBuffer = nullptr;
    QPushButton* cmdFillBuffer = nullptr;
    QPushButton* cmdClose = nullptr;

  public slots:
    void ScrollBar1Scroll();
    void cmdClrBufferClick();
    void cmdFillBufferClick();
    void cmdCloseClick();

  protected:
    void showEvent(QShowEvent* event) override;
    // The wheel over the grid moves ScrollBar1, as it would over the bar itself.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    BufferHost& m_host;
    TfrmFillBuffer* m_fill = nullptr;
};

} // namespace varnex::buffer
