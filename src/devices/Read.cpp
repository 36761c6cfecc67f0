// Read device: program memory, then EEPROM, into DataBuffer. One programming-mode period;
// no wait between instructions. Success leaves StatusMessage empty.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "link/SerialLink.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

// On a missing answer it returns with StatusMessage set and the target released. Otherwise it
// fills DataBuffer from cell 0 up to programCells, then eepromCells more from eepromBase.
void ReadChip(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return; // buffer untouched, no progress reported

    if (d.family == Family::Avr) {
        // Only the AVR branch resets the bar to 0 before its loop; the AT89 branch leaves it as it
        // was.
        Window().UpdateProgressBar(0);
        ProgressSteps words(d.programProgress);
        for (uint32_t c = 0; c < d.programCells; c += 2) {
            const uint16_t w = static_cast<uint16_t>(c / 2);
            words.before(c);
            DataBuffer[c] = readAvrWordByte(d.commands->readCode, w);
            DataBuffer[c + 1] = readAvrWordByte(d.commands->readCodeHigh, w);
            words.after(2);
        }
    } else {
        ProgressSteps bytes(d.programProgress);
        for (uint32_t a = 0; a < d.programCells; ++a) {
            bytes.before(a);
            DataBuffer[a] = readCodeByte(d, static_cast<uint16_t>(a));
            bytes.after(1);
        }
    }

    ProgressSteps eeprom(d.eepromProgress);
    for (uint32_t e = 0; e < d.eepromCells; ++e) {
        eeprom.before(d.eepromBase + e);
        // The chip's EEPROM address e runs from 0, while its buffer cell is offset by eepromBase.
        DataBuffer[d.eepromBase + e] = readEepromByte(d, static_cast<uint16_t>(e));
        eeprom.after(1);
    }

    // An empty StatusMessage marks a successful read, so a message left by an earlier command is
    // cleared here.
    StatusMessage.clear();
    link::ReleaseTarget();
}

} // namespace varnex::devices::detail
