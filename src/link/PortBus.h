#pragma once
// One byte out, one byte in: all the hardware the program has. Real port access (direct
// I/O, ppdev) and the simulated bench are implementations of this interface; the link and
// the device code cannot tell them apart.

#include <cstdint>

namespace varnex::link
{

class PortBus
{
  public:
    virtual ~PortBus() = default;
    virtual void out(uint16_t port, uint8_t value) = 0;
    virtual uint8_t in(uint16_t port) = 0;
};

// The bus PortWrite/PortRead use. Not owned. Until one is installed a bus with nothing on
// it answers: writes vanish, reads give 0xFF (an empty ISA bus).
void InstallPortBus(PortBus* bus);
PortBus& InstalledPortBus();

} // namespace varnex::link
