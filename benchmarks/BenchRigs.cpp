/*
 * Counts and forwards every access to the inner bus, decoding each pair of channel-2 count writes
 * as one tick delay and modelling its polls from the time source. Rig sets the shared state and
 * installs the counter before plugging the board, then clears the counts so that only later
 * operations are measured.
 */
#include "BenchRigs.h"

#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::benchmarks
{

namespace
{
bool isTimerPort(uint16_t port)
{
    return port == link::kPortTimerCounter2 || port == link::kPortTimerControl ||
           port == link::kPortSystemControl;
}
} // namespace

void CountingBus::count(uint16_t port)
{
    ++m_accesses;
    if (!isTimerPort(port))
        ++m_linkAccesses;
}

// Timer clock edges that have happened by time ns.
static uint64_t edgesBy(uint64_t ns)
{
    // The 128-bit product keeps ns times the timer rate from overflowing 64 bits.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * link::kTimerHz / 1000000000u);
}

void CountingBus::out(uint16_t port, uint8_t value)
{
    count(port);
    m_inner.out(port, value);
    if (port != link::kPortTimerCounter2)
        return;
    if (!m_haveLow) {
        m_low = value;
        m_haveLow = true;
        return;
    }
    m_haveLow = false;
    const uint64_t n = static_cast<uint64_t>(value) << 8 | m_low;
    ++m_delays;
    m_delayTicks += n;
    const uint64_t written = m_time.nowNs();
    // The count loads on the next edge and bit 15 turns 1 after n + 1 more edges; for n = 13, that
    // is 15 edges after the current one.
    const uint64_t endEdge = edgesBy(written) + 1 + n + 1;
    constexpr uint64_t kAccessNs = 1000;
    uint64_t polls = 1;
    // Each poll adds four 1 us accesses; polls ends at the first poll whose end time has reached
    // endEdge.
    while (edgesBy(written + 4 * polls * kAccessNs) < endEdge)
        ++polls;
    m_impliedPollAccesses += 4 * polls;
}

uint8_t CountingBus::in(uint16_t port)
{
    count(port);
    return m_inner.in(port);
}

void CountingBus::clear()
{
    m_accesses = m_linkAccesses = m_delays = m_delayTicks = 0;
    m_impliedPollAccesses = 0;
    m_haveLow = false;
}

Rig::Rig(uint16_t deviceType)
{
    core::ResetSharedState();
    core::DeviceType = deviceType;
    devices::SetDeviceSize();
    core::LptBasePort = 0x378;
    core::PortLatch = 0x08;
    link::InstallPortBus(&counter);
    link::TimerStart(0xB0);
    board = std::make_unique<bench::TargetBoard>(static_cast<bench::ChipModel>(deviceType));
    bus.plug(*board);
    link::ReleaseTarget();
    counter.clear();
}

Rig::~Rig()
{
    bus.unplug();
    link::InstallPortBus(nullptr);
}

void FillDeviceRange(uint32_t seed)
{
    for (uint32_t i = 0; i < core::DeviceSize; ++i)
        core::DataBuffer[i] = static_cast<uint16_t>((i * 31 + seed) % 0xFF); // never 0xFF
}

} // namespace varnex::benchmarks
