#pragma once
// The target board at the end of the cable: a socket with a chip (or none), its supply, its
// clock and whatever faults it has been given. The cable talks to the board as to a chip; the
// board passes the pins on to the chip it holds.
//
//     bench::TargetBoard board(bench::ChipModel::ATmega8);
//     board.applyFault(*bench::ParseFault("flip-bit:3:0"));
//     bus.plug(board);

#include "bench/BoardFault.h"
#include "bench/ChipBase.h"

#include <memory>
#include <vector>

namespace varnex::bench
{

class TargetBoard final : public SocketChip
{
  public:
    explicit TargetBoard(ChipModel model);

    // SocketChip: what the cable sees.
    void setPins(const PinLevels& pins, uint64_t nowNs) override;
    bool miso(uint64_t nowNs) override;

    // The chip on the board, for inspection and presets; it stays readable after it has
    // been pulled. Never null.
    ChipBase& chip() { return *m_chip; }
    const ChipBase& chip() const { return *m_chip; }
    bool chipInSocket() const { return m_inSocket; }

    // A new chip of this model into the socket (fresh memories, factory fuses); board
    // options and the MISO faults stay.
    void insertChip(ChipModel model);
    void removeChip() { m_inSocket = false; }

    void setPowered(bool on);
    bool powered() const { return m_powered; }
    void setTiming(ChipTiming timing);
    // false: no crystal or external clock on the board.
    void setExternalClock(bool present);

    // Faults add up; the list is what has been applied, in order. A wrong chip replaces the
    // wrong chip before it (the socket holds one chip).
    void applyFault(const BoardFault& fault);
    const std::vector<BoardFault>& faults() const { return m_faults; }
    // Takes the one-shot faults that have fired (the chip has been pulled, the bit flipped)
    // off the list: the board is now as without them. True when the list changed.
    bool dropFiredFaults();

  private:
    void configureChip();

    std::unique_ptr<ChipBase> m_chip;
    bool m_inSocket = true;
    bool m_powered = true;
    ChipTiming m_timing = ChipTiming::ProgramWaits;
    bool m_externalClock = true;

    enum class Stuck : uint8_t { None, Low, High };
    Stuck m_stuck = Stuck::None;
    bool m_pullArmed = false;
    bool m_pullFired = false;
    uint32_t m_pullAt = 0; // chip's instruction total at which it leaves the socket
    uint32_t m_flipRead = 0;
    uint8_t m_flipBit = 0;

    PinLevels m_pins{false, false, false, false};
    uint64_t m_nowNs = 0;
    std::vector<BoardFault> m_faults;
};

} // namespace varnex::bench
