#pragma once
// The programming cable on the parallel port: cable detection, bit-banged serial transfers
// and the programming-enable and release sequences of the three device families. All state
// lives in the shared variables (LptBasePort, PortLatch, CommandBytes, ResponseBytes).

#include <cstdint>

namespace varnex::link
{

// Data register bits of the cable.
constexpr uint8_t kBitLoop = 0x01;    // D0, looped back to status bit 5 for detection
constexpr uint8_t kBitRelease = 0x08; // D3, high = cable drives nothing
constexpr uint8_t kBitSck = 0x10;     // D4
constexpr uint8_t kBitMosi = 0x20;    // D5
constexpr uint8_t kBitReset = 0x80;   // D7
// Status register bits.
constexpr uint8_t kStatusLoop = 0x20; // bit 5 (Paper End)
constexpr uint8_t kStatusMiso = 0x40; // bit 6 (Acknowledge)

constexpr uint8_t kIdleLatch = kBitRelease;

// The cable test at one base: D0 looped back to status bit 5, set and cleared. Leaves
// LptBasePort at base. DetectCable() runs it at 0x378, 0x278 and 0x3BC in turn.
bool CableAnswersAt(uint16_t base);
void DetectCable();
void SpiTransfer4();
void SpiTransfer3();
void SckHigh();
void SckLow();
void ReleaseTarget();
void EnterProgModeAvr();
void EnterProgMode89();
void EnterProgMode89x3();

} // namespace varnex::link
