#pragma once
// Long device operations run on the window's thread. The link calls KeepAlive() from its
// busy waits; at most every kKeepAliveIntervalMs of host time this runs the installed hook,
// which lets the window repaint (never take input), so the progress bar moves and the
// desktop does not mark the window as hung.

#include <functional>

namespace varnex::core
{

constexpr int kKeepAliveIntervalMs = 20;

void SetKeepAliveHook(std::function<void()> hook); // empty function removes it
void KeepAlive();

// The link calls BeforeInstruction() before it shifts out each serial instruction: the
// previous instruction and its wait are complete there, so a chip is never cut off in the
// middle of one. A program that stops on a signal installs a hook that throws; the window
// installs none.
void SetInstructionHook(std::function<void()> hook); // empty function removes it
void BeforeInstruction();

} // namespace varnex::core
