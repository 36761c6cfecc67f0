#pragma once
// The PC's timer ports (channel 2 of the 8254 at 0x42 and 0x43, the system control port 0x61)
// answered by the channel-2 model on the host's monotonic clock: the counter runs at
// 1,193,182 Hz of real time whether or not anybody reads it, as the PC's timer does. For a
// process that may not touch the timer itself (the ppdev bus).
//
// The modelled accesses take no time. On the PC each one is an ISA bus cycle of about 1 us,
// and the link relies on one consequence of that: a mode-0 count is loaded one tick (838 ns)
// after its high byte, so the first read after the write already sees the new count. Here a
// read of the counter that comes before that tick waits for it (at most 838 ns) instead; no
// other access waits.

#include "pit/TimeSource.h"
#include "pit/VirtualPit.h"

#include <cstdint>

namespace varnex::pit
{

class HostTimer
{
  public:
    // True for 0x42, 0x43 and 0x61, the ports this answers.
    static bool isTimerPort(uint16_t port)
    {
        return port == VirtualPit::kPortCounter2 || port == VirtualPit::kPortControl ||
               port == VirtualPit::kPortSystemControl;
    }

    // Writes to a timer port; anything else is ignored.
    void out(uint16_t port, uint8_t value);
    // Reads a timer port; 0xFF for anything else (the control port 0x43 cannot be read).
    uint8_t in(uint16_t port);

    VirtualPit& pit() { return m_pit; }

  private:
    HostTimeSource m_clock;
    VirtualPit m_pit{m_clock};
};

} // namespace varnex::pit
