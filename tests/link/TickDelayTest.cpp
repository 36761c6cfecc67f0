// The timer accesses of TimerStart, TimerStop and DelayTicks, and how long a delay lasts on
// the virtual 8254.

#include "link/TickDelay.h"
#include "LinkBench.h"
#include "bench/ChipBase.h"
#include "core/Liveness.h"
#include "pit/VirtualPit.h"

#include <chrono>
#include <thread>

namespace varnex::test
{
namespace
{

using bench::TracedAccess;
using pit::VirtualPit;

struct Access {
    bool write;
    uint16_t port;
    uint8_t value; // for reads: the value read (checked only when asked)
};
constexpr uint8_t kAnyValue = 0;
constexpr bool W = true;
constexpr bool R = false;

void expectPrefix(const std::vector<TracedAccess>& got, const std::vector<Access>& want, bool checkReadValues)
{
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].write, want[i].write);
        EXPECT_EQ(got[i].port, want[i].port);
        if (want[i].write || checkReadValues) {
            EXPECT_EQ(got[i].value, want[i].value);
        }
    }
}

using TimerTest = LinkBench;

TEST_F(TimerTest, StartOpensTheGateAndSilencesTheSpeaker)
{
    bus.pit().setSystemControl(0x32);
    link::TimerStart(0xB0);
    expectPrefix(trace.accesses(), {{R, 0x61, 0x32}, {W, 0x61, 0x31}, {W, 0x43, 0xB0}}, true);
    EXPECT_EQ(trace.accesses().size(), 3u);
    EXPECT_TRUE(bus.pit().gate());
    EXPECT_FALSE(bus.pit().speakerEnabled());
    EXPECT_EQ(bus.pit().mode(), 0);
}

TEST_F(TimerTest, StopLeavesModeThreeWithTheGateClosed)
{
    bus.pit().setSystemControl(0x33);
    link::TimerStop();
    expectPrefix(trace.accesses(), {{W, 0x43, 0xB6}, {R, 0x61, 0x33}, {W, 0x61, 0x30}}, true);
    EXPECT_EQ(trace.accesses().size(), 3u);
    EXPECT_FALSE(bus.pit().gate());
    EXPECT_FALSE(bus.pit().speakerEnabled());
    EXPECT_EQ(bus.pit().mode(), 3);
}

TEST_F(TimerTest, DelayZeroTouchesNoPort)
{
    link::TimerStart(0xB0);
    trace.clear();
    link::DelayTicks(0);
    EXPECT_TRUE(trace.accesses().empty());
}

// One row per count: the two bytes written to 0x42 and the wait of n + 2 ticks, measured on
// the virtual clock from the high byte to the read that ends the wait.
struct DelayCase {
    uint16_t n;
    uint8_t low, high;
};

class DelayTicksTest : public LinkBench, public ::testing::WithParamInterface<DelayCase>
{
};

TEST_P(DelayTicksTest, ReloadsChannelTwoAndWaitsForTheWrap)
{
    const DelayCase c = GetParam();
    link::TimerStart(0xB0);
    // A previous delay leaves the channel counting; the next one must reload it.
    link::DelayTicks(500);
    trace.clear();
    const unsigned timeoutsBefore = link::DelayTimeouts();

    link::DelayTicks(c.n);

    const auto& a = trace.accesses();
    expectPrefix(a, {{W, 0x42, c.low}, {R, 0x61, kAnyValue}, {W, 0x42, c.high}}, false);
    ASSERT_EQ((a.size() - 3) % 4, 0u) << "polls of four accesses each";
    const size_t polls = (a.size() - 3) / 4;
    ASSERT_GE(polls, 1u);
    for (size_t p = 0; p < polls; ++p) {
        SCOPED_TRACE(p);
        const TracedAccess* poll = &a[3 + 4 * p];
        EXPECT_TRUE(poll[0].write && poll[0].port == 0x43 && poll[0].value == 0x00);
        EXPECT_TRUE(!poll[1].write && poll[1].port == 0x42);
        EXPECT_TRUE(!poll[2].write && poll[2].port == 0x61);
        EXPECT_TRUE(!poll[3].write && poll[3].port == 0x42);
        // Only the last poll sees bit 7 of the high byte set.
        EXPECT_EQ((poll[3].value & 0x80) != 0, p == polls - 1);
    }

    const uint64_t loaded = VirtualPit::ticksAt(a[2].ns);
    const uint64_t ended = VirtualPit::ticksAt(a.back().ns);
    EXPECT_GE(ended - loaded, uint64_t(c.n) + 2);
    // The wait ends at the first poll after the wrap: the poll before saw at most n + 1
    // ticks, and one poll later (4 accesses of 1 us) is at most 5 ticks on.
    EXPECT_LE(ended - loaded, uint64_t(c.n) + 1 + 5);
    if (polls > 1) {
        EXPECT_LT(VirtualPit::ticksAt(a[a.size() - 5].ns) - loaded, uint64_t(c.n) + 2);
    }
    EXPECT_EQ(link::DelayTimeouts(), timeoutsBefore);
}

INSTANTIATE_TEST_SUITE_P(Counts, DelayTicksTest,
                         ::testing::Values(DelayCase{1, 0x01, 0x00}, DelayCase{13, 0x0D, 0x00},
                                           DelayCase{1194, 0xAA, 0x04}, DelayCase{29829, 0x85, 0x74},
                                           DelayCase{0x7FFF, 0xFF, 0x7F}));

// Counts with bit 15 set are out of range: the first poll, a few ticks after the load,
// already sees bit 7 of the high byte and the call returns without waiting.
TEST_F(TimerTest, CountsWithBitFifteenSetReturnAtTheFirstPoll)
{
    link::TimerStart(0xB0);
    for (uint16_t n : {0x9000, 0xC000, 0xFFFF}) {
        SCOPED_TRACE(n);
        trace.clear();
        link::DelayTicks(n);
        EXPECT_EQ(trace.accesses().size(), 3u + 4u);
    }
}

// A channel that never counts must not hang the program: each wait gives up after n ticks
// plus 50 ms of host time, is counted, and keeps the window alive meanwhile.
class StuckTimerBus final : public link::PortBus
{
  public:
    void out(uint16_t, uint8_t) override {}
    uint8_t in(uint16_t) override { return 0x00; }
};

TEST_F(TimerTest, DelayOnATimerThatDoesNotCountGivesUpAndIsCounted)
{
    StuckTimerBus stuck;
    struct Row {
        const char* what;
        link::PortBus* bus;
    } rows[] = {{"gate never opened (no TimerStart)", &bus}, {"ports read 0x00", &stuck}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        link::InstallPortBus(row.bus);
        int keepAlives = 0;
        core::SetKeepAliveHook([&] { ++keepAlives; });
        const unsigned before = link::DelayTimeouts();
        const auto start = std::chrono::steady_clock::now();
        link::DelayTicks(1194); // 1 ms
        const auto took = std::chrono::steady_clock::now() - start;
        core::SetKeepAliveHook({});
        EXPECT_EQ(link::DelayTimeouts(), before + 1);
        EXPECT_GE(took, std::chrono::milliseconds(51));
        EXPECT_GE(keepAlives, 1);
    }
    // The bench channel really was stuck: gate closed, count held at the loaded value.
    EXPECT_FALSE(bus.pit().gate());
}

// The process may not run for a while on a loaded machine. The bench's clock moves only with
// accesses, so the count has not moved meanwhile either: the wait must still last its ticks,
// not give up because host time ran past its bound.
class StallingBus final : public link::PortBus
{
  public:
    explicit StallingBus(link::PortBus& inner) : m_inner(inner) {}
    void out(uint16_t port, uint8_t value) override { m_inner.out(port, value); }
    uint8_t in(uint16_t port) override
    {
        if (port == 0x42 && !m_stalled) {
            m_stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        return m_inner.in(port);
    }

  private:
    link::PortBus& m_inner;
    bool m_stalled = false;
};

TEST_F(TimerTest, DelayOutlastsAStallOfTheHostProcess)
{
    link::TimerStart(0xB0);
    StallingBus stalling(bus);
    link::InstallPortBus(&stalling);
    const unsigned before = link::DelayTimeouts();
    const uint64_t start = bus.clock().nowNs();
    link::DelayTicks(29829); // 25 ms of timer; the stall alone is longer than 25 ms + 50 ms
    const uint64_t tookNs = bus.clock().nowNs() - start;
    EXPECT_EQ(link::DelayTimeouts(), before);
    EXPECT_GE(tookNs, bench::TicksToNs(29829 + 2));
}

} // namespace
} // namespace varnex::test
