// varnex-bench: the whole program, unchanged, with the simulated bench as its port bus and a
// Target Board window beside the main window.
#include "app/Application.h"
#include "bench/BenchRig.h"
#include "bench/app/BenchProgram.h"

int main(int argc, char** argv)
{
    varnex::app::VarnexApplication application(argc, argv);
    varnex::bench::BenchProgramOptions options;
    options.setupPath = varnex::bench::DefaultBoardSetupPath();
    options.settingsDir = varnex::bench::BenchSettingsDirectory();
    return varnex::bench::RunBenchProgram(options);
}
