// The parallel port, the cable and the socket as the PC and a chip see them, the clock under
// them, and the trace on top.

#include "bench/BenchBus.h"
#include "bench/TracingBus.h"
#include "bench/Vcd.h"
#include "core/Globals.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace varnex::bench
{
static bool operator==(const PinLevels& a, const PinLevels& b)
{
    return a.driven == b.driven && a.reset == b.reset && a.sck == b.sck && a.mosi == b.mosi;
}
} // namespace varnex::bench

namespace varnex::test
{
namespace
{

using bench::LoopWire;
using bench::PinLevels;

// Records every level change it is told about and drives MISO as set.
class ProbeChip final : public bench::SocketChip
{
  public:
    void setPins(const PinLevels& p, uint64_t nowNs) override
    {
        seen.push_back(p);
        times.push_back(nowNs);
    }
    bool miso(uint64_t) override { return drive; }
    std::vector<PinLevels> seen;
    std::vector<uint64_t> times;
    bool drive = true;
};

class CableTest : public ::testing::Test
{
  protected:
    void SetUp() override { core::ResetSharedState(); }
    // The bench is built after the shared state is reset: this member comes first.
    struct StateReset {
        StateReset() { core::ResetSharedState(); }
    } m_stateReset;
    bench::BenchBus bus;
    ProbeChip chip;
};

TEST_F(CableTest, StatusRegisterFollowsLoopAndMiso)
{
    bus.plug(chip);
    // Rows: data written, what the chip drives on MISO, status the PC reads.
    const struct {
        uint8_t data;
        bool chipMiso;
        uint8_t status;
    } rows[] = {
        {0x08, false, 0x5F}, // released: MISO floats high whatever the chip does
        {0x09, false, 0x7F}, // D0 loops to bit 5
        {0x00, true, 0x5F},  // driven, chip sends 1
        {0x00, false, 0x1F}, // driven, chip sends 0
        {0x01, false, 0x3F}, {0xB0, false, 0x1F},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.data));
        chip.drive = r.chipMiso;
        bus.out(0x378, r.data);
        EXPECT_EQ(bus.in(0x379), r.status);
        EXPECT_EQ(bus.in(0x378), r.data); // the data register reads back
    }
}

TEST_F(CableTest, EmptySocketAndMissingPortsFloatHigh)
{
    bus.out(0x378, 0x00);
    EXPECT_EQ(bus.in(0x379), 0x5F) << "empty socket: MISO floats";
    bus.attachCable(false);
    EXPECT_EQ(bus.in(0x379), 0x7F) << "no cable: every status input floats";
    bus.setPortBase(bench::VirtualParallelPort::kNoPort);
    for (uint16_t port : {0x378, 0x379, 0x278, 0x279, 0x3BC, 0x3BD, 0x40, 0x300})
        EXPECT_EQ(bus.in(port), 0xFF) << port;
}

TEST_F(CableTest, PortAnswersOnlyAtItsBase)
{
    for (uint16_t base : {0x378, 0x278, 0x3BC}) {
        SCOPED_TRACE(base);
        bus.setPortBase(base);
        bus.out(base, 0x01);
        EXPECT_EQ(bus.in(base + 1) & 0x20, 0x20);
        bus.out(base, 0x00);
        EXPECT_EQ(bus.in(base + 1) & 0x20, 0x00);
        for (uint16_t other : {0x379, 0x279, 0x3BD})
            if (other != base + 1) {
                EXPECT_EQ(bus.in(other), 0xFF) << other;
            }
    }
}

TEST_F(CableTest, LoopWireFaults)
{
    const struct {
        LoopWire wire;
        uint8_t peWithD0High, peWithD0Low;
    } rows[] = {
        {LoopWire::Wired, 0x20, 0x00}, {LoopWire::OpenHigh, 0x20, 0x20}, {LoopWire::ShortedLow, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.wire));
        bus.cable().setLoopWire(r.wire);
        bus.out(0x378, 0x01);
        EXPECT_EQ(bus.in(0x379) & 0x20, r.peWithD0High);
        bus.out(0x378, 0x00);
        EXPECT_EQ(bus.in(0x379) & 0x20, r.peWithD0Low);
    }
}

TEST_F(CableTest, ChipIsToldOnlyOfLevelChanges)
{
    bus.out(0x378, 0x08);
    bus.plug(chip);
    ASSERT_EQ(chip.seen.size(), 1u) << "a plugged chip learns the present levels";
    EXPECT_EQ(chip.seen[0], (PinLevels{false, false, false, false}));

    bus.out(0x378, 0x09); // D0 only: not a chip line
    bus.out(0x378, 0xB8); // lines written but not driven: the chip sees nothing new
    EXPECT_EQ(chip.seen.size(), 1u);
    bus.out(0x378, 0x80); // release low: RESET high driven
    bus.out(0x378, 0x90); // SCK up
    bus.out(0x378, 0x90); // same again: no change
    bus.out(0x378, 0xB0); // MOSI up
    bus.out(0x378, 0x08); // released
    const std::vector<PinLevels> want = {{false, false, false, false},
                                         {true, true, false, false},
                                         {true, true, true, false},
                                         {true, true, true, true},
                                         {false, false, false, false}};
    ASSERT_EQ(chip.seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(chip.seen[i], want[i]) << i;
    // Each change carries the time of its access: 1 us each.
    EXPECT_EQ(chip.times[1], 4000u);
    EXPECT_EQ(chip.times.back(), 8000u);

    bus.unplug();
    chip.drive = false;
    bus.out(0x378, 0x00);
    EXPECT_EQ(chip.seen.size(), want.size()) << "an unplugged chip hears nothing";
    EXPECT_EQ(bus.in(0x379) & 0x40, 0x40);
}

TEST_F(CableTest, ClockMovesOneMicrosecondPerAccessOnly)
{
    EXPECT_EQ(bus.clock().nowNs(), 0u);
    bus.out(0x378, 0);
    bus.in(0x379);
    bus.in(0x42);
    bus.out(0x80, 0); // nothing decodes it: still a bus cycle
    EXPECT_EQ(bus.clock().nowNs(), 4000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(bus.clock().nowNs(), 4000u) << "host time does not move virtual time";
    bus.clock().setAccessNs(250);
    bus.in(0x379);
    EXPECT_EQ(bus.clock().nowNs(), 4250u);
}

TEST_F(CableTest, PacedClockKeepsToHostTime)
{
    bus.clock().setPaced(true);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t virtualStart = bus.clock().nowNs();
    for (int i = 0; i < 2000; ++i)
        bus.in(0x379);
    const auto hostNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // 2000 accesses of 1 us cannot finish before 2 ms of host time have passed...
    EXPECT_GE(hostNs, 2'000'000);
    EXPECT_GE(bus.clock().nowNs() - virtualStart, 2'000'000u);
    // ... and a pause on the host is seen as time on the bench.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t before = bus.clock().nowNs();
    bus.in(0x379);
    EXPECT_GE(bus.clock().nowNs() - before, 5'000'000u);
}

TEST_F(CableTest, TraceRecordsEveryAccessAndForwardsIt)
{
    bus.plug(chip);
    chip.drive = false;
    bench::TracingBus trace(bus, bus.clock());
    trace.out(0x378, 0x00);
    const uint8_t status = trace.in(0x379);
    trace.out(0x61, 0x01);
    EXPECT_EQ(status, 0x1F);
    EXPECT_EQ(bus.cable().data(), 0x00);
    EXPECT_TRUE(bus.pit().gate());
    const std::vector<bench::TracedAccess> want = {
        {1000, 0x378, 0x00, true}, {2000, 0x379, 0x1F, false}, {3000, 0x61, 0x01, true}};
    EXPECT_EQ(trace.accesses(), want);
}

// Value changes in the VCD: data-register lines at their write, PE at the status read, MISO
// from the last SCK fall before the read that saw it.
TEST_F(CableTest, VcdShowsTheCableLines)
{
    bus.plug(chip);
    bench::TracingBus trace(bus, bus.clock());
    trace.out(0x378, 0x80); // 1000: release low, RESET high
    trace.out(0x378, 0x90); // 2000: SCK up
    chip.drive = false;
    trace.out(0x378, 0x81); // 3000: SCK down, D0 up
    trace.out(0x378, 0xA1); // 4000: MOSI up
    trace.out(0x378, 0xA1); // 5000
    trace.in(0x379);        // 6000: MISO 0, PE 1 (no change)
    trace.out(0x378, 0xA0); // 7000: D0 down
    trace.in(0x379);        // 8000: PE 0
    const std::string vcd = trace.vcd(0x378, 0x08);
    const std::string body = vcd.substr(vcd.find("$enddefinitions $end\n") + 21);
    EXPECT_EQ(body, "#0\n$dumpvars\n0s\n0o\n1i\n0r\n1l\n0d\n1p\n$end\n"
                    "#1000\n1r\n0l\n"
                    "#2000\n1s\n"
                    "#3000\n0s\n1d\n0i\n"
                    "#4000\n1o\n"
                    "#7000\n0d\n"
                    "#8000\n0p\n"
                    "#9000\n");
    EXPECT_NE(vcd.find("$var wire 1 s SCK $end"), std::string::npos);
    EXPECT_NE(vcd.find("$timescale 1 ns $end"), std::string::npos);
}

// MISO that changes twice between two falling edges: the first change belongs to the fall,
// the second to the read that saw it; both levels must stay visible.
TEST_F(CableTest, VcdKeepsBothMisoChangesBetweenTwoFallingEdges)
{
    const std::vector<bench::TracedAccess> trace = {
        {1000, 0x378, 0x80, true},  // release low, RESET high
        {2000, 0x378, 0x90, true},  // SCK up
        {3000, 0x378, 0x80, true},  // SCK down
        {4000, 0x379, 0x3F, false}, // MISO 0 (from the fall at 3000)
        {5000, 0x379, 0x7F, false}, // MISO 1, no fall since
    };
    const std::string vcd = bench::CableVcd(trace, 0x378, 0, 0x08);
    const std::string body = vcd.substr(vcd.find("$end\n", vcd.find("$dumpvars")) + 5);
    EXPECT_EQ(body, "#1000\n1r\n0l\n"
                    "#2000\n1s\n"
                    "#3000\n0s\n0i\n"
                    "#5000\n1i\n"
                    "#6000\n");
}

} // namespace
} // namespace varnex::test
