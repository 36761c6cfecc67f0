#include "bench/AvrChip.h"

#include <algorithm>

namespace varnex::bench
{

namespace
{

enum class LockStyle : uint8_t {
    F9,   // AC (F9 | LB2<<2 | LB1<<1): AT90S1200, AT90S4433, AT90S8535
    E0,   // AC (E0 | LB2<<2 | LB1<<1): AT90S2313, AT90S8515
    Mega, // AC E0 x (11 BLB12 BLB11 BLB02 BLB01 LB2 LB1)
    Tiny, // AC E0 x (FC | LB2<<1 | LB1)
};

enum class FuseStyle : uint8_t {
    None,    // no fuse instructions in serial mode
    S4433,   // one byte: AC (A0 | bits 4..0), read 50, lock read 58
    S8535,   // FSTRT only: AC BE / AC BF, read lock and fuses with 58
    MegaTiny // low and high byte: AC A0 / AC A8, read 50 00 / 58 08, lock read 58 00
};

} // namespace

struct AvrTraits {
    ChipModel model;
    uint32_t flashBytes;
    uint32_t eepromBytes;
    uint8_t pageWords; // 0: byte-mode writes
    uint8_t signature[3];
    bool echo; // the AT90S1200 is not relied on to echo
    LockStyle lock;
    FuseStyle fuse;
    bool reenableAfterErase;
    uint8_t fuseLow; // factory values, chip read layout
    uint8_t fuseHigh;
    int spienByte, spienBit; // -1: no SPIEN visible serially (always programmed)
    int rstdisblBit;         // in the high byte; -1: none
    int eesaveBit;           // in the high byte; -1: none
    uint8_t calibration[4];
    BusyTimes programWaits;
    BusyTimes datasheet;
};

namespace
{

// Busy times at about 90 % of the program's waits (ticks of 1,193,182 Hz): erase 11932,
// AT90S byte write 5966, page write 5966, ATmega8/ATtiny26 EEPROM byte 11932, fuse or lock
// 5966.
constexpr uint64_t k90 = 90;
constexpr BusyTimes kAt90sWaits{TicksToNs(11932, k90), TicksToNs(5966, k90), TicksToNs(5966, k90),
                                TicksToNs(5966, k90), TicksToNs(5966, k90)};
constexpr BusyTimes kPageChipWaits{TicksToNs(11932, k90), TicksToNs(5966, k90), TicksToNs(11932, k90),
                                   TicksToNs(5966, k90), TicksToNs(5966, k90)};

// The datasheets' waits without polling (the longer figure where a range is given), ms:
// erase, flash byte or page, EEPROM byte, lock, fuse.
const BusyTimes kSmallAt90sSheet{MsToNs(20), MsToNs(9), MsToNs(9), MsToNs(9), MsToNs(9)};
const BusyTimes kLargeAt90sSheet{MsToNs(20), MsToNs(20), MsToNs(20), MsToNs(20), MsToNs(20)};
const BusyTimes kMega8Sheet{MsToNs(9), MsToNs(4.5), MsToNs(9), MsToNs(4.5), MsToNs(4.5)};
const BusyTimes kTiny26Sheet{MsToNs(9), MsToNs(4.5), MsToNs(9), MsToNs(9), MsToNs(9)};

// clang-format off
// One row per chip, fields in the order of AvrTraits:
//  model                 flash  EEPROM page signature          echo   lock              fuse                 re-enable fuse low/high SPIEN byte,bit RSTDISBL EESAVE calibration                 busy (program)  busy (datasheet)
const AvrTraits kAvrTraits[] = {
    {ChipModel::AT90S1200, 1024,  64,    0, {0x1E, 0x90, 0x01}, false, LockStyle::F9,   FuseStyle::None,     true,     0xFF, 0xFF,    -1, 0,         -1,      -1,    {0xFF, 0xFF, 0xFF, 0xFF}, kAt90sWaits,    kSmallAt90sSheet},
    {ChipModel::AT90S2313, 2048,  128,   0, {0x1E, 0x91, 0x01}, true,  LockStyle::E0,   FuseStyle::None,     true,     0xFF, 0xFF,    -1, 0,         -1,      -1,    {0xFF, 0xFF, 0xFF, 0xFF}, kAt90sWaits,    kSmallAt90sSheet},
    // Factory fuse byte DA: SPIEN programmed, BODLEVEL and BODEN unprogrammed, CKSEL 010.
    {ChipModel::AT90S4433, 4096,  256,   0, {0x1E, 0x92, 0x03}, true,  LockStyle::F9,   FuseStyle::S4433,    true,     0xDA, 0xFF,     0, 5,         -1,      -1,    {0xFF, 0xFF, 0xFF, 0xFF}, kAt90sWaits,    kLargeAt90sSheet},
    {ChipModel::AT90S8515, 8192,  512,   0, {0x1E, 0x93, 0x01}, true,  LockStyle::E0,   FuseStyle::None,     true,     0xFF, 0xFF,    -1, 0,         -1,      -1,    {0xFF, 0xFF, 0xFF, 0xFF}, kAt90sWaits,    kSmallAt90sSheet},
    // SPIEN programmed (bit 5), FSTRT unprogrammed (bit 0).
    {ChipModel::AT90S8535, 8192,  512,   0, {0x1E, 0x93, 0x03}, true,  LockStyle::F9,   FuseStyle::S8535,    true,     0xDF, 0xFF,     0, 5,         -1,      -1,    {0xFF, 0xFF, 0xFF, 0xFF}, kAt90sWaits,    kLargeAt90sSheet},
    {ChipModel::ATmega8,   8192,  512,  32, {0x1E, 0x93, 0x07}, true,  LockStyle::Mega, FuseStyle::MegaTiny, false,    0xE1, 0xD9,     1, 5,          7,       3,    {0xA3, 0xA8, 0xAC, 0xB0}, kPageChipWaits, kMega8Sheet},
    {ChipModel::ATtiny26,  2048,  128,  16, {0x1E, 0x91, 0x09}, true,  LockStyle::Tiny, FuseStyle::MegaTiny, false,    0xE1, 0xF7,     1, 3,          4,       2,    {0x94, 0x99, 0x9F, 0xA6}, kPageChipWaits, kTiny26Sheet},
};
// clang-format on

const AvrTraits& traitsFor(ChipModel model)
{
    for (const AvrTraits& t : kAvrTraits) {
        if (t.model == model) {
            return t;
        }
    }
    return kAvrTraits[0];
}

constexpr uint8_t kLockedRead = 0x00; // what a read-protected chip gives instead of data

} // namespace

AvrChip::AvrChip(ChipModel model) : ChipBase(model, 4, traitsFor(model).echo), m_traits(traitsFor(model))
{
    m_program.assign(m_traits.flashBytes, 0xFF);
    m_eeprom.assign(m_traits.eepromBytes, 0xFF);
    m_pageBuffer.assign(m_traits.pageWords * 2u, 0xFF);
    m_fuseLow = m_traits.fuseLow;
    m_fuseHigh = m_traits.fuseHigh;
    for (int i = 0; i < 3; ++i) {
        m_signature[i] = m_traits.signature[i];
    }
    for (int i = 0; i < 4; ++i) {
        m_calibration[i] = m_traits.calibration[i];
    }
    setBusyTimes(m_traits.programWaits, m_traits.datasheet);
    powerUp(PinLevels{false, false, false, false}, 0);
}

void AvrChip::onPowerUp()
{
    std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), uint8_t{0xFF});
    m_needsReset = false;
}

bool AvrChip::fuseBitProgrammed(int byte, int bit) const
{
    const uint8_t value = byte == 0 ? m_fuseLow : m_fuseHigh;
    return (value & (1u << bit)) == 0;
}

bool AvrChip::needsExternalClock() const
{
    if (m_traits.fuse != FuseStyle::MegaTiny) {
        return true; // the AT90S parts run from a crystal or an external clock only
    }
    // CKSEL 0001..0100: the calibrated internal RC oscillator.
    const int cksel = m_fuseLow & 0x0F;
    return cksel < 1 || cksel > 4;
}

bool AvrChip::resetChanged(bool resetLevel, bool sckLow, bool sckRoseSinceReset)
{
    if (resetLevel) {
        return false; // running: programming mode ends
    }
    // Serial programming starts on the falling end of a positive RESET pulse given while SCK
    // stays low; a clock edge inside the pulse leaves the shift register out of step.
    if (!sckLow || sckRoseSinceReset) {
        return false;
    }
    if (m_traits.spienByte >= 0 && !fuseBitProgrammed(m_traits.spienByte, m_traits.spienBit)) {
        return false;
    }
    if (m_traits.rstdisblBit >= 0 && fuseBitProgrammed(1, m_traits.rstdisblBit)) {
        return false; // RESET is a port pin now; the chip never sees the pulse
    }
    m_needsReset = false;
    return true;
}

uint8_t AvrChip::lockRead() const
{
    const uint8_t lb1 = m_lock & 0x01;
    const uint8_t lb2 = (m_lock >> 1) & 0x01;
    switch (m_traits.fuse) {
    case FuseStyle::S4433:
        return static_cast<uint8_t>(0xF9 | lb1 << 1 | lb2 << 2);
    case FuseStyle::S8535:
        return static_cast<uint8_t>((m_fuseLow & 0x3F) | lb2 << 6 | lb1 << 7);
    case FuseStyle::MegaTiny:
        return static_cast<uint8_t>(m_lock | (m_traits.lock == LockStyle::Mega ? 0xC0 : 0xFC));
    case FuseStyle::None:
        break;
    }
    return 0xFF;
}

bool AvrChip::answer(const uint8_t* frame, int received, uint8_t& out)
{
    if (received != 3 || !inProgrammingMode()) {
        return false;
    }
    const uint8_t op = frame[0];
    const uint16_t addr = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
    const bool lost = arrivedWhileBusy();
    switch (op) {
    case 0x20:
    case 0x28: {
        const uint32_t index = ((addr * 2u) + (op == 0x28 ? 1u : 0u)) & (m_traits.flashBytes - 1);
        out = memoryReadByte(lost ? 0xFF : readsLocked() ? kLockedRead : m_program[index]);
        return true;
    }
    case 0xA0: {
        const uint32_t index = addr & (m_traits.eepromBytes - 1);
        out = memoryReadByte(lost ? 0xFF : readsLocked() ? kLockedRead : m_eeprom[index]);
        return true;
    }
    case 0x30:
        out = lost || (frame[2] & 3) == 3 ? 0xFF : m_signature[frame[2] & 3];
        return true;
    case 0x38:
        if (m_traits.pageWords == 0 || frame[1] != 0x00) {
            return false;
        }
        out = lost ? 0xFF : m_calibration[frame[2] & 3];
        return true;
    case 0x50:
        if (m_traits.fuse == FuseStyle::S4433) {
            out = lost ? 0xFF : static_cast<uint8_t>(m_fuseLow | 0xC0);
            return true;
        }
        if (m_traits.fuse == FuseStyle::MegaTiny && frame[1] == 0x00) {
            out = lost ? 0xFF : m_fuseLow;
            return true;
        }
        return false;
    case 0x58:
        if (m_traits.fuse == FuseStyle::S4433 || m_traits.fuse == FuseStyle::S8535) {
            out = lost ? 0xFF : lockRead();
            return true;
        }
        if (m_traits.fuse == FuseStyle::MegaTiny && (frame[1] == 0x00 || frame[1] == 0x08)) {
            out = lost ? 0xFF : frame[1] == 0x00 ? lockRead() : m_fuseHigh;
            return true;
        }
        return false;
    default:
        return false;
    }
}

InstructionKind AvrChip::execute(const uint8_t* frame)
{
    if (!inProgrammingMode()) {
        // Waiting for Programming Enable; after an AT90S erase only a new RESET pulse opens
        // the way again.
        if (frame[0] == 0xAC && frame[1] == 0x53 && !m_needsReset) {
            enterProgrammingMode();
            return InstructionKind::ProgrammingEnable;
        }
        return InstructionKind::Unknown;
    }
    const bool lost = arrivedWhileBusy();
    const uint8_t op = frame[0];
    const uint16_t addr = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
    const uint8_t data = frame[3];
    const bool paged = m_traits.pageWords != 0;
    switch (op) {
    case 0xAC:
        return executeAc(frame);
    case 0x20:
    case 0x28:
        return InstructionKind::ReadProgram;
    case 0x40:
    case 0x48: {
        const uint32_t hi = op == 0x48 ? 1u : 0u;
        if (paged) {
            if (!lost) {
                const uint32_t offset = frame[2] & (m_traits.pageWords - 1u);
                m_pageBuffer[offset * 2u + hi] = data;
            }
            return InstructionKind::LoadPage;
        }
        if (!lost && !writesLocked()) {
            uint8_t& cell = m_program[(addr * 2u + hi) & (m_traits.flashBytes - 1)];
            cell &= data; // flash bits only go from 1 to 0
            startBusy(busyTimes().programWrite);
        }
        return InstructionKind::WriteProgram;
    }
    case 0x4C: {
        if (!paged) {
            return InstructionKind::Unknown;
        }
        if (!lost) {
            if (!writesLocked()) {
                const uint32_t words = m_traits.flashBytes / 2u;
                const uint32_t base = (addr & (words - 1u)) & ~(m_traits.pageWords - 1u);
                for (uint32_t i = 0; i < m_pageBuffer.size(); ++i) {
                    m_program[base * 2u + i] &= m_pageBuffer[i];
                }
                startBusy(busyTimes().programWrite);
            }
            std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), uint8_t{0xFF});
        }
        return InstructionKind::WritePage;
    }
    case 0xA0:
        return InstructionKind::ReadEeprom;
    case 0xC0:
        if (!lost && !writesLocked()) {
            m_eeprom[addr & (m_traits.eepromBytes - 1)] = data; // EEPROM erases the byte first
            startBusy(busyTimes().eepromWrite);
        }
        return InstructionKind::WriteEeprom;
    case 0x30:
        return InstructionKind::ReadSignature;
    case 0x38:
        return paged && frame[1] == 0x00 ? InstructionKind::ReadCalibration : InstructionKind::Unknown;
    case 0x50:
        if (m_traits.fuse == FuseStyle::S4433 || (m_traits.fuse == FuseStyle::MegaTiny && frame[1] == 0x00)) {
            return InstructionKind::ReadFuse;
        }
        return InstructionKind::Unknown;
    case 0x58:
        if (m_traits.fuse == FuseStyle::S4433 || m_traits.fuse == FuseStyle::S8535) {
            return InstructionKind::ReadLock;
        }
        if (m_traits.fuse == FuseStyle::MegaTiny) {
            return frame[1] == 0x00   ? InstructionKind::ReadLock
                   : frame[1] == 0x08 ? InstructionKind::ReadFuse
                                      : InstructionKind::Unknown;
        }
        return InstructionKind::Unknown;
    default:
        return InstructionKind::Unknown;
    }
}

InstructionKind AvrChip::executeAc(const uint8_t* frame)
{
    const bool lost = arrivedWhileBusy();
    const uint8_t b1 = frame[1];
    const uint8_t data = frame[3];
    if (b1 == 0x53) {
        return InstructionKind::ProgrammingEnable;
    }
    if (b1 == 0x80) {
        if (!lost) {
            const bool keepEeprom = m_traits.eesaveBit >= 0 && fuseBitProgrammed(1, m_traits.eesaveBit);
            eraseAll(keepEeprom);
            startBusy(busyTimes().erase);
            if (m_traits.reenableAfterErase) {
                leaveProgrammingMode();
                m_needsReset = true;
            }
        }
        return InstructionKind::ChipErase;
    }

    // Lock bits: a 0 sent programs the bit; nothing but an erase unprograms it.
    uint8_t lockMask = 0xFF; // bits that stay as they are
    bool isLock = false;
    switch (m_traits.lock) {
    case LockStyle::F9:
    case LockStyle::E0:
        if ((b1 & 0xF9) == (m_traits.lock == LockStyle::F9 ? 0xF9 : 0xE0)) {
            isLock = true;
            lockMask = static_cast<uint8_t>(0xFC | ((b1 >> 1) & 0x01) | ((b1 >> 1) & 0x02));
        }
        break;
    case LockStyle::Mega:
        if (b1 == 0xE0) {
            isLock = true;
            lockMask = static_cast<uint8_t>(data | 0xC0);
        }
        break;
    case LockStyle::Tiny:
        if (b1 == 0xE0) {
            isLock = true;
            lockMask = static_cast<uint8_t>(data | 0xFC);
        }
        break;
    }
    if (isLock) {
        if (!lost) {
            m_lock &= lockMask;
            startBusy(busyTimes().lockWrite);
        }
        return InstructionKind::WriteLock;
    }

    // Fuses. SPIEN keeps its value whatever is sent.
    switch (m_traits.fuse) {
    case FuseStyle::S4433:
        if ((b1 & 0xE0) == 0xA0) {
            if (!lost) {
                m_fuseLow = static_cast<uint8_t>(0xC0 | (m_fuseLow & 0x20) | (b1 & 0x1F));
                startBusy(busyTimes().fuseWrite);
            }
            return InstructionKind::WriteFuse;
        }
        break;
    case FuseStyle::S8535:
        if (b1 == 0xBE || b1 == 0xBF) {
            if (!lost) {
                m_fuseLow = static_cast<uint8_t>((m_fuseLow & 0xFE) | (b1 & 0x01));
                startBusy(busyTimes().fuseWrite);
            }
            return InstructionKind::WriteFuse;
        }
        break;
    case FuseStyle::MegaTiny:
        if (b1 == 0xA0 || b1 == 0xA8) {
            if (!lost) {
                if (b1 == 0xA0) {
                    m_fuseLow = data;
                } else {
                    const uint8_t spien = static_cast<uint8_t>(1u << m_traits.spienBit);
                    // The ATtiny26 high byte has bits 4..0 only; 7..5 read 1.
                    const uint8_t writable = m_traits.lock == LockStyle::Tiny ? 0x1F : 0xFF;
                    const uint8_t fixed = static_cast<uint8_t>(~writable);
                    m_fuseHigh =
                        static_cast<uint8_t>(fixed | (m_fuseHigh & spien) | (data & writable & ~spien));
                }
                startBusy(busyTimes().fuseWrite);
            }
            return InstructionKind::WriteFuse;
        }
        break;
    case FuseStyle::None:
        break;
    }
    return InstructionKind::Unknown;
}

} // namespace varnex::bench
