// Write device: enter, erase, program memory, EEPROM, then the verify pass. Cells and pages
// that hold only 0xFF are left to the erase: they get no write and no wait.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

namespace
{

void eraseChip(const DeviceInfo& d)
{
    CommandBytes[0] = d.commands->eraseLockFuse;
    CommandBytes[1] = d.commands->eraseByte2;
    transfer(d.family);
    for (unsigned i = 0; i < d.eraseWaits; ++i)
        link::DelayTicks(kEraseTicks);
}

void programAt89(const DeviceInfo& d)
{
    ProgressSteps bytes(d.programProgress);
    for (uint32_t a = 0; a < d.programCells; ++a) {
        bytes.before(a);
        if (DataBuffer[a] != kErasedCell) {
            if (d.family == Family::At89S53) {
                setAt89S53Code(d.commands->writeCode, static_cast<uint16_t>(a));
                CommandBytes[2] = DataBuffer[a];
            } else {
                setAddressed(d.commands->writeCode, static_cast<uint16_t>(a));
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
    ProgressSteps words(d.programProgress);
    for (uint32_t c = 0; c < d.programCells; c += 2) {
        const uint16_t w = static_cast<uint16_t>(c / 2);
        words.before(c);
        if (DataBuffer[c] != kErasedCell) {
            setAddressed(d.commands->writeCode, w);
            CommandBytes[3] = DataBuffer[c];
            link::SpiTransfer4();
            link::DelayTicks(d.programWait);
        }
        if (DataBuffer[c + 1] != kErasedCell) {
            setAddressed(d.commands->writeCodeHigh, w);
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
    ProgressSteps pages(d.programProgress);
    for (uint32_t page = 0; page * pageCells < d.programCells; ++page) {
        const uint32_t firstWord = page * d.pageWords;
        pages.before(page * pageCells);
        bool blank = true;
        for (uint16_t k = 0; k < d.pageWords; ++k) {
            const uint32_t c = 2 * (firstWord + k);
            CommandBytes[0] = d.commands->writeCode;
            CommandBytes[1] = 0x00;
            CommandBytes[2] = k;
            CommandBytes[3] = DataBuffer[c];
            link::SpiTransfer4();
            blank = blank && DataBuffer[c] == kErasedCell;
            CommandBytes[0] = d.commands->writeCodeHigh;
            CommandBytes[1] = 0x00;
            CommandBytes[2] = k;
            CommandBytes[3] = DataBuffer[c + 1];
            link::SpiTransfer4();
            blank = blank && DataBuffer[c + 1] == kErasedCell;
        }
        if (!blank) {
            // The page's word address: ATmega8 page >> 3, (page << 5) & E0; ATtiny26
            // page >> 4, (page << 4) & F0.
            setAddressed(d.commands->writePage, static_cast<uint16_t>(firstWord));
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
                setAt8252Eeprom(d.commands->writeEeprom, static_cast<uint16_t>(e));
                CommandBytes[2] = DataBuffer[cell];
            } else {
                setAddressed(d.commands->writeEeprom, static_cast<uint16_t>(e));
                CommandBytes[3] = DataBuffer[cell];
            }
            transfer(d.family);
            link::DelayTicks(d.eepromWait);
        }
        eeprom.after(1);
    }
}

} // namespace

void WriteChip(const DeviceInfo& d)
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
    if (!VerifyPass(d, true))
        return;
    StatusMessage = QStringLiteral("OK");
    link::ReleaseTarget();
}

} // namespace varnex::devices::detail
