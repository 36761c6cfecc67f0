#pragma once
// Busy-wait delays counted in ticks of the PC timer (8254 channel 2, 1,193,182 Hz).

#include <cstdint>

namespace varnex::link
{

constexpr uint32_t kTimerHz = 1193182;

// Tick counts the program waits (1 tick = 0.838 us).
constexpr uint16_t kTicksHalfClock = 13; // 10.9 us: half a serial clock period
constexpr uint16_t kTicks1ms = 1194;     // AT89S51/52 byte write, lock instruction
constexpr uint16_t kTicks2500us = 2983;  // AT89S53/8252 byte write
constexpr uint16_t kTicks3ms = 3581;     // AT89S53/8252 lock instruction
constexpr uint16_t kTicks5ms = 5966;     // AVR write, fuse or lock instruction
constexpr uint16_t kTicks10ms = 11932;   // chip erase; ATtiny26/ATmega8 EEPROM byte
constexpr uint16_t kTicks20ms = 23864;   // AT90S4433/8535 write, fuse or lock instruction
constexpr uint16_t kTicks25ms = 29829;   // settling pause

constexpr uint16_t kPortTimerCounter2 = 0x42;
constexpr uint16_t kPortTimerControl = 0x43;
constexpr uint16_t kPortSystemControl = 0x61;

void TimerStart(uint16_t mode); // called once with 0xB0
void TimerStop();
void DelayTicks(uint16_t n);

// How many DelayTicks calls gave up because channel 2 did not count (see TickDelay.cpp).
unsigned DelayTimeouts();

} // namespace varnex::link
