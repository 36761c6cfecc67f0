/*
 * Opens the timer and parallel-port ranges through ioperm, all or none, then wraps inb and outb so
 * unopened ports read 0xFF and drop writes.
 */
#include "platform/DirectIoBus.h"

#include <cerrno>

namespace varnex::platform
{

std::vector<PortRange> directIoRanges()
{
    std::vector<PortRange> ranges{{0x42, 2}, {0x61, 1}};
    for (uint16_t base : kLptBases)
        ranges.push_back({base, 3});
    return ranges;
}

DirectIoBus::DirectIoBus(const SystemCalls& sys, const std::vector<PortRange>& ranges)
    : m_inb(sys.inb), m_outb(sys.outb)
{
    for (const PortRange& r : ranges)
        for (unsigned p = r.first; p < unsigned(r.first) + r.count && p < kPermissionPorts; ++p)
            m_open.set(p);
}

void DirectIoBus::out(uint16_t port, uint8_t value)
{
    if (open(port))
        m_outb(value, port);
}

uint8_t DirectIoBus::in(uint16_t port)
{
    return open(port) ? m_inb(port) : 0xFF;
}

bool openDirectIo(const SystemCalls& sys, const std::vector<PortRange>& ranges)
{
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (sys.ioperm(ranges[i].first, ranges[i].count, 1) == 0)
            continue;
        // Saved because the undoing ioperm calls below may change errno.
        const int err = errno;
        // Only ranges before i were granted.
        for (std::size_t j = 0; j < i; ++j)
            sys.ioperm(ranges[j].first, ranges[j].count, 0);
        errno = err;
        return false;
    }
    return true;
}

} // namespace varnex::platform
