#include "core/Liveness.h"

#include <chrono>

namespace varnex::core
{

namespace
{
std::function<void()> hook;
std::function<void()> instructionHook;
std::chrono::steady_clock::time_point last;
unsigned calls = 0;
} // namespace

void SetKeepAliveHook(std::function<void()> h)
{
    hook = std::move(h);
    last = std::chrono::steady_clock::now();
}

void KeepAlive()
{
    if (!hook)
        return;
    // Reading the clock costs more than the call itself: look at it every 16th call only.
    if ((++calls & 15u) != 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(kKeepAliveIntervalMs))
        return;
    last = now;
    hook();
}

void SetInstructionHook(std::function<void()> h)
{
    instructionHook = std::move(h);
}

void BeforeInstruction()
{
    if (instructionHook)
        instructionHook();
}

} // namespace varnex::core
