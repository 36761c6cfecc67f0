#pragma once
// The parallel ports through the kernel's ppdev driver (/dev/parportN), for a process that may
// not touch the ports itself. ppdev serves the parallel-port registers only; the timer ports
// 0x42, 0x43 and 0x61 are answered by the 8254 channel-2 model running on the host's
// monotonic clock (pit::HostTimer), so a DelayTicks(n) still lasts n ticks of 0.838 us.

#include "link/PortBus.h"
#include "pit/HostTimer.h"
#include "platform/PortAccess.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace varnex::platform
{

// One parallel port the process has opened and claimed.
struct ClaimedPort {
    uint16_t base;
    int fd;
};

class PpdevBus final : public link::PortBus
{
  public:
    // Takes over the descriptors: releases and closes them on destruction.
    PpdevBus(const SystemCalls& sys, std::vector<ClaimedPort> ports);
    ~PpdevBus() override;
    PpdevBus(const PpdevBus&) = delete;
    PpdevBus& operator=(const PpdevBus&) = delete;

    void out(uint16_t port, uint8_t value) override;
    uint8_t in(uint16_t port) override;

    const std::vector<ClaimedPort>& ports() const { return m_ports; }

  private:
    // The claimed port whose data (base) or status (base + 1) register this is, or nullptr.
    const ClaimedPort* portAt(uint16_t address, uint16_t offset) const;

    int (*m_ioctl)(int, unsigned long, void*);
    int (*m_close)(int);
    std::vector<ClaimedPort> m_ports;
    std::unique_ptr<pit::HostTimer> m_timer;
};

} // namespace varnex::platform
