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

// The operations of every device, one loop each; the named procedures (Procedures.cpp)
// call them with their device's row. Read.cpp, Verify.cpp, Write.cpp, Signature.cpp, Lock.cpp.
void ReadChip(const DeviceInfo& d);
void VerifyChip(const DeviceInfo& d);
void WriteChip(const DeviceInfo& d);
void SignatureChip(const DeviceInfo& d);
void LockChip(const DeviceInfo& d);

// The row a procedure serves: the selected device's when its set names this procedure in
// `slot` (Read89S51 serves the AT89S51 and AT89S52, Read8515 the AT90S8515 and AT90S8535,
// which needs its own longer write waits), else `own`.
using Procedure = void (*)();
const DeviceInfo& rowFor(Procedure ProcedureSet::*slot, Procedure self, const DeviceInfo& own);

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
void setAddressed(uint16_t opcode, uint16_t addr); // op, addr >> 8, addr & FF (AT89S51/52, AVR)
void setAt89S53Code(uint16_t op, uint16_t addr);   // op: readCode or writeCode, under A12..A8
void setAt8252Eeprom(uint16_t op, uint16_t e);     // op: readEeprom or writeEeprom, under A10..A8

// Reads one program-memory byte (AT89S) or EEPROM byte (AT89S8252, AVR) and returns it.
uint16_t readCodeByte(const DeviceInfo& d, uint16_t addr);
uint16_t readEepromByte(const DeviceInfo& d, uint16_t e);
// AVR program memory: the byte of word w that opcode (readCode low, readCodeHigh high) names.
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

// Reads the whole device back and compares it with DataBuffer, program memory then EEPROM,
// stopping at the first difference. On a difference: releases the target, sets
// StatusMessage to the verify-error message from the row's verify labels (headed with
// writeHead inside a write, verifyHead in Verify) and returns false. Sends no wait, no status
// text.
bool VerifyPass(const DeviceInfo& d, bool inWrite);

} // namespace varnex::devices::detail
