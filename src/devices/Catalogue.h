#pragma once
// The eleven devices, in the order of the device list. DeviceType is the index into
// kDevices; everything that differs between devices is data here, so procedures read it
// instead of branching.

#include <array>
#include <cstdint>

namespace varnex::devices {

enum class Family : uint8_t {
    At89S51,  // AT89S51/52: 4-byte instructions, acknowledgement 0x69 in byte 4
    At89S53,  // AT89S53/8252: 3-byte instructions, no acknowledgement
    Avr,      // AT90S, ATmega8, ATtiny26: 4-byte instructions, echo 0x53 in byte 3
};

struct DeviceInfo {
    const char* listText;     // "   ATmega8": three leading blanks, as the list shows it
    const char* name;         // "ATmega8"
    Family family;
    uint16_t size;            // DeviceSize: cells, program memory then EEPROM
    uint16_t programCells;    // program memory cells (bytes); EEPROM starts here
    uint16_t eepromBase;      // first EEPROM cell (== programCells); 0 without EEPROM
    uint16_t eepromCells;     // 0 = no EEPROM
    uint8_t pageWords;        // flash page size in words; 0 = byte-mode writes
    bool hasFuseLayout;       // AT90S4433, ATmega8, ATtiny26: the Config Bits dialog applies
};

constexpr uint16_t kDeviceCount = 11;

constexpr std::array<DeviceInfo, kDeviceCount> kDevices{{
    {"   AT89S51", "AT89S51", Family::At89S51, 0x1000, 0x1000, 0, 0, 0, false},
    {"   AT89S52", "AT89S52", Family::At89S51, 0x2000, 0x2000, 0, 0, 0, false},
    {"   AT89S53", "AT89S53", Family::At89S53, 0x3000, 0x3000, 0, 0, 0, false},
    {"   AT89S8252", "AT89S8252", Family::At89S53, 0x2800, 0x2000, 0x2000, 0x800, 0, false},
    {"   AT90S1200", "AT90S1200", Family::Avr, 0x0440, 0x0400, 0x0400, 0x40, 0, false},
    {"   AT90S2313", "AT90S2313", Family::Avr, 0x0880, 0x0800, 0x0800, 0x80, 0, false},
    {"   AT90S4433", "AT90S4433", Family::Avr, 0x1100, 0x1000, 0x1000, 0x100, 0, true},
    {"   AT90S8515", "AT90S8515", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 0, false},
    {"   AT90S8535", "AT90S8535", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 0, false},
    {"   ATmega8", "ATmega8", Family::Avr, 0x2200, 0x2000, 0x2000, 0x200, 32, true},
    {"   ATtiny26", "ATtiny26", Family::Avr, 0x0880, 0x0800, 0x0800, 0x80, 16, true},
}};

// The catalogue entry of DeviceType, or nullptr when DeviceType is outside 0..10.
const DeviceInfo* SelectedDevice();

// DeviceSize := the catalogue size of DeviceType; unchanged for a DeviceType outside 0..10.
void SetDeviceSize();

}  // namespace varnex::devices
