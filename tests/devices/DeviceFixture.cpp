/*
 * Gives device tests a chip, picked by the selected device's family, whose reads answer from the
 * shared DataBuffer, and a filter that removes reads and bars from a transcript.
 */
#include "DeviceFixture.h"

namespace varnex::test
{

using namespace varnex::core;
using devices::Family;

void DeviceTest::chipMirroringBuffer()
{
    const auto& d = devices::kDevices[DeviceType];
    switch (d.family) {
    case Family::At89S51:
        wire.setResponder(at89S51Chip([](const std::array<uint8_t, 4>& s) -> uint8_t {
            return static_cast<uint8_t>(DataBuffer[(s[1] << 8) | s[2]]);
        }));
        break;
    case Family::At89S53:
        wire.setResponder(at89S53Chip([](const std::array<uint8_t, 4>& s) -> uint8_t {
            // AT89S8252 EEPROM read (low bits 101): bits 3-5 of the first byte are the high
            // address, so s[0]=0x0D, s[1]=0x10 reads cell 0x2110.
            if (DeviceType == devices::kAt89S8252 && (s[0] & 0x07) == 0x05)
                return static_cast<uint8_t>(DataBuffer[0x2000 + (((s[0] >> 3) & 7) << 8 | s[1])]);
            // Bit 2 of the first byte moves the address up by 0x2000.
            const uint32_t a = ((s[0] >> 3) << 8 | s[1]) | ((s[0] & 0x04) ? 0x2000 : 0);
            return static_cast<uint8_t>(DataBuffer[a]);
        }));
        break;
    case Family::Avr: {
        const uint16_t base = d.eepromBase;
        wire.setResponder(avrChip([base](const std::array<uint8_t, 4>& s) -> uint8_t {
            const uint32_t addr = (s[1] << 8) | s[2];
            switch (s[0]) {
            case 0x20:
                // Word addresses: the low byte of word 3 is cell 6, its high byte (0x28) cell 7.
                return static_cast<uint8_t>(DataBuffer[2 * addr]);
            case 0x28:
                return static_cast<uint8_t>(DataBuffer[2 * addr + 1]);
            case 0xA0:
                return static_cast<uint8_t>(DataBuffer[base + addr]);
            default:
                // Any other instruction reads as FF.
                return 0xFF;
            }
        }));
        break;
    }
    }
}

std::vector<std::string> withoutReadsAndBars(const WireLog& wire)
{
    std::vector<std::string> out;
    const auto lines = wire.transcript();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Events and transcript lines are taken to pair by index.
        const WireEvent& e = wire.events()[i];
        if (e.kind == WireEvent::Bar)
            continue;
        if (e.kind == WireEvent::Instruction) {
            const uint8_t op = e.sent[0];
            if (e.length == 4 && (op == 0x20 || op == 0x28 || op == 0xA0))
                continue;
            // The 3-byte AT89S53/8252 reads have low bits 01.
            if (e.length == 3 && (op & 0x03) == 0x01)
                continue;
        }
        out.push_back(lines[i]);
    }
    return out;
}

} // namespace varnex::test
