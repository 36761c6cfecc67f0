#include "bench/At89Chip.h"

namespace varnex::bench
{

namespace
{

constexpr uint8_t kLockedRead = 0x00; // what a verify-protected chip gives instead of data
constexpr uint64_t k90 = 90;

// AT89S51/52: the program waits 50 x 11932 ticks after an erase, 1194 after a byte or a lock
// write; the datasheet asks 500 ms and 0.5 ms.
constexpr BusyTimes kS5xWaits{TicksToNs(50ull * 11932, k90), TicksToNs(1194, k90), 0, TicksToNs(1194, k90),
                              0};
const BusyTimes kS5xSheet{MsToNs(500), MsToNs(0.5), 0, MsToNs(0.5), 0};

// AT89S53/8252: erase 11932 ticks, byte write (code or EEPROM) 2983, lock 3581; the
// datasheet: erase 16 ms, write 2.5 ms.
constexpr BusyTimes kX3Waits{TicksToNs(11932, k90), TicksToNs(2983, k90), TicksToNs(2983, k90),
                             TicksToNs(3581, k90), 0};
const BusyTimes kX3Sheet{MsToNs(16), MsToNs(2.5), MsToNs(2.5), MsToNs(2.5), 0};

} // namespace

// ---- AT89S51, AT89S52 ----

At89Chip::At89Chip(ChipModel model) : ChipBase(model, 4, false)
{
    const bool s52 = model == ChipModel::AT89S52;
    m_program.assign(s52 ? 8192 : 4096, 0xFF);
    m_signature = {0x1E, static_cast<uint8_t>(s52 ? 0x52 : 0x51), 0x06, 0xFF};
    setBusyTimes(kS5xWaits, kS5xSheet);
    powerUp(PinLevels{false, false, false, false}, 0);
}

bool At89Chip::resetChanged(bool resetLevel, bool sckLow, bool /*sckRoseSinceReset*/)
{
    // RST raised while SCK is low: the chip waits for Programming Enable, framing from the
    // first clock. RST low: running.
    return resetLevel && sckLow;
}

bool At89Chip::answer(const uint8_t* frame, int received, uint8_t& out)
{
    if (received != 3) {
        return false;
    }
    if (frame[0] == 0xAC && frame[1] == 0x53) {
        out = 0x69;
        return true;
    }
    if (!inProgrammingMode()) {
        return false;
    }
    const bool lost = arrivedWhileBusy();
    const uint32_t addr = static_cast<uint32_t>(frame[1] << 8 | frame[2]);
    switch (frame[0]) {
    case 0x20:
        out = memoryReadByte(lost            ? 0xFF
                             : readsLocked() ? kLockedRead
                                             : m_program[addr & (m_program.size() - 1)]);
        return true;
    case 0x24:
        // 1 = programmed: LB1 bit 2, LB2 bit 3, LB3 bit 4.
        out = lost ? 0xFF : static_cast<uint8_t>((~m_lock & 0x07) << 2);
        return true;
    case 0x28:
        out = lost            ? 0xFF
              : addr == 0x000 ? m_signature[0]
              : addr == 0x100 ? m_signature[1]
              : addr == 0x200 ? m_signature[2]
                              : 0xFF;
        return true;
    default:
        return false;
    }
}

InstructionKind At89Chip::execute(const uint8_t* frame)
{
    if (frame[0] == 0xAC && frame[1] == 0x53) {
        enterProgrammingMode();
        return InstructionKind::ProgrammingEnable;
    }
    if (!inProgrammingMode()) {
        return InstructionKind::Unknown;
    }
    const bool lost = arrivedWhileBusy();
    const uint32_t addr = static_cast<uint32_t>(frame[1] << 8 | frame[2]);
    switch (frame[0]) {
    case 0xAC:
        if (frame[1] == 0x80) {
            if (!lost) {
                eraseAll(false);
                startBusy(busyTimes().erase);
            }
            return InstructionKind::ChipErase;
        }
        if ((frame[1] & 0xFC) == 0xE0) {
            if (!lost) {
                // Modes in order: E1 programs LB1, E2 LB2 once LB1 is, E3 LB3 once both are.
                const int mode = frame[1] & 0x03;
                const bool lb1 = (m_lock & 0x01) == 0;
                const bool lb2 = (m_lock & 0x02) == 0;
                if (mode == 1) {
                    m_lock &= 0xFE;
                } else if (mode == 2 && lb1) {
                    m_lock &= 0xFD;
                } else if (mode == 3 && lb1 && lb2) {
                    m_lock &= 0xFB;
                }
                startBusy(busyTimes().lockWrite);
            }
            return InstructionKind::WriteLock;
        }
        return InstructionKind::Unknown;
    case 0x20:
        return InstructionKind::ReadProgram;
    case 0x40:
        if (!lost && !writesLocked()) {
            m_program[addr & (m_program.size() - 1)] &= frame[3]; // bits only go from 1 to 0
            startBusy(busyTimes().programWrite);
        }
        return InstructionKind::WriteProgram;
    case 0x24:
        return InstructionKind::ReadLock;
    case 0x28:
        return InstructionKind::ReadSignature;
    default:
        return InstructionKind::Unknown;
    }
}

// ---- AT89S53, AT89S8252 ----

At89x3Chip::At89x3Chip(ChipModel model) : ChipBase(model, 3, false)
{
    const bool s53 = model == ChipModel::AT89S53;
    m_program.assign(s53 ? 12288 : 8192, 0xFF);
    if (!s53) {
        m_eeprom.assign(2048, 0xFF);
    }
    // Present in the chip but not readable in serial mode.
    m_signature = {0x1E, static_cast<uint8_t>(s53 ? 0x53 : 0x72), 0xFF, 0xFF};
    setBusyTimes(kX3Waits, kX3Sheet);
    powerUp(PinLevels{false, false, false, false}, 0);
}

bool At89x3Chip::resetChanged(bool resetLevel, bool sckLow, bool /*sckRoseSinceReset*/)
{
    return resetLevel && sckLow;
}

At89x3Chip::Decoded At89x3Chip::decode(uint8_t b0, uint8_t b1) const
{
    if (model() == ChipModel::AT89S53) {
        // Address bits 12..8 in bits 7..3, bit 13 in bit 2, then 01 read / 10 write.
        const uint32_t addr = static_cast<uint32_t>((b0 >> 3) << 8 | b1 | (b0 & 0x04) << 11);
        switch (b0 & 0x03) {
        case 0x01:
            return {Target::CodeRead, addr};
        case 0x02:
            return {Target::CodeWrite, addr};
        default:
            return {Target::None, 0};
        }
    }
    switch (b0 & 0x07) {
    case 0x01:
        return {Target::CodeRead, static_cast<uint32_t>((b0 >> 3) << 8 | b1)};
    case 0x02:
        return {Target::CodeWrite, static_cast<uint32_t>((b0 >> 3) << 8 | b1)};
    case 0x05:
    case 0x06:
        // Data EEPROM: bits 7..6 are 00, address bits 10..8 in bits 5..3.
        if ((b0 & 0xC0) != 0) {
            return {Target::None, 0};
        }
        return {(b0 & 0x07) == 0x05 ? Target::EepromRead : Target::EepromWrite,
                static_cast<uint32_t>(((b0 >> 3) & 0x07) << 8 | b1)};
    default:
        return {Target::None, 0};
    }
}

bool At89x3Chip::answer(const uint8_t* frame, int received, uint8_t& out)
{
    if (received != 2 || !inProgrammingMode()) {
        return false;
    }
    const Decoded d = decode(frame[0], frame[1]);
    if (d.target != Target::CodeRead && d.target != Target::EepromRead) {
        return false;
    }
    const bool eeprom = d.target == Target::EepromRead;
    const std::vector<uint8_t>& memory = eeprom ? m_eeprom : m_program;
    uint8_t value = 0xFF;
    if (arrivedWhileBusy()) {
        // Data polling: the byte being written reads back with bit 7 inverted until the write
        // has finished; anything else is not answered.
        if (m_pollValid && m_pollEeprom == eeprom && m_pollAddress == d.address) {
            value = static_cast<uint8_t>(m_pollData ^ 0x80);
        }
    } else if (readsLocked()) {
        value = kLockedRead;
    } else if (d.address < memory.size()) {
        value = memory[d.address];
    }
    out = memoryReadByte(value);
    return true;
}

InstructionKind At89x3Chip::execute(const uint8_t* frame)
{
    const uint8_t b0 = frame[0];
    const uint8_t b1 = frame[1];
    if (b0 == 0xAC && b1 == 0x53) {
        enterProgrammingMode();
        return InstructionKind::ProgrammingEnable;
    }
    if (!inProgrammingMode()) {
        return InstructionKind::Unknown;
    }
    const bool lost = arrivedWhileBusy();
    if (b0 == 0xAC) {
        if ((b1 & 0x07) == 0x04) {
            if (!lost) {
                eraseAll(false);
                m_pollValid = false;
                startBusy(busyTimes().erase);
            }
            return InstructionKind::ChipErase;
        }
        if ((b1 & 0x07) == 0x07) {
            if (!lost) {
                // LB1 LB2 LB3 in bits 7..5, a 0 programs the bit.
                const uint8_t keep =
                    static_cast<uint8_t>(0xF8 | (b1 >> 7 & 0x01) | (b1 >> 5 & 0x02) | (b1 >> 3 & 0x04));
                m_lock &= keep;
                startBusy(busyTimes().lockWrite);
            }
            return InstructionKind::WriteLock;
        }
        return InstructionKind::Unknown;
    }
    const Decoded d = decode(b0, b1);
    switch (d.target) {
    case Target::CodeRead:
        return InstructionKind::ReadProgram;
    case Target::EepromRead:
        return InstructionKind::ReadEeprom;
    case Target::CodeWrite:
    case Target::EepromWrite: {
        const bool eeprom = d.target == Target::EepromWrite;
        std::vector<uint8_t>& memory = eeprom ? m_eeprom : m_program;
        if (!lost && !writesLocked() && d.address < memory.size()) {
            memory[d.address] = frame[2]; // the byte is erased first, then written
            m_pollValid = true;
            m_pollEeprom = eeprom;
            m_pollAddress = d.address;
            m_pollData = frame[2];
            startBusy(eeprom ? busyTimes().eepromWrite : busyTimes().programWrite);
        }
        return eeprom ? InstructionKind::WriteEeprom : InstructionKind::WriteProgram;
    }
    case Target::None:
        break;
    }
    return InstructionKind::Unknown;
}

} // namespace varnex::bench
