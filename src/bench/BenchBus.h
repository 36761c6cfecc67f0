#pragma once
// The simulated PC the link runs on: a virtual clock, 8254 channel 2 with port 0x61, one
// parallel port with the cable on it, and the target socket at the cable's end. Every access
// costs the clock's access time (1 us by default) and then reaches the model it addresses;
// ports nothing decodes ignore writes and read 0xFF, as on an empty ISA bus.
//
//     bench::BenchBus bus;            // port at 0x378, cable attached, socket empty
//     bus.plug(chip);                 // a SocketChip
//     link::InstallPortBus(&bus);

#include "bench/Cable.h"
#include "bench/LineRecorder.h"
#include "bench/VirtualClock.h"
#include "bench/VirtualParallelPort.h"
#include "link/PortBus.h"
#include "pit/VirtualPit.h"

#include <cstdint>

namespace varnex::bench
{

class BenchBus final : public link::PortBus
{
  public:
    explicit BenchBus(uint16_t portBase = 0x378);

    void out(uint16_t port, uint8_t value) override
    {
        ++m_accesses;
        const uint64_t now = m_clock.access();
        if (m_port.decodes(port)) {
            m_port.write(port, value, now);
            if (m_recorder.recording())
                m_recorder.observe(now, lineLevels(now));
        } else if (isTimerPort(port)) {
            timerOut(port, value);
        }
    }

    uint8_t in(uint16_t port) override
    {
        ++m_accesses;
        const uint64_t now = m_clock.access();
        if (m_port.decodes(port)) {
            const uint8_t value = m_port.read(port, now);
            if (m_recorder.recording())
                m_recorder.observe(now, lineLevels(now));
            return value;
        }
        if (isTimerPort(port))
            return timerIn(port);
        return 0xFF;
    }

    // Port accesses since construction, timer and empty addresses included.
    uint64_t accesses() const { return m_accesses; }

    // The recorder where the cable meets the board (LineRecorder.h); startRecording() begins a
    // recording from the lines as they are now.
    LineRecorder& recorder() { return m_recorder; }
    const LineRecorder& recorder() const { return m_recorder; }
    void startRecording() { m_recorder.start(m_clock.nowNs(), lineLevels(m_clock.nowNs())); }
    // The cable lines now: what the data register drives, MISO as the chip in the socket drives
    // it (high when nothing does), and the loop-back as the status input sees it.
    LineLevels lineLevels(uint64_t nowNs);

    VirtualClock& clock() { return m_clock; }
    pit::VirtualPit& pit() { return m_pit; }
    VirtualParallelPort& parallelPort() { return m_port; }
    Cable& cable() { return m_cable; }

    // The socket at the end of the cable. Not owned; unplug before the chip goes away.
    void plug(SocketChip& chip) { m_cable.plug(&chip, m_clock.nowNs()); }
    void unplug() { m_cable.unplug(); }

    // Moves the parallel port (0x378, 0x278, 0x3BC) or removes it (VirtualParallelPort::kNoPort).
    void setPortBase(uint16_t base) { m_port.setBase(base); }
    // Takes the cable off the port (false) or puts it back (true).
    void attachCable(bool attached) { m_port.attach(attached ? &m_cable : nullptr); }

    // Power-up state of clock, timer, port and cable; the chip stays plugged.
    void reset();

  private:
    static bool isTimerPort(uint16_t port)
    {
        return port == pit::VirtualPit::kPortCounter2 || port == pit::VirtualPit::kPortControl ||
               port == pit::VirtualPit::kPortSystemControl;
    }
    void timerOut(uint16_t port, uint8_t value);
    uint8_t timerIn(uint16_t port);

    VirtualClock m_clock;
    pit::VirtualPit m_pit{m_clock};
    Cable m_cable;
    VirtualParallelPort m_port;
    LineRecorder m_recorder;
    uint64_t m_accesses = 0;
};

} // namespace varnex::bench
