#pragma once
// A port bus for the device tests that stands in for the timer, the port and a scripted chip,
// and keeps one timeline of what a chip and the window would see: programming-mode entries,
// the instructions decoded from the cable lines, the waits, the releases, and the calls into
// the main window. Waits return at once (channel 2 reads as wrapped), so a whole-device
// write runs in a fraction of a second.

#include "core/WindowSink.h"
#include "link/PortBus.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnex::test
{

struct WireEvent {
    enum Kind { Enter, Release, Instruction, Wait, Bar, Status, LbDisp, Signature, Calibration };
    explicit WireEvent(Kind k) : kind(k) {}
    Kind kind;
    std::array<uint8_t, 4> sent{};     // Instruction (and Enter: the Programming Enable)
    std::array<uint8_t, 4> received{}; // what the chip put on MISO in each slot
    uint8_t length = 0;
    uint32_t value = 0; // Wait: ticks; Bar: position
    QString text;       // Status, Signature, Calibration
};

// What the scripted chip puts on MISO during byte slot `slot` of an instruction, given the
// bytes already received in that instruction (slots 0..slot-1 are valid).
using Responder = std::function<uint8_t(const std::array<uint8_t, 4>& sent, int slot)>;

class WireLog final : public link::PortBus, public core::WindowSink
{
  public:
    // Length of the instructions to frame: 4, or 3 for the AT89S53/8252.
    explicit WireLog(int instructionLength = 4) : m_length(instructionLength) {}

    void setInstructionLength(int n) { m_length = n; }
    void setResponder(Responder r) { m_responder = std::move(r); }
    void clear(); // the timeline only
    void reset(); // timeline, scripted chip and line state

    // Timeline. The Programming Enable, the enable's own pauses and the release's 50 ms are
    // folded into the Enter and Release events; the 13-tick clock half periods are dropped.
    const std::vector<WireEvent>& events() const { return m_events; }
    // One line per event: "enter", "release", "AC 80 53 00", "wait 11932", "bar 128",
    // "status  Verifying . . .", "lbdisp", "sig  1E 93 07", "calib A8 A9 AA AB".
    std::vector<std::string> transcript() const;
    std::vector<WireEvent> instructions() const; // Instruction events only
    std::vector<uint32_t> bars() const;

    uint8_t lastData() const { return m_data; } // data register as last written
    uint64_t dataWrites() const { return m_dataWrites; }

    // PortBus
    void out(uint16_t port, uint8_t value) override;
    uint8_t in(uint16_t port) override;

    // WindowSink
    void UpdateProgressBar(uint16_t position) override;
    void UpdateStatusBar(const QString& text) override;
    void UpdateLbDisp() override;
    void SetSignatureText(const QString& text) override;
    void SetCalibrationText(const QString& text) override;

  private:
    void dataWrite(uint8_t value);
    void push(WireEvent e);

    int m_length;
    Responder m_responder;
    std::vector<WireEvent> m_events;

    uint8_t m_data = 0x08;
    uint64_t m_dataWrites = 0;

    // Framing of the instruction on the wire.
    std::array<uint8_t, 4> m_sent{};
    std::array<uint8_t, 4> m_received{};
    int m_byte = 0;
    int m_bit = 0; // bits sampled in the current byte
    uint8_t m_shiftOut = 0xFF;
    bool m_miso = true; // level the chip drives since the last rising edge

    // Folding of the link's own pauses into Enter and Release.
    enum class Fold { None, EnterBeforeEnable, EnterAfterEnable, Release1, Release2 };
    Fold m_fold = Fold::None;

    bool m_timerLowPending = false;
    uint8_t m_timerLow = 0;
};

// Scripted chips.
// Nothing in the socket: MISO floats high, every byte reads FF.
Responder emptySocket();
// An AVR that echoes the previous byte in slots 1..3 (so Programming Enable gets 53 in
// byte 3) and answers reads in slot 4 through `read(sent)`.
Responder avrChip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read);
// An AT89S51/52 that answers Programming Enable with 69 in byte 4 and reads through `read`.
Responder at89S51Chip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read);
// An AT89S53/8252: answers reads in slot 3.
Responder at89S53Chip(std::function<uint8_t(const std::array<uint8_t, 4>&)> read);

std::string hexLine(const std::array<uint8_t, 4>& bytes, int length);

} // namespace varnex::test
