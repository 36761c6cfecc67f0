#pragma once
// What the measurements share: a target board on the simulated PC, a bus decorator that
// counts what went over the wire and recognises each DelayTicks(n) in it, and a full buffer.

#include "bench/BenchBus.h"
#include "bench/TargetBoard.h"
#include "link/PortBus.h"

#include <cstdint>
#include <memory>

namespace varnex::benchmarks
{

// Counts every access and decodes the tick delays: a DelayTicks(n) starts with the count's
// low byte to 0x42, a read of 0x61, and its high byte to 0x42; the accesses after that up to
// the next non-timer access are its polls (four accesses each).
class CountingBus final : public link::PortBus
{
  public:
    CountingBus(link::PortBus& inner, pit::TimeSource& time) : m_inner(inner), m_time(time) {}
    void out(uint16_t port, uint8_t value) override;
    uint8_t in(uint16_t port) override;

    uint64_t accesses() const { return m_accesses; }
    uint64_t linkAccesses() const { return m_linkAccesses; } // parallel port and others
    uint64_t delays() const { return m_delays; }
    uint64_t delayTicks() const { return m_delayTicks; } // sum of n over the delays
    // Poll accesses a PC with 1 us port accesses needs for the decoded delays, by the
    // 8254's data sheet: the count is loaded on the first clock edge after its high byte,
    // and bit 15 turns 1 when it passes 0, n + 1 edges later. Each poll is four accesses and
    // reads the high byte last; the delay ends with the first poll that sees bit 15.
    uint64_t impliedPollAccesses() const { return m_impliedPollAccesses; }
    void clear();

  private:
    void count(uint16_t port);
    link::PortBus& m_inner;
    pit::TimeSource& m_time;
    uint64_t m_accesses = 0;
    uint64_t m_linkAccesses = 0;
    uint64_t m_delays = 0;
    uint64_t m_delayTicks = 0;
    uint64_t m_impliedPollAccesses = 0;
    bool m_haveLow = false;
    uint8_t m_low = 0;
};

// The simulated PC with one board, the port bus installed, the timer started and the target
// released. The selected DeviceType is the chip's model.
struct Rig {
    explicit Rig(uint16_t deviceType);
    ~Rig();
    bench::BenchBus bus;
    CountingBus counter{bus, bus.clock()};
    std::unique_ptr<bench::TargetBoard> board;
};

// The device range of the buffer full of data (no 0xFF cell, so every cell is written).
void FillDeviceRange(uint32_t seed);

} // namespace varnex::benchmarks
