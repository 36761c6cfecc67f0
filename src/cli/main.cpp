// varnex-cli: the device operations from a terminal or a script, on the real cable or on the
// simulated bench, without a display. See README.md ("Command line") and --help.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "platform/PortAccess.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace varnex;

int main(int argc, char** argv)
{
    // Past a file-size limit (ulimit -f) a write raises SIGXFSZ, which would end the run with
    // status 153 halfway through a save; ignored, the write fails with "File too large" like a
    // full disk, the earlier file stays whole and the run reports it with status 1.
    std::signal(SIGXFSZ, SIG_IGN);
    // Parsing opens no file and needs no privilege; port access comes before anything else.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (parsed.action) {
    case cli::ParseResult::Action::Help:
        out << cli::HelpText();
        return cli::kExitOk;
    case cli::ParseResult::Action::Version:
        out << cli::VersionText();
        return cli::kExitOk;
    case cli::ParseResult::Action::Usage:
        err << "varnex-cli: " << parsed.error << "\nTry 'varnex-cli --help' for more information.\n";
        return cli::kExitUsage;
    case cli::ParseResult::Action::Run:
        break;
    }
    const cli::Options& options = parsed.options;

    // The real port exactly as the window gets it, before the application object: direct I/O
    // (a sudo, pkexec or doas start drops back to the user here, capabilities are given up,
    // plugin sources limited), ppdev, or none. The bench needs none and claims no real port.
    std::optional<platform::PortAccess> access;
    if (!options.bench) {
        access = platform::ObtainPortAccess(argc, argv);
        if (access->kind == platform::AccessKind::None) {
            err << "varnex-cli: " << QString(access->problem).replace(u'\r', u'\n') << "\n";
            return cli::kExitNoAccess;
        }
    }

    QCoreApplication application(argc, argv);
    cli::InstallStopSignals();
    const bool progress = !options.quiet && isatty(STDERR_FILENO);
    return cli::RunCommands(options, access ? access->bus.get() : nullptr, out, err, progress);
}
