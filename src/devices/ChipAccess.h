#pragma once
// What the read, write, verify, lock and signature procedures share: entering programming
// mode with the answer test, the instruction encodings of the three families, the progress
// counter and the verify pass. Internal to src/devices.

#include "devices/Catalogue.h"

#include <QString>
#include <cstdint>

namespace varnex::devices::detail
{

inline constexpr const char* kNoResponse = "No response from uC . . .";

// The procedure's own catalogue entry; the AT89S51/52 procedures serve both and take the
// one DeviceType names.
const DeviceInfo& at89S51Entry();
// The same for the AT90S8515/8535 procedures: one layout, but the AT90S8535 needs its own
// longer write waits.
const DeviceInfo& at90S8515Entry();

// Programming mode for the family, answer not looked at (re-entries inside a procedure).
void enterProgMode(Family family);
// The first entry of a procedure: enters and tests the answer where the device gives one
// (AT89S51/52 0x69 in byte 4, AVR 0x53 echoed in byte 3). A missing answer sets
// StatusMessage to "No response from uC . . ." and releases the target; then false.
bool enterChecked(const DeviceInfo& d);

// Sends CommandBytes with the family's instruction length (3 bytes for AT89S53/8252).
void transfer(Family family);
// The byte an instruction returns: the last response byte of the family's length.
uint16_t answer(Family family);

// Instruction encodings. Each sets only the cells it names; the others keep what the
// previous instruction left (the chips ignore them). Addresses are stored whole; only the
// low eight bits of a cell go out.
void setAt89S51(uint16_t opcode, uint16_t addr); // op, addr >> 8, addr & FF
void setAt89S53Code(uint16_t op, uint16_t addr); // op 0x01 read, 0x02 write
void setAt8252Eeprom(uint16_t op, uint16_t e);   // op 0x05 read, 0x06 write
void setAvr(uint16_t opcode, uint16_t addr);     // op, addr >> 8, addr & FF

// Reads one program-memory byte (AT89S) or EEPROM byte (AT89S8252, AVR) and returns it.
uint16_t readCodeByte(const DeviceInfo& d, uint16_t addr);
uint16_t readEepromByte(const DeviceInfo& d, uint16_t e);
// AVR program memory: 0x20 low byte, 0x28 high byte of word w.
uint16_t readAvrWordByte(uint16_t opcode, uint16_t w);

// A loop's progress: before each step, once the cells covered since the last report reach
// the interval, the bar goes to the cell about to be done. So the first report comes one
// interval after the loop's first cell, never at it.
class ProgressSteps
{
  public:
    explicit ProgressSteps(uint16_t interval) : m_interval(interval) {}
    void before(uint32_t cell);
    void after(uint16_t cells) { m_count = static_cast<uint16_t>(m_count + cells); }

  private:
    uint16_t m_interval;
    uint16_t m_count = 0;
};

// Program-memory loops report every 128 cells on every device.
constexpr uint16_t kProgramProgress = 128;

// Reads the whole device back and compares it with DataBuffer, program memory then EEPROM,
// stopping at the first difference. On a difference: releases the target, sets
// StatusMessage to the verify-error message (AT89S51/52 headed with at89S51Head) and
// returns false. Sends no wait, no status text.
bool VerifyPass(const DeviceInfo& d, const char* at89S51Head);

inline constexpr const char* kBufferVerifyHead = "Buffer Verify Error @ Address  ";
inline constexpr const char* kProgramVerifyHead = "Program Verify Error @ Address  ";

} // namespace varnex::devices::detail
