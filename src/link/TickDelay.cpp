#include "link/TickDelay.h"
#include "core/Liveness.h"
#include "link/PortIo.h"

#include <chrono>

namespace varnex::link
{

namespace
{
unsigned delayTimeouts = 0;

// Host time a DelayTicks(n) may take before it gives up: the n ticks themselves plus 50 ms
// for a slow bus, a busy machine and the window's repaints.
constexpr std::chrono::milliseconds kDelaySlack{50};

// Reading the host clock costs about as much as a poll: look at it every 8th poll (32 port
// accesses, about 32 us on a real port).
constexpr unsigned kPollsPerClockCheck = 8;

// A poll is four port accesses; each takes at least about 1 us on an ISA-speed port and on the
// bench (whose time moves only with accesses). On ppdev the timer model answers at once, so
// the polls come faster and the host-clock deadline is what ends a wait that never counts.
constexpr std::chrono::microseconds kShortestPoll{4};
} // namespace

void TimerStart(uint16_t mode)
{
    // Open the channel 2 gate (bit 0), speaker data off (bit 1); bits 2..7 as read.
    const uint16_t v = PortRead(kPortSystemControl);
    PortWrite(kPortSystemControl, (v & 0xFD) | 0x01);
    PortWrite(kPortTimerControl, mode);
}

void TimerStop()
{
    // Channel 2, low then high byte, mode 3 (square wave), binary: how the BIOS leaves it.
    PortWrite(kPortTimerControl, 0xB6);
    const uint16_t v = PortRead(kPortSystemControl);
    PortWrite(kPortSystemControl, v & 0xFC);
}

void DelayTicks(uint16_t n)
{
    if (n == 0)
        return;
    PortWrite(kPortTimerCounter2, n & 0xFF);
    PortRead(kPortSystemControl); // only spaces the two writes to the counter
    PortWrite(kPortTimerCounter2, n >> 8);

    // Mode 0 loads the count one tick after its high byte and counts down through 0 to
    // 0xFFFF: bit 7 of the high byte turns 1 after n + 2 ticks. A channel that does not
    // count (no timer, no port permission) would keep us here for ever, so the wait is
    // bounded by host time. Host time alone is not enough: a process that the system does not
    // run for a while (a loaded machine) sees its deadline pass while the timer, or the
    // bench's clock that moves only with accesses, has not yet reached the count. So it also
    // takes as many polls as the whole bound could hold before giving up.
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::nanoseconds(uint64_t(n) * 1000000000u / kTimerHz) + kDelaySlack;
    const auto deadline = Clock::now() + limit;
    const uint64_t minPolls = static_cast<uint64_t>(limit / kShortestPoll);
    uint64_t polls = 0;
    for (;;) {
        // 0x00 latches channel 0, not channel 2: channel 2 is read while it runs, low byte
        // first. Two reads per poll keep the low/high order in step.
        PortWrite(kPortTimerControl, 0x00);
        PortRead(kPortTimerCounter2);
        PortRead(kPortSystemControl);
        const uint16_t high = PortRead(kPortTimerCounter2);
        if (high & 0x80)
            return;
        core::KeepAlive();
        if (++polls % kPollsPerClockCheck == 0 && polls >= minPolls && Clock::now() >= deadline) {
            ++delayTimeouts;
            return;
        }
    }
}

unsigned DelayTimeouts()
{
    return delayTimeouts;
}

} // namespace varnex::link
