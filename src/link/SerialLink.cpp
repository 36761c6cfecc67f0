/*
 * Bit-bangs the programmer's serial protocol over the parallel port. PortLatch mirrors the data
 * register: each helper changes its bits and writes the whole byte, and MISO is read back from the
 * status register at base + 1. The programming-enable sequences raise RESET, load 0xAC 0x53 into
 * CommandBytes and shift out 4 or 3 bytes. ReleaseTarget returns the latch to kIdleLatch.
 */
#include "link/SerialLink.h"
#include "core/Globals.h"
#include "core/Liveness.h"
#include "core/UserDialogs.h"
#include "link/PortIo.h"
#include "link/TickDelay.h"

namespace varnex::link
{

using core::CommandBytes;
using core::LptBasePort;
using core::PortLatch;
using core::ResponseBytes;

namespace
{

void writeLatch()
{
    PortWrite(LptBasePort, PortLatch);
}

uint16_t readStatus()
{
    return PortRead(LptBasePort + 1);
}

void setLatchBit(uint16_t mask, bool on)
{
    if (on)
        PortLatch |= mask;
    else
        PortLatch &= ~mask;
}

// Shifts the low 8 bits of CommandBytes[0..count-1] out, MSB first, and clocks
// ResponseBytes[0..count-1] in.
void transfer(int count)
{
    core::BeforeInstruction();
    for (int k = 0; k < count; ++k) {
        for (int i = 7; i >= 0; --i) {
            // Bits leave MSB first: for 0xAC the first clock carries 1 and the second carries 0.
            setLatchBit(kBitMosi, (CommandBytes[k] >> i) & 1);
            writeLatch();
            SckHigh();
            // The chip changed MISO on the last falling edge; sample at the end of SCK high.
            ResponseBytes[k] = static_cast<uint16_t>(ResponseBytes[k] << 1);
            if (readStatus() & kStatusMiso)
                ResponseBytes[k] |= 1;
            SckLow();
        }
        core::KeepAlive();
    }
    for (int k = 0; k < count; ++k)
        ResponseBytes[k] &= 0xFF;
}

} // namespace

bool CableAnswersAt(uint16_t base)
{
    LptBasePort = base;
    int hits = 0;
    // Both halves must pass: a status bit 5 that floats high answers the set test but fails the
    // cleared test.
    PortLatch |= kBitLoop;
    writeLatch();
    if (readStatus() & kStatusLoop)
        ++hits;
    PortLatch &= ~kBitLoop;
    writeLatch();
    if (!(readStatus() & kStatusLoop))
        ++hits;
    return hits == 2;
}

void DetectCable()
{
    for (uint16_t base : core::kLptBases) {
        if (CableAnswersAt(base))
            return;
    }
    core::Dialogs().messageBox(core::kAppTitle,
                               "Programmer Hardware not found . . .\rPrinter Port set to default LPT-1",
                               core::BoxKind::Plain);
    // No base answered, and CableAnswersAt left LptBasePort at the last base tried, so it is reset
    // here.
    LptBasePort = core::kDefaultLptBase;
}

void SpiTransfer4()
{
    transfer(4);
}

void SpiTransfer3()
{
    transfer(3);
}

void SckHigh()
{
    // Each half clock waits kTicksHalfClock, so one bit costs at least 26 ticks, about 21.8 us.
    PortLatch |= kBitSck;
    writeLatch();
    DelayTicks(kTicksHalfClock);
}

void SckLow()
{
    PortLatch &= ~kBitSck;
    writeLatch();
    DelayTicks(kTicksHalfClock);
}

void ReleaseTarget()
{
    // Only the release bit stays high, so RESET, SCK and MOSI drop. The two 25 ms pauses give 50
    // ms.
    PortLatch = kIdleLatch;
    writeLatch();
    DelayTicks(kTicks25ms);
    DelayTicks(kTicks25ms);
}

void EnterProgModeAvr()
{
    // A positive RESET pulse, two port writes long, with SCK low.
    PortLatch &= ~(kBitRelease | kBitSck | kBitMosi);
    PortLatch |= kBitReset;
    writeLatch();
    PortLatch &= ~kBitReset;
    writeLatch();
    DelayTicks(kTicks25ms);
    DelayTicks(kTicks25ms);
    CommandBytes[0] = 0xAC; // Programming Enable; [2] and [3] keep their values
    CommandBytes[1] = 0x53;
    SpiTransfer4();
    DelayTicks(kTicks25ms);
}

namespace
{
// RST high for the AT89S parts, held until the next ReleaseTarget().
void raiseReset89(int settlePauses)
{
    // Unlike the AVR pulse, RESET stays high here. The caller picks the number of 25 ms pauses: 3
    // gives 75 ms, 2 gives 50 ms.
    PortLatch &= ~(kBitRelease | kBitReset | kBitSck | kBitMosi);
    writeLatch();
    PortLatch |= kBitReset;
    writeLatch();
    for (int i = 0; i < settlePauses; ++i)
        DelayTicks(kTicks25ms);
    CommandBytes[0] = 0xAC;
    CommandBytes[1] = 0x53;
}
} // namespace

void EnterProgMode89()
{
    raiseReset89(3);
    SpiTransfer4();
    DelayTicks(kTicks25ms);
}

void EnterProgMode89x3()
{
    raiseReset89(2);
    SpiTransfer3();
    DelayTicks(kTicks25ms);
}

} // namespace varnex::link
