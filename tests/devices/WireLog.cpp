/*
 * Simulates the parallel-port programming cable and a target chip so the device procedures can be
 * checked without hardware. out and in stand for port I/O. dataWrite turns data-port writes into
 * enter and release events and into bits clocked on rising SCK, shifting MOSI into m_sent and
 * answering on MISO from a Responder called once per byte. Finished instructions, timer waits and
 * the UI hooks are appended in order as WireEvents, which transcript, instructions and bars read
 * back. m_fold links these paths, so the settle waits and the enable instruction around an enter,
 * and the settle waits after a release, fold into those events instead of appearing as separate
 * lines.
 */
#include "WireLog.h"

#include <cstdio>

namespace varnex::test
{

namespace
{
// The parallel port's data and status registers, followed by timer channel 2's counter port.
constexpr uint16_t kData = 0x378;
constexpr uint16_t kStatus = 0x379;
constexpr uint16_t kCounter2 = 0x42;
// The data value WireLog treats as released. Bit 3 clear means the target is driven.
constexpr uint8_t kRelease = 0x08;
constexpr uint8_t kSck = 0x10;
constexpr uint8_t kMosi = 0x20;
// Tick counts that out never logs as waits: the half-clock delay is dropped, and the settle delay
// is folded while m_fold allows it.
constexpr uint16_t kHalfClock = 13;
constexpr uint16_t kSettle = 29829;
} // namespace

// Produces upper-case two-digit hex bytes separated by single spaces. A length of 0 gives an empty
// string; buf holds two digits plus the terminator.
std::string hexLine(const std::array<uint8_t, 4>& bytes, int length)
{
    std::string s;
    char buf[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i)
            s += ' ';
        s += buf;
    }
    return s;
}

// Forgets the logged events and the write count but keeps the responder and the line state.
void WireLog::clear()
{
    m_events.clear();
    m_dataWrites = 0;
}

// Returns everything to idle: no responder, data released, MISO high and no pending fold or timer
// byte.
void WireLog::reset()
{
    clear();
    m_responder = nullptr;
    m_data = kRelease;
    m_byte = m_bit = 0;
    m_shiftOut = 0xFF;
    m_miso = true;
    m_fold = Fold::None;
    m_timerLowPending = false;
}

void WireLog::push(WireEvent e)
{
    m_events.push_back(std::move(e));
}

void WireLog::out(uint16_t port, uint8_t value)
{
    if (port == kData) {
        dataWrite(value);
        return;
    }
    // Writes to any port other than data and counter 2 are ignored.
    if (port != kCounter2)
        return;
    // DelayTicks loads channel 2 low byte then high byte.
    if (!m_timerLowPending) {
        m_timerLow = value;
        m_timerLowPending = true;
        return;
    }
    m_timerLowPending = false;
    // Low byte first: 2D then 74 would give 742D.
    const uint16_t ticks = static_cast<uint16_t>(m_timerLow | (value << 8));
    if (ticks == kHalfClock)
        return;
    // While folding, settle waits are swallowed. The one after the enable ends the fold, and a
    // release swallows two before ending it.
    if (ticks == kSettle) {
        switch (m_fold) {
        case Fold::EnterBeforeEnable:
            return;
        case Fold::EnterAfterEnable:
            m_fold = Fold::None;
            return;
        case Fold::Release1:
            m_fold = Fold::Release2;
            return;
        case Fold::Release2:
            m_fold = Fold::None;
            return;
        case Fold::None:
            break;
        }
    }
    // Any logged wait ends folding, so a later settle wait is logged.
    m_fold = Fold::None;
    WireEvent e{WireEvent::Wait};
    e.value = ticks;
    push(e);
}

// Status bit 6 is MISO and bits 0–4 read set. While released, MISO reads high, so an undriven line
// reads 5F and a driven 0 reads 1F.
uint8_t WireLog::in(uint16_t port)
{
    if (port == kStatus) {
        // MISO on status bit 6; the bit the chip shows for the edge just clocked.
        const bool driven = (m_data & kRelease) == 0;
        const bool miso = driven ? m_miso : true;
        return static_cast<uint8_t>(0x1F | (miso ? 0x40 : 0));
    }
    if (port == kCounter2)
        return 0xFF; // bit 7 of the high byte set: the count has wrapped
    return 0xFF;
}

void WireLog::dataWrite(uint8_t value)
{
    const uint8_t before = m_data;
    m_data = value;
    ++m_dataWrites;

    // A release resets the byte and bit counters, so an instruction cut short is discarded.
    if (value == kRelease) {
        // Only ReleaseTarget writes the idle value.
        push(WireEvent{WireEvent::Release});
        m_fold = Fold::Release1;
        m_byte = m_bit = 0;
        m_miso = true;
        return;
    }
    // Clearing bit 3 from the released state starts a programming period.
    if ((before & kRelease) && !(value & kRelease)) {
        push(WireEvent{WireEvent::Enter});
        m_fold = Fold::EnterBeforeEnable;
        m_byte = m_bit = 0;
        return;
    }
    // Only rising SCK edges while driven clock a bit; other writes just change the line state.
    if ((value & kRelease) || !(value & kSck) || (before & kSck))
        return;

    // Rising SCK: the chip samples MOSI.
    if (m_bit == 0) {
        m_sent[m_byte] = 0;
        m_shiftOut = m_responder ? m_responder(m_sent, m_byte) : 0xFF;
        m_received[m_byte] = m_shiftOut;
    }
    // Answers go out most significant bit first, one per rising edge.
    m_miso = (m_shiftOut >> (7 - m_bit)) & 1u;
    m_sent[m_byte] = static_cast<uint8_t>((m_sent[m_byte] << 1) | ((value & kMosi) ? 1 : 0));
    if (++m_bit < 8)
        return;
    m_bit = 0;
    if (++m_byte < m_length)
        return;
    m_byte = 0;

    WireEvent e{WireEvent::Instruction};
    e.sent = m_sent;
    e.received = m_received;
    e.length = static_cast<uint8_t>(m_length);
    // The first instruction after an enter is stored in the Enter event rather than logged, so a
    // period shows as "enter" with no enable line.
    if (m_fold == Fold::EnterBeforeEnable && !m_events.empty() && m_events.back().kind == WireEvent::Enter) {
        m_events.back().sent = e.sent;
        m_events.back().received = e.received;
        m_events.back().length = e.length;
        m_fold = Fold::EnterAfterEnable;
        return;
    }
    m_fold = Fold::None;
    push(e);
}

// These UI hooks are logged in order with the wire events, so a transcript shows when the bar and
// the texts changed relative to the instructions.
void WireLog::UpdateProgressBar(uint16_t position)
{
    WireEvent e{WireEvent::Bar};
    e.value = position;
    push(e);
}

void WireLog::UpdateStatusBar(const QString& text)
{
    WireEvent e{WireEvent::Status};
    e.text = text;
    push(e);
}

void WireLog::UpdateLbDisp()
{
    push(WireEvent{WireEvent::LbDisp});
}

void WireLog::SetSignatureText(const QString& text)
{
    WireEvent e{WireEvent::Signature};
    e.text = text;
    push(e);
}

void WireLog::SetCalibrationText(const QString& text)
{
    WireEvent e{WireEvent::Calibration};
    e.text = text;
    push(e);
}

// Each event becomes one line. Signature and calibration text is appended after "sig " and "calib
// " unchanged.
std::vector<std::string> WireLog::transcript() const
{
    std::vector<std::string> lines;
    for (const auto& e : m_events) {
        switch (e.kind) {
        case WireEvent::Enter:
            lines.push_back("enter");
            break;
        case WireEvent::Release:
            lines.push_back("release");
            break;
        case WireEvent::Instruction:
            lines.push_back(hexLine(e.sent, e.length));
            break;
        case WireEvent::Wait:
            lines.push_back("wait " + std::to_string(e.value));
            break;
        case WireEvent::Bar:
            lines.push_back("bar " + std::to_string(e.value));
            break;
        case WireEvent::Status:
            lines.push_back("status " + e.text.toStdString());
            break;
        case WireEvent::LbDisp:
            lines.push_back("lbdisp");
            break;
        case WireEvent::Signature:
            lines.push_back("sig " + e.text.toStdString());
            break;
        case WireEvent::Calibration:
            lines.push_back("calib " + e.text.toStdString());
            break;
        }
    }
    return lines;
}

std::vector<WireEvent> WireLog::instructions() const
{
    std::vector<WireEvent> out;
    for (const auto& e : m_events)
        if (e.kind == WireEvent::Instruction)
            out.push_back(e);
    return out;
}

std::vector<uint32_t> WireLog::bars() const
{
    std::vector<uint32_t> out;
    for (const auto& e : m_events)
        if (e.kind == WireEvent::Bar)
            out.push_back(e.value);
    return out;
}

// Every byte answers FF, which is also what a released MISO reads.
Responder emptySocket()
{
    return [](const std::array<uint8_t, 4>&, int) -> uint8_t { return 0xFF; };
}

// Slot 0 answers 00, and slots 1 and 2 echo the byte sent before them. Slot 3 goes to read only
// for the listed opcodes; any other instruction echoes byte 2.
Responder avrChip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read)
{
    return [read](const std::array<uint8_t, 4>& sent, int slot) -> uint8_t {
        if (slot == 0)
            return 0x00;
        if (slot < 3)
            return sent[slot - 1];
        switch (sent[0]) {
        case 0x20:
        case 0x28:
        case 0xA0:
        case 0x30:
        case 0x38:
        case 0x50:
        case 0x58:
            return read(sent);
        default:
            return sent[2];
        }
    };
}

// Only the fourth byte answers. The enable AC 53 gets 69, opcodes 20, 28 and 24 go to read, and
// everything else gets FF.
Responder at89S51Chip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read)
{
    return [read](const std::array<uint8_t, 4>& sent, int slot) -> uint8_t {
        if (slot < 3)
            return 0xFF;
        if (sent[0] == 0xAC && sent[1] == 0x53)
            return 0x69;
        if (sent[0] == 0x20 || sent[0] == 0x28 || sent[0] == 0x24)
            return read(sent);
        return 0xFF;
    };
}

// Three-byte instructions answer in slot 2. Any opcode whose low two bits are 01 counts as a read.
Responder at89S53Chip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read)
{
    return [read](const std::array<uint8_t, 4>& sent, int slot) -> uint8_t {
        if (slot < 2)
            return 0xFF;
        // Read code (xxxxx x01) or EEPROM (00xxx101).
        if ((sent[0] & 0x03) == 0x01)
            return read(sent);
        return 0xFF;
    };
}

} // namespace varnex::test
