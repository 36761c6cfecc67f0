#include "platform/PpdevBus.h"

#include <sys/ioctl.h>

// After sys/ioctl.h, whose macros it uses.
#include <linux/ppdev.h>

namespace varnex::platform
{

PpdevBus::PpdevBus(const SystemCalls& sys, std::vector<ClaimedPort> ports)
    : m_ioctl(sys.ioctl), m_close(sys.close), m_ports(std::move(ports)),
      m_timer(std::make_unique<pit::HostTimer>())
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
    if (pit::HostTimer::isTimerPort(port)) {
        m_timer->out(port, value);
        return;
    }
    // Only the data register is written through ppdev; status is read-only and the control
    // register stays as the kernel keeps it.
    if (const ClaimedPort* p = portAt(port, 0))
        m_ioctl(p->fd, PPWDATA, &value);
}

uint8_t PpdevBus::in(uint16_t port)
{
    if (pit::HostTimer::isTimerPort(port))
        return m_timer->in(port);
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
