#include "link/PortIo.h"
#include "link/PortBus.h"

namespace varnex::link
{

namespace
{
// Nothing on the bus: writes vanish, reads float high.
class EmptyBus final : public PortBus
{
  public:
    void out(uint16_t, uint8_t) override {}
    uint8_t in(uint16_t) override { return 0xFF; }
};

EmptyBus emptyBus;
PortBus* bus = &emptyBus;
} // namespace

void InstallPortBus(PortBus* b)
{
    bus = b ? b : &emptyBus;
}

PortBus& InstalledPortBus()
{
    return *bus;
}

void PortWrite(uint16_t port, uint16_t value)
{
    bus->out(port, static_cast<uint8_t>(value & 0xFF));
}

uint16_t PortRead(uint16_t port)
{
    return bus->in(port);
}

} // namespace varnex::link
