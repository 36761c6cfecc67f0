// Read device: program memory, then EEPROM, into DataBuffer. One programming-mode period;
// no wait between instructions. Success leaves StatusMessage empty.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "devices/Procedures.h"
#include "link/SerialLink.h"

namespace varnex::devices
{

using namespace varnex::core;
using namespace detail;

namespace
{

void readDevice(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return; // buffer untouched, no progress reported

    if (d.family == Family::Avr) {
        Window().UpdateProgressBar(0);
        ProgressSteps words(kProgramProgress);
        for (uint32_t c = 0; c < d.programCells; c += 2) {
            const uint16_t w = static_cast<uint16_t>(c / 2);
            words.before(c);
            DataBuffer[c] = readAvrWordByte(0x20, w);
            DataBuffer[c + 1] = readAvrWordByte(0x28, w);
            words.after(2);
        }
    } else {
        ProgressSteps bytes(kProgramProgress);
        for (uint32_t a = 0; a < d.programCells; ++a) {
            bytes.before(a);
            DataBuffer[a] = readCodeByte(d, static_cast<uint16_t>(a));
            bytes.after(1);
        }
    }

    ProgressSteps eeprom(d.eepromProgress);
    for (uint32_t e = 0; e < d.eepromCells; ++e) {
        eeprom.before(d.eepromBase + e);
        DataBuffer[d.eepromBase + e] = readEepromByte(d, static_cast<uint16_t>(e));
        eeprom.after(1);
    }

    StatusMessage.clear();
    link::ReleaseTarget();
}

} // namespace

void Read89S51()
{
    readDevice(at89S51Entry());
}
void Read89S53()
{
    readDevice(kDevices[kAt89S53]);
}
void Read89S8252()
{
    readDevice(kDevices[kAt89S8252]);
}
void Read1200()
{
    readDevice(kDevices[kAt90S1200]);
}
void Read2313()
{
    readDevice(kDevices[kAt90S2313]);
}
void Read4433()
{
    readDevice(kDevices[kAt90S4433]);
}
void Read8515()
{
    readDevice(at90S8515Entry());
}
void ReadMega8()
{
    readDevice(kDevices[kAtMega8]);
}
void ReadTiny26()
{
    readDevice(kDevices[kAtTiny26]);
}

} // namespace varnex::devices
