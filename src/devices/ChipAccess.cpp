/*
 * Shared chip-access steps for the read, verify, write, lock and signature loops: each instruction
 * is built in CommandBytes in the family's encoding, sent with the family's length, and its answer
 * is taken from ResponseBytes. The encoders write only the cells they name, so the other cells
 * keep what the previous instruction left. Every reader expects programming mode to be on already,
 * entered once through enterChecked at the start of a procedure. VerifyPass runs these readers
 * against DataBuffer, with ProgressSteps spacing out the progress-bar updates, and mismatch turns
 * the first difference into the status text.
 */
#include "devices/ChipAccess.h"

#include "core/Globals.h"
#include "core/HexText.h"
#include "core/WindowSink.h"
#include "link/SerialLink.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

// Compares the function in the selected row's slot with the calling procedure. For example, with
// the AT89S52 selected and its set holding Read89S51 in the read slot, Read89S51 works on the
// AT89S52 row. With no selection, a row without procedures, or a different function in that slot,
// the procedure's own row is used.
const DeviceInfo& rowFor(Procedure ProcedureSet::*slot, Procedure self, const DeviceInfo& own)
{
    const DeviceInfo* selected = SelectedDevice();
    return selected && selected->procedures && selected->procedures->*slot == self ? *selected : own;
}

void enterProgMode(Family family)
{
    switch (family) {
    case Family::At89S51:
        link::EnterProgMode89();
        break;
    case Family::At89S53:
        link::EnterProgMode89x3();
        break;
    case Family::Avr:
        link::EnterProgModeAvr();
        break;
    }
}

bool enterChecked(const DeviceInfo& d)
{
    enterProgMode(d.family);
    if (!d.ackChecked)
        return true;
    // AT89S51/52 echo 0x69 in the fourth response byte; every other family with ackChecked is
    // tested for 0x53 in the third.
    const bool answered = d.family == Family::At89S51 ? ResponseBytes[3] == 0x69 : ResponseBytes[2] == 0x53;
    if (answered)
        return true;
    StatusMessage = kNoResponse;
    // The target is released before returning false, so the caller can simply return.
    link::ReleaseTarget();
    return false;
}

void transfer(Family family)
{
    if (family == Family::At89S53)
        link::SpiTransfer3();
    else
        link::SpiTransfer4();
}

uint16_t answer(Family family)
{
    return family == Family::At89S53 ? ResponseBytes[2] : ResponseBytes[3];
}

void setAddressed(uint16_t opcode, uint16_t addr)
{
    CommandBytes[0] = opcode;
    // For example, address 0x1234 gives cells 0x12 and 0x34 after the opcode.
    CommandBytes[1] = addr >> 8;
    CommandBytes[2] = addr & 0xFF;
}

void setAt89S53Code(uint16_t op, uint16_t addr)
{
    // A12..A8 in bits 7..3; the shift pushes A13 out of the byte, so it goes to bit 2.
    CommandBytes[0] = static_cast<uint16_t>(((addr >> 8) << 3) | op | ((addr & 0x2000) ? 0x04 : 0));
    // A7..A0 go in the second cell. The third cell is not written, and the answer comes back in it
    // (answer reads ResponseBytes[2] for this family).
    CommandBytes[1] = addr & 0xFF;
}

void setAt8252Eeprom(uint16_t op, uint16_t e)
{
    // For example, e = 0x3A5 gives (0x03 << 3) & 0x38 = 0x18, so the first cell is 0x18 | op and
    // the second is 0xA5. The mask drops any address bit above A10.
    CommandBytes[0] = static_cast<uint16_t>((((e >> 8) << 3) & 0x38) | op);
    CommandBytes[1] = e & 0xFF;
}

uint16_t readCodeByte(const DeviceInfo& d, uint16_t addr)
{
    if (d.family == Family::At89S53)
        setAt89S53Code(d.commands->readCode, addr);
    else
        setAddressed(d.commands->readCode, addr);
    transfer(d.family);
    return answer(d.family);
}

uint16_t readEepromByte(const DeviceInfo& d, uint16_t e)
{
    if (d.family == Family::At89S53)
        setAt8252Eeprom(d.commands->readEeprom, e);
    else
        setAddressed(d.commands->readEeprom, e);
    transfer(d.family);
    return answer(d.family);
}

uint16_t readAvrWordByte(uint16_t opcode, uint16_t w)
{
    setAddressed(opcode, w);
    link::SpiTransfer4();
    return ResponseBytes[3];
}

void ProgressSteps::before(uint32_t cell)
{
    // The counter restarts only on an exact match. With interval 256, cells 0..255 bring m_count
    // to 256, so before(256) moves the bar to 256 and counts again from 0.
    if (m_count != m_interval)
        return;
    m_count = 0;
    Window().UpdateProgressBar(static_cast<uint16_t>(cell));
}

namespace
{

bool mismatch(const char* head, uint32_t address, const char* readLabel, uint16_t read,
              const char* bufferLabel, uint16_t cell)
{
    // The target is released first, so a failed compare never leaves it held.
    link::ReleaseTarget();
    StatusMessage = QLatin1String(head) + HexText(address, 4) + QLatin1Char('\r') + QLatin1String(readLabel) +
                    HexText(read, 2) + QLatin1Char('\r') + QLatin1String(bufferLabel) + HexText(cell, 2);
    // Returns false so that the loops can return this call directly.
    return false;
}

} // namespace

bool VerifyPass(const DeviceInfo& d, bool inWrite)
{
    const VerifyLabels& l = *d.verifyLabels;
    const char* head = inWrite ? l.writeHead : l.verifyHead;
    if (d.family != Family::Avr) {
        ProgressSteps code(d.programProgress);
        for (uint32_t a = 0; a < d.programCells; ++a) {
            code.before(a);
            const uint16_t read = readCodeByte(d, static_cast<uint16_t>(a));
            if (read != DataBuffer[a])
                return mismatch(head, a, l.codeRead, read, l.codeBuffer, DataBuffer[a]);
            code.after(1);
        }
        ProgressSteps eeprom(d.eepromProgress);
        for (uint32_t e = 0; e < d.eepromCells; ++e) {
            // DataBuffer keeps the EEPROM image after the program image, at eepromBase, while the
            // chip addresses it from 0 with e.
            const uint32_t cell = d.eepromBase + e;
            eeprom.before(cell);
            const uint16_t read = readEepromByte(d, static_cast<uint16_t>(e));
            if (read != DataBuffer[cell])
                return mismatch(head, cell, l.codeRead, read, l.codeBuffer, DataBuffer[cell]);
            eeprom.after(1);
        }
        return true;
    }

    ProgressSteps words(d.programProgress);
    for (uint32_t c = 0; c < d.programCells; c += 2) {
        // Mismatches report this word address, not the buffer cell: at c = 0x100 the message shows
        // 0x0080.
        const uint16_t w = static_cast<uint16_t>(c / 2);
        words.before(c);
        const uint16_t low = readAvrWordByte(d.commands->readCode, w);
        if (low != DataBuffer[c])
            return mismatch(head, w, l.lowRead, low, l.lowBuffer, DataBuffer[c]);
        const uint16_t high = readAvrWordByte(d.commands->readCodeHigh, w);
        if (high != DataBuffer[c + 1])
            return mismatch(head, w, l.highRead, high, l.highBuffer, DataBuffer[c + 1]);
        words.after(2);
    }
    ProgressSteps eeprom(d.eepromProgress);
    for (uint32_t e = 0; e < d.eepromCells; ++e) {
        const uint32_t cell = d.eepromBase + e;
        eeprom.before(cell);
        const uint16_t read = readEepromByte(d, static_cast<uint16_t>(e));
        if (read != DataBuffer[cell])
            return mismatch(head, cell, l.eepromRead, read, l.eepromBuffer, DataBuffer[cell]);
        eeprom.after(1);
    }
    return true;
}

} // namespace varnex::devices::detail
