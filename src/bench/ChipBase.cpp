#include "bench/ChipBase.h"

#include "bench/ChipFactory.h"

#include <algorithm>

namespace varnex::bench
{

ChipBase::ChipBase(ChipModel model, int frameBytes, bool echo)
    : m_model(model), m_frameBytes(frameBytes), m_echo(echo)
{
}

const char* ChipBase::name() const
{
    return ChipModelName(m_model);
}

void ChipBase::setPins(const PinLevels& pins, uint64_t nowNs)
{
    if (!m_powered) {
        return;
    }
    // Released: the chip's own reset circuit holds RESET at its running level and the
    // floating SCK and MOSI inputs mean nothing to a running chip.
    const bool reset = pins.driven ? pins.reset : runningResetLevel();
    const bool sck = pins.driven && pins.sck;
    const bool mosi = pins.driven && pins.mosi;

    if (reset != m_resetLevel) {
        // A reset change decides framing; an SCK change in the same write is taken as the
        // level the reset edge saw, not as a clock edge.
        m_resetLevel = reset;
        const bool start = resetChanged(reset, !sck, m_sckRoseSinceReset);
        m_sckRoseSinceReset = false;
        m_sck = sck;
        stopSerial();
        if (start && clockPresent()) {
            m_serialActive = true;
        }
        return;
    }
    if (sck == m_sck) {
        return;
    }
    m_sck = sck;
    if (sck) {
        m_sckRoseSinceReset = true;
    }
    if (!m_serialActive) {
        return;
    }
    if (sck) {
        clockRise(mosi, nowNs);
    } else {
        clockFall(nowNs);
    }
}

bool ChipBase::miso(uint64_t /*nowNs*/)
{
    if (!m_powered || !m_serialActive) {
        return true; // not driven: the line floats high
    }
    return (m_out & 0x80) != 0;
}

void ChipBase::stopSerial()
{
    m_serialActive = false;
    m_progMode = false;
    m_bit = 0;
    m_byte = 0;
    m_in = 0;
    m_out = 0xFF;
}

void ChipBase::clockRise(bool mosi, uint64_t nowNs)
{
    if (m_bit == 0 && m_byte == 0) {
        m_frameStartNs = nowNs;
    }
    m_sampled = mosi;
}

void ChipBase::clockFall(uint64_t nowNs)
{
    m_in = static_cast<uint8_t>((m_in << 1) | (m_sampled ? 1 : 0));
    m_out = static_cast<uint8_t>((m_out << 1) | 1);
    if (++m_bit < 8) {
        return;
    }
    m_bit = 0;
    m_frame[m_byte] = m_in;
    ++m_byte;
    // The shift register holds the byte just received; unless the instruction loads data,
    // that byte goes back out during the next slot.
    uint8_t next = m_echo ? m_in : 0xFF;
    if (m_byte == m_frameBytes) {
        m_byte = 0;
        m_frameEndNs = nowNs;
        ++m_total;
        if (arrivedWhileBusy()) {
            ++m_lost;
        }
        const InstructionKind kind = execute(m_frame.data());
        ++m_counts[static_cast<int>(kind)];
    } else {
        uint8_t data = 0xFF;
        if (answer(m_frame.data(), m_byte, data)) {
            next = data;
        }
    }
    m_out = next;
}

void ChipBase::powerDown()
{
    m_powered = false;
    stopSerial();
    m_busyUntilNs = 0;
}

void ChipBase::powerUp(const PinLevels& pins, uint64_t /*nowNs*/)
{
    m_powered = true;
    stopSerial();
    m_busyUntilNs = 0;
    m_resetLevel = pins.driven ? pins.reset : runningResetLevel();
    m_sck = pins.driven && pins.sck;
    m_sckRoseSinceReset = false;
    onPowerUp();
}

void ChipBase::setReadBitFlip(uint32_t k, uint8_t bit)
{
    m_flipRead = k;
    m_flipMask = static_cast<uint8_t>(1u << (bit & 7));
    m_memoryReads = 0;
}

uint8_t ChipBase::memoryReadByte(uint8_t value)
{
    ++m_memoryReads;
    if (m_flipRead != 0 && m_memoryReads == m_flipRead) {
        value ^= m_flipMask;
    }
    return value;
}

void ChipBase::clearCounts()
{
    m_counts.fill(0);
    m_lost = 0;
    m_total = 0;
}

const BusyTimes& ChipBase::busyTimes() const
{
    return m_timing == ChipTiming::Datasheet ? m_datasheetBusy : m_programBusy;
}

void ChipBase::setBusyTimes(const BusyTimes& program, const BusyTimes& datasheet)
{
    m_programBusy = program;
    m_datasheetBusy = datasheet;
}

void ChipBase::eraseAll(bool keepEeprom)
{
    std::fill(m_program.begin(), m_program.end(), uint8_t{0xFF});
    if (!keepEeprom) {
        std::fill(m_eeprom.begin(), m_eeprom.end(), uint8_t{0xFF});
    }
    m_lock = 0xFF;
}

} // namespace varnex::bench
