#pragma once
// varnex-bench-run: the real main-window command handlers, offscreen, against the bench.
//
//   varnex-bench-run [OPTION]... COMMAND...
//
// Prints one JSON object per line: start-up first, then one per command. Exit status 0 when no
// command showed an error or warning box, 1 otherwise, 2 for bad usage. See README.md.

#include <QStringList>
#include <QTextStream>

namespace varnex::bench
{

// Runs the whole program for the given arguments (without the program name); a
// QApplication must exist. Writes the JSON lines to out and usage errors to err.
int RunBenchCommands(const QStringList& args, QTextStream& out, QTextStream& err);

QString BenchRunUsage();

} // namespace varnex::bench
