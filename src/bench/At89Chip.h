#pragma once
// The 8051-core chips. At89Chip: AT89S51 and AT89S52, 4-byte instructions, Programming Enable
// answered with 69 in byte 4, lock modes applied in order. At89x3Chip: AT89S53 and AT89S8252,
// 3-byte instructions, no answer to Programming Enable, auto-erasing byte writes with data
// polling, and (AT89S8252) a data EEPROM.

#include "bench/ChipBase.h"

namespace varnex::bench
{

class At89Chip final : public ChipBase
{
  public:
    explicit At89Chip(ChipModel model); // AT89S51 or AT89S52

  protected:
    bool resetChanged(bool resetLevel, bool sckLow, bool sckRoseSinceReset) override;
    bool runningResetLevel() const override { return false; } // RST is active high
    bool answer(const uint8_t* frame, int received, uint8_t& out) override;
    InstructionKind execute(const uint8_t* frame) override;
    bool needsExternalClock() const override { return true; }

  private:
    bool writesLocked() const { return (m_lock & 0x01) == 0; }
    bool readsLocked() const { return (m_lock & 0x03) == 0; }
};

class At89x3Chip final : public ChipBase
{
  public:
    explicit At89x3Chip(ChipModel model); // AT89S53 or AT89S8252

  protected:
    bool resetChanged(bool resetLevel, bool sckLow, bool sckRoseSinceReset) override;
    bool runningResetLevel() const override { return false; }
    bool answer(const uint8_t* frame, int received, uint8_t& out) override;
    InstructionKind execute(const uint8_t* frame) override;
    bool needsExternalClock() const override { return true; }

  private:
    enum class Target : uint8_t { None, CodeRead, CodeWrite, EepromRead, EepromWrite };
    struct Decoded {
        Target target;
        uint32_t address;
    };
    Decoded decode(uint8_t b0, uint8_t b1) const;
    bool writesLocked() const { return (m_lock & 0x01) == 0; }
    bool readsLocked() const { return (m_lock & 0x03) == 0; }

    // The byte being written, for data polling while the write is in progress.
    bool m_pollEeprom = false;
    uint32_t m_pollAddress = 0;
    uint8_t m_pollData = 0;
    bool m_pollValid = false;
};

} // namespace varnex::bench
