#pragma once
// Single-byte access to x86 I/O ports, through the installed PortBus. Each call is one bus
// access, done at once and in program order.

#include <cstdint>

namespace varnex::link
{

void PortWrite(uint16_t port, uint16_t value); // only the low 8 bits of value go out
uint16_t PortRead(uint16_t port);              // 0..255

} // namespace varnex::link
