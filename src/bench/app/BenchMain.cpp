// varnex-bench: the whole program, unchanged, with the simulated bench as its port bus and a
// Target Board window beside the main window.
#include "app/Application.h"
#include "app/UnitFormMain.h"
#include "bench/app/BenchRig.h"
#include "bench/app/UnitFormTargetBoard.h"

#include <QScreen>
#include <QTimer>

#include <algorithm>

int main(int argc, char** argv)
{
    varnex::app::VarnexApplication application(argc, argv);
    varnex::bench::BenchRig rig;
    const QString setupPath = varnex::bench::DefaultBoardSetupPath();
    rig.apply(varnex::bench::LoadBoardSetup(setupPath));

    std::unique_ptr<varnex::bench::TfrmTargetBoard> board;
    varnex::app::StartOptions options;
    options.extend = [&](varnex::app::AppWindows& windows) {
        board = std::make_unique<varnex::bench::TfrmTargetBoard>(rig, setupPath);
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
    };
    const int result = varnex::app::RunApplication(rig.bus(), options);
    board.reset();
    return result;
}
