#pragma once
// The program's shared state: one image of the chip, the selected device, the link registers
// and the fuse bytes. Plain process-wide variables, as every part reads and writes them
// directly; ResetSharedState() puts all of them back to their start values (start-up and
// every test fixture use it).

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace varnex::core
{

// 34,816 cells: the largest record address a hex file may name plus one.
constexpr std::size_t kBufferCells = 0x8800;
constexpr uint16_t kErasedCell = 0xFF;

// One byte value 0..255 per 16-bit cell; the cell index is the address everywhere.
extern std::array<uint16_t, kBufferCells> DataBuffer;

extern uint16_t DeviceType;     // index 0..10 in the device list
extern uint16_t DeviceSize;     // cells the selected device uses: program memory then EEPROM
extern uint32_t BufferChecksum; // last ComputeBufferChecksum() result
extern QString StatusMessage;   // "OK", "" (successful read) or the message to show

extern uint16_t LockBitSelection; // bit 0 Lock Bit-1, bit 1 Lock Bit-2, bit 2 Lock Bit-3 / FSTRT
extern uint16_t FuseLowByte;      // chip sense: a 0 bit is programmed
extern uint16_t FuseHighByte;
extern uint16_t FuseExtByte;
extern uint16_t LockByte;

extern QString HexFilePath; // empty when the buffer matches no file
extern QString HexFileDir;  // folder of the most recent hex file, with trailing separator

extern std::array<uint16_t, 4> CommandBytes;     // [0] goes out first; low 8 bits sent
extern std::array<uint16_t, 4> ResponseBytes;    // [k] clocked in while CommandBytes[k] goes out
extern std::array<uint16_t, 4> SignatureBytes;   // last signature read; [3] AT89S51/52 lock bits
extern std::array<uint16_t, 4> CalibrationBytes; // ATmega8/ATtiny26 oscillator calibration

// The parallel-port bases the program knows, in the order the cable is looked for; the
// first (LPT1) is the one used when the cable is found at none.
inline constexpr uint16_t kLptBases[] = {0x378, 0x278, 0x3BC};
inline constexpr uint16_t kDefaultLptBase = kLptBases[0];

extern uint16_t LptBasePort; // one of kLptBases
extern uint16_t PortLatch;   // shadow of the data register; idle 0x08

extern bool FillDone; // set by the fill dialog when it has filled a range

// Start values of a fresh process: buffer erased, device 0, fuse bytes 0xFF, everything
// else zero or empty.
void ResetSharedState();

} // namespace varnex::core
