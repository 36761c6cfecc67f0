#pragma once
// The eleven devices, in the order of the device list. DeviceType is the index into
// kDevices; everything that differs between devices is data here, so procedures read it
// instead of branching.

#include <array>
#include <cstdint>

namespace varnex::devices
{

enum class Family : uint8_t {
    At89S51, // AT89S51/52: 4-byte instructions, acknowledgement 0x69 in byte 4
    At89S53, // AT89S53/8252: 3-byte instructions, no acknowledgement
    Avr,     // AT90S, ATmega8, ATtiny26: 4-byte instructions, echo 0x53 in byte 3
};

// What the lock-bit procedure writes besides the lock bits.
enum class FuseWrite : uint8_t {
    None,    // lock bits only
    Fstrt,   // AT90S8535: FSTRT from the third lock-bit box, AC BE / AC BF
    LowFive, // AT90S4433: the low five fuse bits ride in byte 2 of AC Ax
    LowHigh, // ATmega8, ATtiny26: AC A0 x low, AC A8 x high, then the whole lock byte
};

// Extra reads of the signature procedure after the three signature bytes (AVR only).
enum SignatureRead : uint8_t {
    kReadFuseLow = 0x01,     // 50: fuse byte (AT90S4433, AT90S8535) or fuse low byte
    kReadFuseHigh = 0x02,    // 58 08
    kReadCalibration = 0x04, // 38 00 c, c = 0..3
    kReadLock = 0x08,        // 58: lock bits
};

struct DeviceInfo {
    const char* listText; // "   ATmega8": three leading blanks, as the list shows it
    const char* name;     // "ATmega8"
    Family family;
    uint16_t size;         // DeviceSize: cells, program memory then EEPROM
    uint16_t programCells; // program memory cells (bytes); EEPROM starts here
    uint16_t eepromBase;   // first EEPROM cell (== programCells); 0 without EEPROM
    uint16_t eepromCells;  // 0 = no EEPROM
    uint8_t pageWords;     // flash page size in words; 0 = byte-mode writes
    bool hasFuseLayout;    // AT90S4433, ATmega8, ATtiny26: the Config Bits dialog applies

    // --- what the device procedures need ---
    bool ackChecked;         // false: AT89S53/8252 and AT90S1200 give no answer worth testing
    uint16_t eepromProgress; // progress interval of the EEPROM loops, cells
    uint8_t eraseWaits;      // DelayTicks(11932) after Chip Erase, this many times
    uint16_t programWait;    // ticks after one program-memory byte write or one page write
    uint16_t eepromWait;     // ticks after one EEPROM byte write

    // Lock bits: byte 2 of the LB1, LB2, LB3 instructions (0: the device has no such bit),
    // and the wait after each lock, fuse or FSTRT instruction.
    std::array<uint8_t, 3> lockCodes;
    uint16_t lockWait;
    FuseWrite fuseWrite;
    uint8_t blankFuseLow; // fuse values programmed when the buffer is blank
    uint8_t blankFuseHigh;
    bool lockByteFromSelection; // ATtiny26: lock byte built from the boxes, not LockByte

    // Signature read (AVR): extra reads, whether byte 2 of the reads is set to 00 (the
    // AT90S parts leave the 0x53 of the enable there), where Lock Bit-1, -2 and bit 2 sit in
    // the lock result (-1: left as it is) and whether a 1 there means programmed.
    uint8_t signatureReads;
    bool readsSetByte2;
    std::array<int8_t, 3> lockResultBits;
    bool lockResultSetMeansOn;
    bool lockResultToLockByte; // ATmega8: the lock byte read is kept in LockByte
};

constexpr uint16_t kDeviceCount = 11;

// Tick counts (1,193,182 Hz) the procedures wait; see link/TickDelay.h for the times.
constexpr uint16_t kEraseTicks = 11932;
constexpr uint16_t kSettleTicks = 29829;
// 23864 ticks = 20.0 ms: the AT90S4433 and AT90S8535 stay busy 9 ms (typical) and up to 20 ms
// after a flash, EEPROM, fuse or lock write. Nothing polls them, so every write waits the
// longest figure; with 5 ms every other byte (and the lock bit after a fuse) is lost.
constexpr uint16_t kSlowAt90sWriteTicks = 23864;

// clang-format off
constexpr std::array<DeviceInfo, kDeviceCount> kDevices{{
    // AT89S51/52: erase 50 x 10 ms, bytes 1 ms; lock modes E1/E2/E3 1 ms; lock bits read
    // back with 24, bit 2..4, 1 = programmed.
    {"   AT89S51", "AT89S51", Family::At89S51, 0x1000, 0x1000, 0, 0, 0, false,
     true, 0, 50, 1194, 0, {0xE1, 0xE2, 0xE3}, 1194, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {2, 3, 4}, true, false},
    {"   AT89S52", "AT89S52", Family::At89S51, 0x2000, 0x2000, 0, 0, 0, false,
     true, 0, 50, 1194, 0, {0xE1, 0xE2, 0xE3}, 1194, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {2, 3, 4}, true, false},
    // AT89S53/8252: bytes 2.5 ms (code and EEPROM); lock AC 7F/BF/DF 3 ms.
    {"   AT89S53", "AT89S53", Family::At89S53, 0x3000, 0x3000, 0, 0, 0, false,
     false, 0, 1, 2983, 0, {0x7F, 0xBF, 0xDF}, 3581, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {-1, -1, -1}, false, false},
    {"   AT89S8252", "AT89S8252", Family::At89S53, 0x2800, 0x2000, 0x2000, 0x800, 0, false,
     false, 128, 1, 2983, 2983, {0x7F, 0xBF, 0xDF}, 3581, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {-1, -1, -1}, false, false},
    // AT90S1200, AT90S2313, AT90S8515: byte writes 5 ms each (4 ms typical).
    {"   AT90S1200", "AT90S1200", Family::Avr, 0x0440, 0x0400, 0x0400, 0x40, 0, false,
     false, 32, 1, 5966, 5966, {0xFD, 0xFB, 0}, 5966, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {-1, -1, -1}, false, false},
    {"   AT90S2313", "AT90S2313", Family::Avr, 0x0880, 0x0800, 0x0800, 0x80, 0, false,
     true, 64, 1, 5966, 5966, {0xE4, 0xE2, 0}, 5966, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {-1, -1, -1}, false, false},
    // AT90S4433, AT90S8535: 20 ms after every byte, fuse or lock write.
    {"   AT90S4433", "AT90S4433", Family::Avr, 0x1100, 0x1000, 0x1000, 0x100, 0, true,
     true, 128, 1, kSlowAt90sWriteTicks, kSlowAt90sWriteTicks, {0xFD, 0xFB, 0}, kSlowAt90sWriteTicks,
     FuseWrite::LowFive, 0xDA, 0xFF, false,
     kReadFuseLow | kReadLock, false, {1, 2, -1}, false, false},
    {"   AT90S8515", "AT90S8515", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 0, false,
     true, 128, 1, 5966, 5966, {0xE4, 0xE2, 0}, 5966, FuseWrite::None, 0xFF, 0xFF, false,
     0, false, {-1, -1, -1}, false, false},
    {"   AT90S8535", "AT90S8535", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 0, false,
     true, 128, 1, kSlowAt90sWriteTicks, kSlowAt90sWriteTicks, {0xFD, 0xFB, 0}, kSlowAt90sWriteTicks,
     FuseWrite::Fstrt, 0xFF, 0xFF, false,
     kReadFuseLow | kReadLock, false, {7, 6, 0}, false, false},
    // ATmega8: 5 ms per page; an EEPROM byte needs 9.0 ms (tWD_EEPROM), so 10 ms.
    {"   ATmega8", "ATmega8", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 32, true,
     true, 128, 1, 5966, 11932, {0, 0, 0}, 5966, FuseWrite::LowHigh, 0xE1, 0xD9, false,
     kReadFuseLow | kReadFuseHigh | kReadCalibration | kReadLock, true, {0, 1, -1}, false, true},
    // ATtiny26: 5 ms per page, 10 ms per EEPROM byte.
    {"   ATtiny26", "ATtiny26", Family::Avr, 0x0880, 0x0800, 0x0800, 0x80, 16, true,
     true, 64, 1, 5966, 11932, {0, 0, 0}, 5966, FuseWrite::LowHigh, 0xE1, 0xF7, true,
     kReadFuseLow | kReadFuseHigh | kReadCalibration | kReadLock, true, {0, 1, -1}, false, false},
}};
// clang-format on

// The catalogue entry of DeviceType, or nullptr when DeviceType is outside 0..10.
const DeviceInfo* SelectedDevice();

// DeviceSize := the catalogue size of DeviceType; unchanged for a DeviceType outside 0..10.
void SetDeviceSize();

// Index of each device in kDevices (== its DeviceType).
enum DeviceIndex : uint16_t {
    kAt89S51 = 0,
    kAt89S52,
    kAt89S53,
    kAt89S8252,
    kAt90S1200,
    kAt90S2313,
    kAt90S4433,
    kAt90S8515,
    kAt90S8535,
    kAtMega8,
    kAtTiny26,
};

} // namespace varnex::devices
