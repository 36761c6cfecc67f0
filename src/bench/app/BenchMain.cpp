// varnex-bench: the whole program, unchanged, with the simulated bench as its port bus and a
// Target Board window beside the main window.
#include "app/Application.h"
#include "app/UnitFormMain.h"
#include "bench/app/BenchRig.h"
#include "bench/app/UnitFormTargetBoard.h"

#include <QScreen>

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
        // Beside the main window, which centres itself on the screen.
        const QRect main = windows.frmMain->frameGeometry();
        board->move(main.right() + 12, main.top());
        board->show();
    };
    const int result = varnex::app::RunApplication(rig.bus(), options);
    board.reset();
    return result;
}
