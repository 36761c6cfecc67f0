// The virtual 8254 channel 2 and port 0x61, driven through the bench bus the way a PC
// program would, with time set by the test.

#include "pit/VirtualPit.h"
#include "bench/BenchBus.h"
#include "core/Globals.h"

#include <gtest/gtest.h>
#include <thread>

namespace varnex::test
{
namespace
{

using pit::VirtualPit;

class PitTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        bus.clock().setAccessNs(0); // time moves only when the test says so
    }
    // The bench is built after the shared state is reset: this member comes first.
    struct StateReset {
        StateReset() { core::ResetSharedState(); }
    } m_stateReset;
    // Waits until the next tick edge has passed, then k more ticks.
    void waitTicks(uint64_t k)
    {
        const uint64_t now = bus.clock().nowNs();
        const uint64_t t = VirtualPit::ticksAt(now);
        // First ns at which tick t + k has happened.
        uint64_t target = (t + k) * 1000000000ull / VirtualPit::kHz;
        while (VirtualPit::ticksAt(target) < t + k)
            ++target;
        if (target > now)
            bus.clock().advance(target - now);
    }
    void load(uint8_t control, uint16_t count)
    {
        bus.out(0x43, control);
        bus.out(0x42, count & 0xFF);
        bus.out(0x42, count >> 8);
    }
    uint16_t readRunning()
    {
        const uint8_t lo = bus.in(0x42);
        const uint8_t hi = bus.in(0x42);
        return static_cast<uint16_t>(lo | hi << 8);
    }

    bench::BenchBus bus;
};

TEST_F(PitTest, ModeZeroLoadsOneTickAfterTheHighByteAndCountsThroughZero)
{
    bus.out(0x61, 0x01);
    waitTicks(0);
    load(0xB0, 3);
    // Rows: ticks after the high byte, count read.
    const struct {
        uint64_t tick;
        uint16_t count;
    } rows[] = {{1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 0xFFFF}, {6, 0xFFFE}, {65540, 0}, {65541, 0xFFFF}};
    uint64_t at = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tick);
        waitTicks(r.tick - at);
        at = r.tick;
        EXPECT_EQ(readRunning(), r.count);
    }
}

TEST_F(PitTest, NoCountIsLoadedBeforeTheNextTick)
{
    bus.out(0x61, 0x01);
    load(0xB0, 0x1234);
    waitTicks(7);
    load(0xB0, 0x00F0);
    // Same tick as the high byte: the old count, held since the control word.
    EXPECT_EQ(bus.pit().countNow(), 0x122E);
    waitTicks(1);
    EXPECT_EQ(bus.pit().countNow(), 0x00F0);
}

TEST_F(PitTest, UnlatchedReadsAlternateLowAndHighWhileRunning)
{
    bus.out(0x61, 0x01);
    load(0xB0, 0x4321);
    waitTicks(1);
    EXPECT_EQ(bus.in(0x42), 0x21);
    waitTicks(0x22); // low byte passes 0: the high byte read is of the running count
    EXPECT_EQ(bus.in(0x42), 0x42);
    EXPECT_EQ(bus.in(0x42), 0xFF);
    EXPECT_EQ(bus.in(0x42), 0x42);
}

TEST_F(PitTest, ChannelZeroLatchLeavesChannelTwoRunningChannelTwoLatchFreezesIt)
{
    bus.out(0x61, 0x01);
    load(0xB0, 0x1000);
    waitTicks(1);
    bus.out(0x43, 0x00); // counter latch, channel 0
    waitTicks(0x10);
    EXPECT_EQ(readRunning(), 0x0FF0);

    bus.out(0x43, 0x80); // counter latch, channel 2
    waitTicks(0x100);
    EXPECT_EQ(bus.in(0x42), 0xF0);
    waitTicks(0x100);
    EXPECT_EQ(bus.in(0x42), 0x0F);
    // The latch is spent: reads follow the count again.
    EXPECT_EQ(readRunning(), 0x0DF0);
}

TEST_F(PitTest, ReadBackLatchesCountAndStatusOfChannelTwo)
{
    bus.out(0x61, 0x01);
    load(0xB0, 0x0800);
    waitTicks(1);
    bus.out(0x43, 0xC8); // read-back, count and status, channel 2
    waitTicks(5);
    // Status: OUT low, count loaded, low-then-high, mode 0, binary.
    EXPECT_EQ(bus.in(0x42), 0x30);
    EXPECT_EQ(readRunning(), 0x0800);
}

TEST_F(PitTest, ClosedGateHoldsTheModeZeroCount)
{
    bus.out(0x61, 0x01);
    load(0xB0, 100);
    waitTicks(11);
    EXPECT_EQ(bus.pit().countNow(), 90);
    bus.out(0x61, 0x00);
    waitTicks(1000);
    EXPECT_EQ(bus.pit().countNow(), 90);
    EXPECT_FALSE(bus.pit().out());
    bus.out(0x61, 0x01);
    waitTicks(90);
    EXPECT_EQ(bus.pit().countNow(), 0);
    EXPECT_TRUE(bus.pit().out());
}

TEST_F(PitTest, TicksRunAtTheTimerClockRate)
{
    bus.out(0x61, 0x01);
    load(0xB0, 0xFFFF);
    waitTicks(1);
    const uint16_t start = bus.pit().countNow();
    bus.clock().advance(10'000'000); // 10 ms = 11931.82 ticks
    const uint16_t moved = static_cast<uint16_t>(start - bus.pit().countNow());
    EXPECT_GE(moved, 11931);
    EXPECT_LE(moved, 11932);
    EXPECT_EQ(VirtualPit::ticksAt(1'000'000'000ull), 1193182u);
    EXPECT_EQ(VirtualPit::ticksAt(3600'000'000'000ull), 3600ull * 1193182u); // no overflow in an hour
}

TEST_F(PitTest, ModeThreeIsASquareWave)
{
    bus.out(0x61, 0x03);
    load(0xB6, 1000); // mode 3, about 1193 Hz
    waitTicks(1);
    EXPECT_EQ(bus.pit().mode(), 3);
    EXPECT_TRUE(bus.pit().out());
    EXPECT_EQ(bus.pit().countNow(), 1000);
    waitTicks(100);
    EXPECT_EQ(bus.pit().countNow(), 800); // down by two each tick
    waitTicks(400);
    EXPECT_FALSE(bus.pit().out()); // second half
    waitTicks(500);
    EXPECT_TRUE(bus.pit().out()); // reloaded, first half again
    // Gate low: counting stops with OUT high; gate high reloads one tick later.
    waitTicks(600);
    bus.out(0x61, 0x02);
    EXPECT_TRUE(bus.pit().out());
    waitTicks(10000);
    bus.out(0x61, 0x03);
    waitTicks(1);
    EXPECT_EQ(bus.pit().countNow(), 1000);
}

TEST_F(PitTest, PortSixtyOneKeepsItsStatusBitsAndGatesChannelTwo)
{
    const struct {
        uint8_t preset, written, reads;
        bool gate;
    } rows[] = {{0x32, 0x31, 0x31, true},
                {0x33, 0x30, 0x30, false},
                {0x20, 0xFF, 0x2F, true},
                {0xF0, 0x00, 0xF0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.preset));
        bus.pit().setSystemControl(r.preset);
        EXPECT_EQ(bus.in(0x61), r.preset);
        bus.out(0x61, r.written);
        EXPECT_EQ(bus.in(0x61), r.reads);
        EXPECT_EQ(bus.pit().gate(), r.gate);
    }
}

// The same model on the host's clock, as the real-hardware bus runs it.
TEST(PitOnHostClock, CountsWithHostTime)
{
    core::ResetSharedState();
    pit::HostTimeSource host;
    VirtualPit pit(host);
    pit.writeSystemControl(0x01);
    pit.writeControl(0xB0);
    pit.writeCounter(0x52); // 2386 ticks = 2 ms
    pit.writeCounter(0x09);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_TRUE(pit.out());
}

} // namespace
} // namespace varnex::test
