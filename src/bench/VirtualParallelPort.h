#pragma once
// A standard parallel port at one base address (0x378, 0x278 or 0x3BC), or none at all. The
// data register (base) drives the cable, the status register (base + 1) reads it, the
// control register (base + 2) only stores what is written. With no cable attached every
// status input floats high.

#include "bench/Cable.h"

#include <cstdint>

namespace varnex::bench
{

class VirtualParallelPort
{
  public:
    static constexpr uint16_t kNoPort = 0;
    // Status with nothing attached: bits 0..6 float high, bit 7 (inverted BUSY) reads 0.
    static constexpr uint8_t kStatusOpen = 0x7F;

    explicit VirtualParallelPort(uint16_t base = 0x378) : m_base(base) {}

    uint16_t base() const { return m_base; }
    void setBase(uint16_t base) { m_base = base; } // kNoPort removes the port
    bool present() const { return m_base != kNoPort; }

    // True when port is one of this port's three registers.
    bool decodes(uint16_t port) const { return m_base != kNoPort && uint16_t(port - m_base) < 3; }

    void attach(Cable* cable) { m_cable = cable; } // nullptr: nothing on the connector
    Cable* cable() const { return m_cable; }

    void write(uint16_t port, uint8_t value, uint64_t nowNs)
    {
        switch (port - m_base) {
        case 0:
            m_data = value;
            if (m_cable)
                m_cable->writeData(value, nowNs);
            break;
        case 2:
            m_control = value;
            break;
        default: // the status register is read-only
            break;
        }
    }

    uint8_t read(uint16_t port, uint64_t nowNs) const
    {
        switch (port - m_base) {
        case 0:
            return m_data;
        case 1:
            return m_cable ? m_cable->status(nowNs) : kStatusOpen;
        default:
            // Bits 5..7 of the control register are not implemented on a standard port.
            return static_cast<uint8_t>(m_control | 0xE0);
        }
    }

    void reset()
    {
        m_data = 0;
        m_control = 0;
    }

  private:
    uint16_t m_base;
    Cable* m_cable = nullptr;
    uint8_t m_data = 0;
    uint8_t m_control = 0;
};

} // namespace varnex::bench
