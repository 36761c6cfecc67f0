#pragma once
// The seven AVR chips: AT90S1200, AT90S2313, AT90S4433, AT90S8515, AT90S8535 (byte-mode
// flash writes) and ATmega8, ATtiny26 (page buffer). What differs between them is data
// (AvrTraits); the behaviour follows the chips' serial programming description.

#include "bench/ChipBase.h"

namespace varnex::bench
{

struct AvrTraits;

class AvrChip final : public ChipBase
{
  public:
    explicit AvrChip(ChipModel model);

    // The page buffer, bytes (low byte of word 0 first); empty on byte-mode chips.
    const std::vector<uint8_t>& pageBuffer() const { return m_pageBuffer; }

  protected:
    bool resetChanged(bool resetLevel, bool sckLow, bool sckRoseSinceReset) override;
    bool runningResetLevel() const override { return true; } // RESET is active low
    bool answer(const uint8_t* frame, int received, uint8_t& out) override;
    InstructionKind execute(const uint8_t* frame) override;
    bool needsExternalClock() const override;
    void onPowerUp() override;

  private:
    bool fuseBitProgrammed(int byte, int bit) const;
    bool writesLocked() const { return (m_lock & 0x01) == 0; }
    bool readsLocked() const { return (m_lock & 0x03) == 0; }
    InstructionKind executeAc(const uint8_t* frame);
    uint8_t lockRead() const;

    const AvrTraits& m_traits;
    std::vector<uint8_t> m_pageBuffer;
    // AT90S: an erase leaves the chip waiting for a RESET pulse and a new Programming Enable.
    bool m_needsReset = false;
};

} // namespace varnex::bench
