#pragma once
// A virtual chip in the target socket. ChipBase is the serial interface as the silicon has
// it: an 8-bit shift register that samples MOSI on the rising SCK edge and moves MISO on the
// falling edge, MSB first, framed into 3- or 4-byte instructions. The families (AvrChip,
// At89Chip, At89x3Chip) decide when the interface is active and what an instruction does.
//
// The chip knows only pin levels and the virtual time; it never reads the program's tables.

#include "bench/Socket.h"

#include <array>
#include <cstdint>
#include <vector>

namespace varnex::bench
{

// The eleven chips the socket can hold.
enum class ChipModel : uint8_t {
    AT89S51,
    AT89S52,
    AT89S53,
    AT89S8252,
    AT90S1200,
    AT90S2313,
    AT90S4433,
    AT90S8515,
    AT90S8535,
    ATmega8,
    ATtiny26,
};
constexpr int kChipModelCount = 11;

// How long a write or erase keeps the chip busy.
enum class ChipTiming : uint8_t {
    ProgramWaits, // about 90 % of the wait the program gives each operation
    Datasheet,    // the datasheet's figures (the longest wait a datasheet asks for)
};

// What an instruction was, as the chip decoded it.
enum class InstructionKind : uint8_t {
    ProgrammingEnable,
    ChipErase,
    ReadProgram,
    WriteProgram, // byte-mode write
    LoadPage,     // page buffer load (not busy)
    WritePage,
    ReadEeprom,
    WriteEeprom,
    WriteLock,
    ReadLock,
    WriteFuse,
    ReadFuse,
    ReadSignature,
    ReadCalibration,
    Unknown, // not an instruction of this chip, or not accepted in its state
    Count
};
constexpr int kInstructionKindCount = static_cast<int>(InstructionKind::Count);

// Duration of each busy operation, ns.
struct BusyTimes {
    uint64_t erase;
    uint64_t programWrite; // one byte, or one page on page-mode chips
    uint64_t eepromWrite;
    uint64_t lockWrite;
    uint64_t fuseWrite;
};

class ChipBase : public SocketChip
{
  public:
    ~ChipBase() override = default;

    // SocketChip: the pins as the cable drives them.
    void setPins(const PinLevels& pins, uint64_t nowNs) final;
    bool miso(uint64_t nowNs) final;

    ChipModel model() const { return m_model; }
    const char* name() const;

    // Power. Power-down stops everything (an operation in progress is abandoned); power-up
    // starts the chip running from its own reset circuit with the pins at the given levels.
    void powerDown();
    void powerUp(const PinLevels& pins, uint64_t nowNs);
    bool powered() const { return m_powered; }

    // Board options.
    void setTiming(ChipTiming timing) { m_timing = timing; }
    ChipTiming timing() const { return m_timing; }
    // false: the board has no crystal or external clock; a chip whose fuses ask for one stays
    // silent from its next reset on.
    void setExternalClock(bool present) { m_externalClock = present; }
    // Flip bit `bit` of the data byte of the k-th memory read (1-based; 0 = never).
    void setReadBitFlip(uint32_t k, uint8_t bit);
    // True once the read that setReadBitFlip chose has been flipped.
    bool readBitFlipDone() const { return m_flipRead != 0 && m_memoryReads >= m_flipRead; }

    // Inspection and presets. Program memory in bytes (AVR words low byte first),
    // EEPROM in bytes (empty where the chip has none).
    std::vector<uint8_t>& programMemory() { return m_program; }
    std::vector<uint8_t>& eeprom() { return m_eeprom; }
    const std::vector<uint8_t>& programMemory() const { return m_program; }
    const std::vector<uint8_t>& eeprom() const { return m_eeprom; }
    // Lock bits, 0 = programmed: bit 0 LB1, bit 1 LB2, bit 2 LB3 (AT89S); the ATmega8 keeps
    // its boot lock bits in bits 2..5 as written. 0xFF after an erase.
    uint8_t lockBits() const { return m_lock; }
    void setLockBits(uint8_t value) { m_lock = value; }
    // Fuse bytes in the chip's own read layout (0 = programmed). Chips with one fuse byte use
    // the low one; the AT90S8535 keeps SPIEN in bit 5 and FSTRT in bit 0 of it.
    uint8_t fuseLow() const { return m_fuseLow; }
    uint8_t fuseHigh() const { return m_fuseHigh; }
    void setFuseLow(uint8_t value) { m_fuseLow = value; }
    void setFuseHigh(uint8_t value) { m_fuseHigh = value; }
    uint8_t calibration(int index) const { return m_calibration[index & 3]; }
    void setCalibration(int index, uint8_t value) { m_calibration[index & 3] = value; }
    uint8_t signature(int index) const { return m_signature[index & 3]; }

    // True between an accepted Programming Enable and the end of the reset condition.
    bool inProgrammingMode() const { return m_progMode; }
    bool busyAt(uint64_t nowNs) const { return nowNs < m_busyUntilNs; }

    // Instructions framed since the last clearCounts(): by kind, and those lost because the
    // chip was busy when they arrived.
    uint32_t count(InstructionKind kind) const { return m_counts[static_cast<int>(kind)]; }
    uint32_t lostCount() const { return m_lost; }
    uint32_t totalInstructions() const { return m_total; }
    void clearCounts();

  protected:
    ChipBase(ChipModel model, int frameBytes, bool echo);

    // Family hooks.
    // The reset condition changed (RESET level as the chip sees it, after the released state
    // is mapped to the chip's running level). Return true to start the serial interface,
    // framing from the next clock; ChipBase stops it itself when the hook returns false.
    virtual bool resetChanged(bool resetLevel, bool sckLow, bool sckRoseSinceReset) = 0;
    // The level of RESET that the chip's own reset circuit gives while the cable is released.
    virtual bool runningResetLevel() const = 0;
    // Bytes 0..received-1 of the current instruction are in `frame`. Return true and set
    // `out` to shift a data byte out during the next byte slot.
    virtual bool answer(const uint8_t* frame, int received, uint8_t& out) = 0;
    // The whole instruction has been received; returns what it was.
    virtual InstructionKind execute(const uint8_t* frame) = 0;
    // Whether the clock the fuses select comes from the board (crystal, resonator, external
    // clock) rather than from the chip's own RC oscillator.
    virtual bool needsExternalClock() const = 0;
    // Power came back: volatile state (page buffer) is gone.
    virtual void onPowerUp() {}

    // For the families.
    bool arrivedWhileBusy() const { return m_frameStartNs < m_busyUntilNs; }
    void startBusy(uint64_t durationNs) { m_busyUntilNs = m_frameEndNs + durationNs; }
    const BusyTimes& busyTimes() const;
    void setBusyTimes(const BusyTimes& program, const BusyTimes& datasheet);
    void enterProgrammingMode() { m_progMode = true; }
    void leaveProgrammingMode() { m_progMode = false; }
    bool clockPresent() const { return m_externalClock || !needsExternalClock(); }
    // The data byte of a memory read, with the board's bit flip applied.
    uint8_t memoryReadByte(uint8_t value);
    void eraseAll(bool keepEeprom);

    std::vector<uint8_t> m_program;
    std::vector<uint8_t> m_eeprom;
    uint8_t m_lock = 0xFF;
    uint8_t m_fuseLow = 0xFF;
    uint8_t m_fuseHigh = 0xFF;
    std::array<uint8_t, 4> m_calibration{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<uint8_t, 4> m_signature{0xFF, 0xFF, 0xFF, 0xFF};

  private:
    void stopSerial();
    void clockRise(bool mosi, uint64_t nowNs);
    void clockFall(uint64_t nowNs);

    ChipModel m_model;
    int m_frameBytes;
    bool m_echo;

    bool m_powered = true;
    ChipTiming m_timing = ChipTiming::ProgramWaits;
    bool m_externalClock = true;
    BusyTimes m_programBusy{};
    BusyTimes m_datasheetBusy{};

    // Pin state as last seen.
    bool m_resetLevel = false;
    bool m_sck = false;
    bool m_sckRoseSinceReset = false;

    // Serial interface.
    bool m_serialActive = false;
    bool m_progMode = false;
    bool m_sampled = false;
    uint8_t m_in = 0;
    uint8_t m_out = 0xFF; // bit 7 is on MISO
    int m_bit = 0;
    int m_byte = 0;
    std::array<uint8_t, 4> m_frame{};
    uint64_t m_frameStartNs = 0;
    uint64_t m_frameEndNs = 0;
    uint64_t m_busyUntilNs = 0;

    uint32_t m_flipRead = 0;
    uint8_t m_flipMask = 0;
    uint32_t m_memoryReads = 0;

    std::array<uint32_t, kInstructionKindCount> m_counts{};
    uint32_t m_lost = 0;
    uint32_t m_total = 0;
};

// Ticks of the PC timer (1,193,182 Hz) as ns, scaled by percent.
constexpr uint64_t TicksToNs(uint64_t ticks, uint64_t percent = 100)
{
    return ticks * 1000000000ull * percent / (1193182ull * 100ull);
}
constexpr uint64_t MsToNs(double ms)
{
    return static_cast<uint64_t>(ms * 1000000.0);
}

} // namespace varnex::bench
