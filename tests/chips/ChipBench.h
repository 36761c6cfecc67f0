#pragma once
// A target board on the simulated PC: BenchBus (port at 0x378, cable attached) installed as
// the port bus, the 8254 gate opened, and a TargetBoard in the socket. Tests talk to the chip
// only through the link: the enable sequences, SpiTransfer4/3 with hand-built CommandBytes,
// DelayTicks and ReleaseTarget.

#include "bench/BenchBus.h"
#include "bench/ChipFactory.h"
#include "bench/TargetBoard.h"
#include "core/Globals.h"
#include "link/PortBus.h"
#include "link/PortIo.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace varnex::test
{

// The program's waits, ticks of 1,193,182 Hz.
constexpr uint16_t kWaitErase = 11932;
constexpr uint16_t kWaitAvrWrite = 5966;    // AT90S byte, page, fuse, lock
constexpr uint16_t kWaitPageEeprom = 11932; // ATmega8/ATtiny26 EEPROM byte
constexpr uint16_t kWait51Write = 1194;     // AT89S51/52 byte and lock
constexpr uint16_t kWaitX3Write = 2983;     // AT89S53/8252 byte
constexpr uint16_t kWaitX3Lock = 3581;

using Bytes4 = std::array<uint8_t, 4>;
using Bytes3 = std::array<uint8_t, 3>;

class ChipBench : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        link::InstallPortBus(&bus);
        core::LptBasePort = 0x378;
        link::TimerStart(0xB0);
    }
    void TearDown() override
    {
        bus.unplug();
        link::InstallPortBus(nullptr);
    }

    // A board holding a fresh chip of this model, cable released.
    bench::TargetBoard& insert(bench::ChipModel model)
    {
        bus.unplug();
        board = std::make_unique<bench::TargetBoard>(model);
        bus.plug(*board);
        link::ReleaseTarget();
        return *board;
    }
    bench::ChipBase& chip() { return board->chip(); }

    static Bytes4 spi4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
    {
        core::CommandBytes = {b0, b1, b2, b3};
        link::SpiTransfer4();
        return {uint8_t(core::ResponseBytes[0]), uint8_t(core::ResponseBytes[1]),
                uint8_t(core::ResponseBytes[2]), uint8_t(core::ResponseBytes[3])};
    }
    static Bytes3 spi3(uint8_t b0, uint8_t b1, uint8_t b2)
    {
        core::CommandBytes[0] = b0;
        core::CommandBytes[1] = b1;
        core::CommandBytes[2] = b2;
        link::SpiTransfer3();
        return {uint8_t(core::ResponseBytes[0]), uint8_t(core::ResponseBytes[1]),
                uint8_t(core::ResponseBytes[2])};
    }
    static void wait(uint32_t ticks)
    {
        // One DelayTicks counts at most 32767 ticks (it watches bit 15 of the count).
        while (ticks > 0) {
            const uint16_t n = ticks > 29829 ? 29829 : static_cast<uint16_t>(ticks);
            link::DelayTicks(n);
            ticks -= n;
        }
    }
    // Enter programming mode the way the family needs; true when the chip acknowledged as
    // the program checks it (AT90S1200 and AT89S53/8252 give nothing to check: true).
    static bool enter(bench::ChipModel model)
    {
        switch (family(model)) {
        case Family::At89S5x:
            link::EnterProgMode89();
            return core::ResponseBytes[3] == 0x69;
        case Family::At89x3:
            link::EnterProgMode89x3();
            return true;
        case Family::Avr:
            link::EnterProgModeAvr();
            return model == bench::ChipModel::AT90S1200 || core::ResponseBytes[2] == 0x53;
        }
        return false;
    }
    // MISO as the PC reads it now (status bit 6).
    static bool misoLine() { return (link::PortRead(core::LptBasePort + 1) & 0x40) != 0; }

    enum class Family { At89S5x, At89x3, Avr };
    static Family family(bench::ChipModel m)
    {
        switch (m) {
        case bench::ChipModel::AT89S51:
        case bench::ChipModel::AT89S52:
            return Family::At89S5x;
        case bench::ChipModel::AT89S53:
        case bench::ChipModel::AT89S8252:
            return Family::At89x3;
        default:
            return Family::Avr;
        }
    }
    static bool paged(bench::ChipModel m)
    {
        return m == bench::ChipModel::ATmega8 || m == bench::ChipModel::ATtiny26;
    }

    // ---- Program memory and EEPROM by hand-built instructions, per family. Byte addresses.

    uint8_t readProgram(uint32_t a)
    {
        const bench::ChipModel m = chip().model();
        switch (family(m)) {
        case Family::At89S5x:
            return spi4(0x20, uint8_t(a >> 8), uint8_t(a), 0x00)[3];
        case Family::At89x3:
            return spi3(x3CodeOp(m, a, false), uint8_t(a), 0x00)[2];
        case Family::Avr:
            return spi4(a & 1 ? 0x28 : 0x20, uint8_t(a >> 9), uint8_t(a >> 1), 0x00)[3];
        }
        return 0;
    }
    // The program's wait after a program memory write on this chip, ticks.
    uint32_t programWriteWait() const
    {
        switch (family(board->chip().model())) {
        case Family::At89S5x:
            return kWait51Write;
        case Family::At89x3:
            return kWaitX3Write;
        case Family::Avr:
            break;
        }
        return kWaitAvrWrite;
    }
    // One byte into program memory, then the program's wait. On page-mode chips: a page
    // buffer load of the byte and a page write of its page.
    void writeProgram(uint32_t a, uint8_t v)
    {
        writeProgramNoWait(a, v);
        wait(programWriteWait());
    }
    void writeProgramNoWait(uint32_t a, uint8_t v)
    {
        const bench::ChipModel m = chip().model();
        switch (family(m)) {
        case Family::At89S5x:
            spi4(0x40, uint8_t(a >> 8), uint8_t(a), v);
            return;
        case Family::At89x3:
            spi3(x3CodeOp(m, a, true), uint8_t(a), v);
            return;
        case Family::Avr:
            if (paged(m)) {
                const uint32_t pageWords = m == bench::ChipModel::ATmega8 ? 32 : 16;
                const uint32_t w = a >> 1;
                spi4(a & 1 ? 0x48 : 0x40, 0x00, uint8_t(w % pageWords), v);
                const uint32_t page = w / pageWords;
                if (m == bench::ChipModel::ATmega8) {
                    spi4(0x4C, uint8_t(page >> 3), uint8_t((page << 5) & 0xE0), 0x00);
                } else {
                    spi4(0x4C, uint8_t(page >> 4), uint8_t((page << 4) & 0xF0), 0x00);
                }
            } else {
                spi4(a & 1 ? 0x48 : 0x40, uint8_t(a >> 9), uint8_t(a >> 1), v);
            }
            return;
        }
    }
    uint8_t readEeprom(uint32_t a)
    {
        if (family(chip().model()) == Family::At89x3) {
            return spi3(uint8_t(((a >> 8) & 7) << 3 | 0x05), uint8_t(a), 0x00)[2];
        }
        return spi4(0xA0, uint8_t(a >> 8), uint8_t(a), 0x00)[3];
    }
    void writeEeprom(uint32_t a, uint8_t v)
    {
        if (family(chip().model()) == Family::At89x3) {
            spi3(uint8_t(((a >> 8) & 7) << 3 | 0x06), uint8_t(a), v);
            wait(kWaitX3Write);
            return;
        }
        spi4(0xC0, uint8_t(a >> 8), uint8_t(a), v);
        wait(paged(chip().model()) ? kWaitPageEeprom : kWaitAvrWrite);
    }
    void erase()
    {
        switch (family(chip().model())) {
        case Family::At89S5x:
            spi4(0xAC, 0x80, 0x00, 0x00);
            wait(50u * kWaitErase);
            return;
        case Family::At89x3:
            spi3(0xAC, 0x04, 0x00);
            wait(kWaitErase);
            return;
        case Family::Avr:
            spi4(0xAC, 0x80, 0x00, 0x00);
            wait(kWaitErase);
            return;
        }
    }
    static uint8_t x3CodeOp(bench::ChipModel m, uint32_t a, bool write)
    {
        const uint8_t high = uint8_t(((a >> 8) & 0x1F) << 3);
        if (m == bench::ChipModel::AT89S53) {
            return uint8_t(high | ((a >> 13) & 1) << 2 | (write ? 0x02 : 0x01));
        }
        return uint8_t(high | (write ? 0x02 : 0x01));
    }

    bench::BenchBus bus;
    std::unique_ptr<bench::TargetBoard> board;
};

// All eleven, for tables over every chip.
inline const bench::ChipModel kAllChips[] = {
    bench::ChipModel::AT89S51,   bench::ChipModel::AT89S52,   bench::ChipModel::AT89S53,
    bench::ChipModel::AT89S8252, bench::ChipModel::AT90S1200, bench::ChipModel::AT90S2313,
    bench::ChipModel::AT90S4433, bench::ChipModel::AT90S8515, bench::ChipModel::AT90S8535,
    bench::ChipModel::ATmega8,   bench::ChipModel::ATtiny26,
};

inline std::string ModelParamName(const ::testing::TestParamInfo<bench::ChipModel>& info)
{
    return bench::ChipModelName(info.param);
}

} // namespace varnex::test
