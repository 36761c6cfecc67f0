#pragma once
// The Target Board window of varnex-bench: the chip in the socket, power, where the cable is,
// pacing, the board's faults, a read-only view of the chip and live counters, and a recorder
// for the cable as a VCD file. Everything it sets is saved in its own small file.

#include "bench/BenchRig.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace varnex::bench
{

class TfrmTargetBoard : public QWidget
{
    Q_OBJECT
  public:
    TfrmTargetBoard(BenchRig& rig, QString setupPath, QWidget* parent = nullptr);
    ~TfrmTargetBoard() override;

    // Redraws the counters, and the chip view when the chip took instructions since.
    void refresh();

    QComboBox* cboChip = nullptr;
    QCheckBox* chkPower = nullptr;
    QComboBox* cboCable = nullptr;
    QComboBox* cboPacing = nullptr;
    QComboBox* cboFault = nullptr;
    QLineEdit* edtFaultArgs = nullptr;
    QPushButton* cmdApplyFault = nullptr;
    QPushButton* cmdClearFaults = nullptr;
    QListWidget* lstFaults = nullptr;
    QPlainTextEdit* txtChip = nullptr;
    QLabel* lblCounters = nullptr;
    QPushButton* cmdTrace = nullptr;

  private:
    void cboChipChange();
    void chkPowerClick();
    void cboCableChange();
    void cboPacingChange();
    void cmdApplyFaultClick();
    void cmdClearFaultsClick();
    void cmdTraceClick();
    void showSetup();
    void save();
    QString chipView() const;

    BenchRig& m_rig;
    QString m_setupPath;
    QTimer m_timer;
    uint32_t m_shownInstructions = UINT32_MAX;
};

} // namespace varnex::bench
