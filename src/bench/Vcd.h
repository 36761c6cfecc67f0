#pragma once
// The cable as a value change dump rebuilt from a TracingBus's port accesses (a test's view of
// the wire; the bench programs record the lines themselves, LineRecorder.h). For GTKWave,
// PulseView or sigrok-cli: `$timescale 1 ns`,
// one 1-bit wire per line, named SCK, MOSI, MISO, RESET, RELEASE, D0 and PE.
//
// The PC sees the inputs (MISO, PE) only when it reads the status register. PE is shown
// changing at that read. MISO is shown changing at the last SCK falling edge before the read
// while the cable drives the target, because that is where a mode-0 chip changes it; so an
// SPI decoder sampling on the rising edge sees the bit the PC read during that clock.

#include "bench/TracingBus.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace varnex::bench
{

// initialData: the data register at startNs. MISO and PE start high (undriven inputs float).
std::string CableVcd(const std::vector<TracedAccess>& trace, uint16_t lptBase, uint64_t startNs,
                     uint8_t initialData = 0x08);

// Writes text to path; false when the file cannot be written.
bool WriteTextFile(const QString& path, const std::string& text);

} // namespace varnex::bench
