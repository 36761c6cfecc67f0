#pragma once
// Runs the commands of a parsed command line through the device dispatch, with the shared
// state and the dialog interface the window uses, against a port bus or the simulated bench.

#include "cli/CliOptions.h"
#include "link/PortBus.h"

#include <QTextStream>

namespace varnex::cli
{

// Installs the handlers of SIGINT, SIGTERM and SIGHUP: each asks the run to stop at the next
// instruction boundary.
void InstallStopSignals();
// Whether a stop was asked (by a signal or RequestStop()).
bool StopRequested();
void RequestStop();
// Forgets an asked stop (tests run several runs in one process).
void ClearStopForTests();

// Runs the commands; the exit status. port is the real port's bus; it is not used (and may
// be null) when options.bench is set. progressToTerminal: draw the progress line on stderr.
int RunCommands(const Options& options, link::PortBus* port, QTextStream& out, QTextStream& err,
                bool progressToTerminal);

} // namespace varnex::cli
