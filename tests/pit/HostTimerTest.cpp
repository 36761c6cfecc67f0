// The timer model as the ppdev bus serves it: on the host's clock, with accesses that take no
// time, a tick delay still lasts its ticks.
#include "pit/HostTimer.h"
#include "link/PortBus.h"
#include "link/TickDelay.h"
#include "pit/VirtualPit.h"

#include <gtest/gtest.h>

#include <chrono>

namespace varnex::test
{
namespace
{

using pit::VirtualPit;

// Time that moves only when the test says so.
class StepTime final : public pit::TimeSource
{
  public:
    uint64_t nowNs() override { return ns; }
    uint64_t ns = 0;
};

class HostTimerBus final : public link::PortBus
{
  public:
    void out(uint16_t port, uint8_t value) override { timer.out(port, value); }
    uint8_t in(uint16_t port) override { return timer.in(port); }
    pit::HostTimer timer;
};

TEST(PendingLoad, AMode0CountIsPendingUntilTheTickAfterItsHighByte)
{
    StepTime time;
    VirtualPit pit(time);
    pit.writeSystemControl(0x01); // gate open
    pit.writeControl(0xB0);       // channel 2, low then high, mode 0
    EXPECT_FALSE(pit.pendingLoadTick()) << "no count written yet";
    time.ns = 5000;
    pit.writeCounter(13);
    EXPECT_FALSE(pit.pendingLoadTick()) << "only the low byte is written";
    pit.writeCounter(0);
    const auto due = pit.pendingLoadTick();
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, VirtualPit::ticksAt(5000) + 1);
    time.ns = (*due * 1000000000ull + VirtualPit::kHz - 1) / VirtualPit::kHz;
    EXPECT_EQ(pit.countNow(), 13);
    EXPECT_FALSE(pit.pendingLoadTick()) << "loaded";
}

TEST(PendingLoad, APeriodicCountBehindAClosedGateIsNothingToWaitFor)
{
    StepTime time;
    VirtualPit pit(time);
    pit.writeSystemControl(0x00); // gate closed
    pit.writeControl(0xB6);       // mode 3, as the BIOS leaves it
    pit.writeCounter(0x00);
    pit.writeCounter(0x10);
    EXPECT_FALSE(pit.pendingLoadTick());
}

// A poll that came before the count's load tick would read the previous count, which has run
// past 0 (bit 15 set), and end the delay at once. Each delay must last its n ticks at least.
TEST(HostTimer, EveryTickDelayLastsItsTicksBackToBack)
{
    HostTimerBus bus;
    link::InstallPortBus(&bus);
    link::TimerStart(0xB0);
    using Clock = std::chrono::steady_clock;
    for (const uint16_t n : {uint16_t(13), uint16_t(2), uint16_t(100)}) {
        const auto least = std::chrono::nanoseconds(uint64_t(n) * 1000000000ull / link::kTimerHz);
        for (int i = 0; i < 300; ++i) {
            const auto t0 = Clock::now();
            link::DelayTicks(n);
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
            ASSERT_GE(took.count(), least.count()) << "ns, DelayTicks(" << n << "), delay " << i;
        }
    }
    link::TimerStop();
    link::InstallPortBus(nullptr);
}

TEST(HostTimer, AnswersOnlyTheTimerPorts)
{
    pit::HostTimer timer;
    for (const uint16_t port : {uint16_t(0x42), uint16_t(0x43), uint16_t(0x61)})
        EXPECT_TRUE(pit::HostTimer::isTimerPort(port)) << port;
    for (const uint16_t port : {uint16_t(0x40), uint16_t(0x378), uint16_t(0x379), uint16_t(0x60)})
        EXPECT_FALSE(pit::HostTimer::isTimerPort(port)) << port;
    timer.out(0x61, 0x03);
    EXPECT_EQ(timer.in(0x61), 0x03);
    EXPECT_TRUE(timer.pit().gate());
    EXPECT_EQ(timer.in(0x43), 0xFF);
    EXPECT_EQ(timer.in(0x379), 0xFF);
}

} // namespace
} // namespace varnex::test
