#include "bench/app/BenchProgram.h"

#include "app/Application.h"
#include "bench/BenchRig.h"
#include "bench/app/UnitFormTargetBoard.h"
#include "buffer/Settings.h"
#include "devices/Catalogue.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace varnex::bench
{

QString BenchSettingsDirectory()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(config).filePath(QStringLiteral("bench"));
}

std::optional<ChipModel> ChipForDevice(int device)
{
    if (device < 0 || device >= devices::kDeviceCount)
        return std::nullopt;
    return ChipModelFromName(devices::kDevices[device].name);
}

int RunBenchProgram(const BenchProgramOptions& options)
{
    buffer::SetSettingsDirectory(options.settingsDir);
    BenchRig rig;
    // A board never set up before holds the chip of the device the main window starts with,
    // so that a first Write answers; that device is known once the main window has read the
    // settings file.
    const bool freshBoard = !QFileInfo::exists(options.setupPath);
    rig.apply(LoadBoardSetup(options.setupPath));

    std::unique_ptr<TfrmTargetBoard> board;
    app::StartOptions start;
    start.extend = [&](app::AppWindows& windows) {
        if (freshBoard)
            if (const auto chip = ChipForDevice(windows.frmMain->cboType->currentIndex()))
                rig.setChip(*chip);
        board = std::make_unique<TfrmTargetBoard>(rig, options.setupPath);
        board->show();
        // Beside the main window once that has centred itself on the screen; the pair is moved
        // left as far as needed to keep the board on the screen.
        QTimer::singleShot(0, board.get(), [&board, main = windows.frmMain.get()] {
            QRect m = main->frameGeometry();
            const QRect screen = main->screen()->availableGeometry();
            const int overflow = m.right() + 12 + board->frameGeometry().width() - screen.right();
            if (overflow > 0) {
                const int shift = std::min(overflow, m.left() - screen.left());
                main->move(m.left() - shift, m.top());
                m = main->frameGeometry();
            }
            board->move(m.right() + 12, m.top());
        });
        if (options.started)
            options.started(windows, *board, rig);
    };
    const int result = app::RunApplication(rig.bus(), start);
    board.reset();
    buffer::SetSettingsDirectory(QString());
    return result;
}

} // namespace varnex::bench
