#include "platform/PpdevBus.h"
#include "bench/VirtualClock.h"
#include "bench/VirtualPit.h"

#include <sys/ioctl.h>

// After sys/ioctl.h, whose macros it uses.
#include <linux/ppdev.h>

namespace varnex::platform
{

// The 8254 channel-2 model on the host's monotonic clock: the counter runs at 1,193,182 Hz of
// real time whether or not anybody reads it, as the PC's timer does.
struct PpdevBus::Timer {
    // An access to the PC's timer ports is an ISA bus cycle of about 1 us. The model's own
    // accesses take nanoseconds, and the link relies on the slow bus: a mode-0 count is loaded
    // one tick (838 ns) after its high byte, and DelayTicks' first poll must not come before
    // that, or it reads the previous count, already run out, and returns at once.
    static constexpr uint64_t kAccessNs = 1000;

    bench::HostTimeSource clock;
    bench::VirtualPit pit{clock};
    uint64_t lastAccessNs = 0;

    bench::VirtualPit& access()
    {
        uint64_t now = clock.nowNs();
        while (now < lastAccessNs + kAccessNs)
            now = clock.nowNs();
        lastAccessNs = now;
        return pit;
    }
};

PpdevBus::PpdevBus(const SystemCalls& sys, std::vector<ClaimedPort> ports)
    : m_ioctl(sys.ioctl), m_close(sys.close), m_ports(std::move(ports)), m_timer(std::make_unique<Timer>())
{
}

PpdevBus::~PpdevBus()
{
    for (const ClaimedPort& port : m_ports) {
        m_ioctl(port.fd, PPRELEASE, nullptr);
        m_close(port.fd);
    }
}

const ClaimedPort* PpdevBus::portAt(uint16_t address, uint16_t offset) const
{
    for (const ClaimedPort& port : m_ports)
        if (port.base + offset == address)
            return &port;
    return nullptr;
}

void PpdevBus::out(uint16_t port, uint8_t value)
{
    switch (port) {
    case bench::VirtualPit::kPortCounter2:
        m_timer->access().writeCounter(value);
        return;
    case bench::VirtualPit::kPortControl:
        m_timer->access().writeControl(value);
        return;
    case bench::VirtualPit::kPortSystemControl:
        m_timer->access().writeSystemControl(value);
        return;
    default:
        break;
    }
    // Only the data register is written through ppdev; status is read-only and the control
    // register stays as the kernel keeps it.
    if (const ClaimedPort* p = portAt(port, 0))
        m_ioctl(p->fd, PPWDATA, &value);
}

uint8_t PpdevBus::in(uint16_t port)
{
    switch (port) {
    case bench::VirtualPit::kPortCounter2:
        return m_timer->access().readCounter();
    case bench::VirtualPit::kPortSystemControl:
        return m_timer->access().readSystemControl();
    default:
        break;
    }
    unsigned char value = 0xFF;
    // PPRSTATUS hands back the status register exactly as the port reads it (BUSY, bit 7,
    // still inverted by the hardware), which is what a direct read of base + 1 gives.
    if (const ClaimedPort* p = portAt(port, 1)) {
        if (m_ioctl(p->fd, PPRSTATUS, &value) != 0)
            value = 0xFF;
    } else if (const ClaimedPort* d = portAt(port, 0)) {
        if (m_ioctl(d->fd, PPRDATA, &value) != 0)
            value = 0xFF;
    }
    return value; // anything else floats high, as an empty ISA bus does
}

} // namespace varnex::platform
