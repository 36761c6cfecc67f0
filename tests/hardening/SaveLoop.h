#pragma once
// Two known states of the program, and the loop that saves them alternately: the child
// process of the interrupted-save test runs it until it is killed.

#include <QString>

namespace varnex::hardening
{

// The argument that makes the test executable run the save loop instead of the tests:
//     test_hardening --save-loop <folder>
inline constexpr const char* kSaveLoopArgument = "--save-loop";

// Puts the shared state in version 0 or 1: two devices of different sizes (so the hex files
// differ in length as well as content), two buffer patterns, two sets of fuse and lock
// bytes. The hex file is <folder>/program.hex; the settings go to <folder>.
void ApplyVersion(int version, const QString& folder);

// One save of what the user would have on disk: the hex file, then the settings file.
void SaveBoth();

// Saves version 1, 0, 1, ... in `folder`. After the first pair it writes one byte to
// readyFd so the parent knows the loop is under way. Returns after maxSeconds (a guard
// should the parent never kill it); the return value is the process's exit code.
int RunSaveLoop(const QString& folder, int readyFd, int maxSeconds);

} // namespace varnex::hardening
