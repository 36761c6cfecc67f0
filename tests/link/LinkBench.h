#pragma once
// The link on a bench: a BenchBus (port at 0x378, cable attached) behind a TracingBus, both
// installed as the port bus, and a scripted chip in the socket that talks SPI mode 0.

#include "bench/BenchBus.h"
#include "bench/TracingBus.h"
#include "core/Globals.h"
#include "core/ScriptedDialogs.h"
#include "link/PortIo.h"

#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace varnex::test
{

// Samples MOSI on each rising SCK edge; drives MISO from a script of bytes, MSB first, the
// next bit after each falling edge. With misoDelayNs > 0 the bit is only valid that long
// after the rising edge (before that MISO reads the inverse), like a slow buffer.
class ScriptedChip final : public bench::SocketChip
{
  public:
    void setPins(const bench::PinLevels& p, uint64_t nowNs) override
    {
        if (p.driven && p.sck && !m_pins.sck) {
            m_in = static_cast<uint8_t>((m_in << 1) | (p.mosi ? 1 : 0));
            if (++m_inBits == 8) {
                received.push_back(m_in);
                m_inBits = 0;
            }
            m_riseNs = nowNs;
        }
        if (p.driven && !p.sck && m_pins.sck && m_pins.driven)
            ++m_outBit;
        m_pins = p;
    }
    bool miso(uint64_t nowNs) override
    {
        const size_t byte = m_outBit / 8;
        const bool bit = byte < replies.size() ? (replies[byte] >> (7 - m_outBit % 8)) & 1 : true;
        if (misoDelayNs && nowNs < m_riseNs + misoDelayNs)
            return !bit;
        return bit;
    }

    std::vector<uint8_t> replies;  // bytes to send, one per instruction byte
    std::vector<uint8_t> received; // bytes sampled on MOSI
    uint64_t misoDelayNs = 0;

  private:
    bench::PinLevels m_pins{};
    uint8_t m_in = 0;
    int m_inBits = 0;
    size_t m_outBit = 0;
    uint64_t m_riseNs = 0;
};

class LinkBench : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        core::InstallDialogs(&dialogs);
        link::InstallPortBus(&trace);
    }
    void TearDown() override
    {
        link::InstallPortBus(nullptr);
        core::InstallDialogs(nullptr);
    }

    // Only the accesses to one port, or to the parallel port at 0x378.
    std::vector<bench::TracedAccess> at(uint16_t port) const
    {
        std::vector<bench::TracedAccess> r;
        for (const auto& a : trace.accesses())
            if (a.port == port)
                r.push_back(a);
        return r;
    }
    std::vector<uint8_t> dataWrites() const
    {
        std::vector<uint8_t> r;
        for (const auto& a : trace.accesses())
            if (a.write && a.port == core::LptBasePort)
                r.push_back(a.value);
        return r;
    }

    core::ScriptedDialogs dialogs;
    bench::BenchBus bus;
    bench::TracingBus trace{bus, bus.clock()};
    ScriptedChip chip;
};

} // namespace varnex::test
