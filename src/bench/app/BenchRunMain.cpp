// varnex-bench-run: runs the program's command handlers offscreen against the bench and
// prints what the window showed, one JSON line per command. See README.md.
#include "app/Application.h"
#include "bench/app/BenchRunner.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    // The runner never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    varnex::app::VarnexApplication application(argc, argv);
    varnex::app::SetApplicationTitle();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.contains(QLatin1String("--help"))) {
        out << varnex::bench::BenchRunUsage();
        return 0;
    }
    return varnex::bench::RunBenchCommands(args, out, err);
}
