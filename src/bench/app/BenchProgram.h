#pragma once
// varnex-bench as a function: the whole program, unchanged, on the bench's bus, with the
// Target Board window beside the main window. The bench keeps its own files: the board's
// setup and the program's settings file live in the bench's folders, never where the program
// for real hardware keeps its settings, so boxes ticked while playing on the bench (a fuse
// that disables reset, an external clock) are not what a later real Write programs.

#include "bench/ChipFactory.h"

#include <QString>
#include <functional>
#include <optional>

namespace varnex::app
{
struct AppWindows;
}

namespace varnex::bench
{

class BenchRig;
class TfrmTargetBoard;

// The folder where varnex-bench keeps the program's settings file: "bench" in the user's
// configuration folder, apart from both places the program for real hardware uses.
QString BenchSettingsDirectory();

// The chip model of the device at this index of the program's list (by its name), or nothing.
std::optional<ChipModel> ChipForDevice(int device);

struct BenchProgramOptions {
    QString setupPath;   // the Target Board's file; DefaultBoardSetupPath() in the program
    QString settingsDir; // the program's settings file; BenchSettingsDirectory() in the program
    // Called once the windows are up, before the run loop starts (tests drive the session).
    std::function<void(app::AppWindows&, TfrmTargetBoard&, BenchRig&)> started;
};

// Runs until the main window is closed; needs a VarnexApplication.
int RunBenchProgram(const BenchProgramOptions& options);

} // namespace varnex::bench
