#pragma once
// The ports themselves, with in/out instructions, once ioperm has opened them to the process.

#include "link/PortBus.h"
#include "platform/PortAccess.h"

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

namespace varnex::platform
{

struct PortRange {
    uint16_t first;
    uint16_t count;
};

// The timer ports 0x42-0x43 and 0x61 and, for each parallel port, data, status and control.
std::vector<PortRange> directIoRanges();

class DirectIoBus final : public link::PortBus
{
  public:
    // ranges must already be open to the process (ioperm).
    DirectIoBus(const SystemCalls& sys, const std::vector<PortRange>& ranges);

    void out(uint16_t port, uint8_t value) override;
    uint8_t in(uint16_t port) override;

  private:
    // A port outside the ioperm bitmap would kill the process with SIGSEGV; those read 0xFF
    // (an empty bus) and take no writes. The bitmap covers ports below 0x400 only.
    static constexpr std::size_t kPermissionPorts = 0x400;
    bool open(uint16_t port) const { return port < kPermissionPorts && m_open[port]; }

    uint8_t (*m_inb)(uint16_t);
    void (*m_outb)(uint8_t, uint16_t);
    std::bitset<kPermissionPorts> m_open;
};

// Asks ioperm for every range; on any refusal gives back what it got and returns false with
// errno of the refusal.
bool openDirectIo(const SystemCalls& sys, const std::vector<PortRange>& ranges);

} // namespace varnex::platform
