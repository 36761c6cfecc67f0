// Write device: enter, erase, program memory, EEPROM, then the verify pass. Cells and pages
// that hold only 0xFF are left to the erase: they get no write and no wait.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "devices/Procedures.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::devices
{

using namespace varnex::core;
using namespace detail;

namespace
{

void eraseChip(const DeviceInfo& d)
{
    CommandBytes[0] = 0xAC;
    // AT89S53/8252 take any byte 2 whose low three bits are 100.
    CommandBytes[1] = d.family == Family::At89S53 ? 0x04 : 0x80;
    transfer(d.family);
    for (unsigned i = 0; i < d.eraseWaits; ++i)
        link::DelayTicks(kEraseTicks);
}

void programAt89(const DeviceInfo& d)
{
    ProgressSteps bytes(kProgramProgress);
    for (uint32_t a = 0; a < d.programCells; ++a) {
        bytes.before(a);
        if (DataBuffer[a] != kErasedCell) {
            if (d.family == Family::At89S53) {
                setAt89S53Code(0x02, static_cast<uint16_t>(a));
                CommandBytes[2] = DataBuffer[a];
            } else {
                setAt89S51(0x40, static_cast<uint16_t>(a));
                CommandBytes[3] = DataBuffer[a];
            }
            transfer(d.family);
            link::DelayTicks(d.programWait);
        }
        bytes.after(1);
    }
}

// AT90S: one instruction per byte, low byte before high byte, each with its own 0xFF test.
void programAvrBytes(const DeviceInfo& d)
{
    ProgressSteps words(kProgramProgress);
    for (uint32_t c = 0; c < d.programCells; c += 2) {
        const uint16_t w = static_cast<uint16_t>(c / 2);
        words.before(c);
        if (DataBuffer[c] != kErasedCell) {
            setAvr(0x40, w);
            CommandBytes[3] = DataBuffer[c];
            link::SpiTransfer4();
            link::DelayTicks(d.programWait);
        }
        if (DataBuffer[c + 1] != kErasedCell) {
            setAvr(0x48, w);
            CommandBytes[3] = DataBuffer[c + 1];
            link::SpiTransfer4();
            link::DelayTicks(d.programWait);
        }
        words.after(2);
    }
}

// ATmega8, ATtiny26: every word of a page goes into the page buffer (loads need no wait);
// only a page holding a byte other than 0xFF is then written.
void programAvrPages(const DeviceInfo& d)
{
    const uint16_t pageCells = static_cast<uint16_t>(2 * d.pageWords);
    ProgressSteps pages(kProgramProgress);
    for (uint32_t page = 0; page * pageCells < d.programCells; ++page) {
        const uint32_t firstWord = page * d.pageWords;
        pages.before(page * pageCells);
        bool blank = true;
        for (uint16_t k = 0; k < d.pageWords; ++k) {
            const uint32_t c = 2 * (firstWord + k);
            CommandBytes[0] = 0x40;
            CommandBytes[1] = 0x00;
            CommandBytes[2] = k;
            CommandBytes[3] = DataBuffer[c];
            link::SpiTransfer4();
            blank = blank && DataBuffer[c] == kErasedCell;
            CommandBytes[0] = 0x48;
            CommandBytes[1] = 0x00;
            CommandBytes[2] = k;
            CommandBytes[3] = DataBuffer[c + 1];
            link::SpiTransfer4();
            blank = blank && DataBuffer[c + 1] == kErasedCell;
        }
        if (!blank) {
            // The page's word address: ATmega8 page >> 3, (page << 5) & E0; ATtiny26
            // page >> 4, (page << 4) & F0.
            setAvr(0x4C, static_cast<uint16_t>(firstWord));
            link::SpiTransfer4();
            link::DelayTicks(d.programWait);
        }
        pages.after(pageCells);
    }
}

void programEeprom(const DeviceInfo& d)
{
    ProgressSteps eeprom(d.eepromProgress);
    for (uint32_t e = 0; e < d.eepromCells; ++e) {
        const uint32_t cell = d.eepromBase + e;
        eeprom.before(cell);
        if (DataBuffer[cell] != kErasedCell) {
            if (d.family == Family::At89S53) {
                setAt8252Eeprom(0x06, static_cast<uint16_t>(e));
                CommandBytes[2] = DataBuffer[cell];
            } else {
                setAvr(0xC0, static_cast<uint16_t>(e));
                CommandBytes[3] = DataBuffer[cell];
            }
            transfer(d.family);
            link::DelayTicks(d.eepromWait);
        }
        eeprom.after(1);
    }
}

void writeDevice(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return; // nothing erased
    eraseChip(d);
    const bool avr = d.family == Family::Avr;
    if (avr) {
        // The AT90S parts take no programming instruction after an erase until they have
        // seen a new reset pulse and Programming Enable; the answer is not tested here.
        link::ReleaseTarget();
        link::EnterProgModeAvr();
    } else {
        Window().UpdateProgressBar(0);
        link::DelayTicks(kSettleTicks);
    }

    if (!avr)
        programAt89(d);
    else if (d.pageWords == 0)
        programAvrBytes(d);
    else
        programAvrPages(d);

    if (d.eepromCells != 0) {
        if (!avr)
            Window().UpdateProgressBar(d.eepromBase);
        programEeprom(d);
    }

    Window().UpdateStatusBar(QStringLiteral(" Verifying . . ."));
    if (!avr) {
        Window().UpdateProgressBar(0);
        link::DelayTicks(kSettleTicks);
    }
    if (!VerifyPass(d, kProgramVerifyHead))
        return;
    StatusMessage = QStringLiteral("OK");
    link::ReleaseTarget();
}

} // namespace

void Write89S51()
{
    writeDevice(at89S51Entry());
}
void Write89S53()
{
    writeDevice(kDevices[kAt89S53]);
}
void Write89S8252()
{
    writeDevice(kDevices[kAt89S8252]);
}
void Write1200()
{
    writeDevice(kDevices[kAt90S1200]);
}
void Write2313()
{
    writeDevice(kDevices[kAt90S2313]);
}
void Write4433()
{
    writeDevice(kDevices[kAt90S4433]);
}
void Write8515()
{
    writeDevice(at90S8515Entry());
}
void WriteMega8()
{
    writeDevice(kDevices[kAtMega8]);
}
void WriteTiny26()
{
    writeDevice(kDevices[kAtTiny26]);
}

} // namespace varnex::devices
