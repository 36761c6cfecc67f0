#pragma once
// The eleven devices, in the order of the device list. DeviceType is the index into
// kDevices. Every fact about a device is a named field of its row here: sizes, waits,
// progress steps, instruction encodings, verify texts, how the main window shows its lock
// boxes, its fuse layout and its procedures. The procedures and the windows read the
// selected row instead of branching on the device number.

#include "devices/FuseLayout.h"
#include "link/TickDelay.h"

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
    kReadFuseLow = 0x01,     // fuse byte (AT90S4433, AT90S8535) or fuse low byte
    kReadFuseHigh = 0x02,    // fuse high byte
    kReadCalibration = 0x04, // the four oscillator calibration bytes
    kReadLock = 0x08,        // lock bits
};

// The instruction bytes a family's procedures send (0: the family has no such instruction).
// Byte 1 of each instruction unless said otherwise; for the AT89S53/8252 the read and write
// codes are the low bits of byte 1, under the address bits (setAt89S53Code, setAt8252Eeprom).
struct CommandTable {
    uint8_t eraseLockFuse = 0; // byte 1 of Chip Erase and of every lock and fuse write
    uint8_t eraseByte2 = 0;    // byte 2 of Chip Erase
    uint8_t readCode = 0;      // program memory byte (AVR: low byte of a word)
    uint8_t readCodeHigh = 0;  // AVR: high byte of a word
    uint8_t writeCode = 0;     // program memory byte (AVR: low byte; page devices: page buffer load)
    uint8_t writeCodeHigh = 0; // AVR: high byte (page devices: page buffer load)
    uint8_t writePage = 0;     // AVR page devices: write the loaded page
    uint8_t readEeprom = 0;    // EEPROM byte
    uint8_t writeEeprom = 0;   // EEPROM byte
    uint8_t readSignature = 0; // signature byte b (AT89S51/52: byte 2 = b; AVR: byte 3 = b)
    uint8_t readLock = 0;      // lock bits (AVR: byte 2 = 00)
    uint8_t readFuseLow = 0;   // AVR: fuse (low) byte
    uint8_t readFuseHigh = 0;  // AVR: fuse high byte, byte 2 = readFuseHighByte2
    uint8_t readFuseHighByte2 = 0;
    uint8_t readCalibration = 0; // AVR: calibration byte c, byte 3 = c
    uint8_t fstrtOn = 0;         // byte 2 that programs FSTRT (AT90S8535)
    uint8_t fstrtOff = 0;        // byte 2 that leaves FSTRT unprogrammed
    uint8_t writeFuseLow = 0;    // byte 2 of the fuse (low) byte write; AT90S4433: low five bits added
    uint8_t writeFuseHigh = 0;   // byte 2 of the fuse high byte write
    uint8_t writeLockByte = 0;   // byte 2 of the whole lock byte write (ATmega8, ATtiny26)
};

namespace rows
{

constexpr CommandTable at89S51Commands()
{
    CommandTable c{};
    c.eraseLockFuse = 0xAC;
    c.eraseByte2 = 0x80;
    c.readCode = 0x20;
    c.writeCode = 0x40;
    c.readSignature = 0x28;
    c.readLock = 0x24;
    return c;
}

constexpr CommandTable at89S53Commands()
{
    CommandTable c{};
    c.eraseLockFuse = 0xAC;
    c.eraseByte2 = 0x04; // any byte 2 whose low three bits are 100 erases an AT89S53/8252
    c.readCode = 0x01;
    c.writeCode = 0x02;
    c.readEeprom = 0x05;
    c.writeEeprom = 0x06;
    return c;
}

constexpr CommandTable avrCommands()
{
    CommandTable c{};
    c.eraseLockFuse = 0xAC;
    c.eraseByte2 = 0x80;
    c.readCode = 0x20;
    c.readCodeHigh = 0x28;
    c.writeCode = 0x40;
    c.writeCodeHigh = 0x48;
    c.writePage = 0x4C;
    c.readEeprom = 0xA0;
    c.writeEeprom = 0xC0;
    c.readSignature = 0x30;
    c.readLock = 0x58;
    c.readFuseLow = 0x50;
    c.readFuseHigh = 0x58;
    c.readFuseHighByte2 = 0x08;
    c.readCalibration = 0x38;
    c.fstrtOn = 0xBE;
    c.fstrtOff = 0xBF;
    c.writeFuseLow = 0xA0;
    c.writeFuseHigh = 0xA8;
    c.writeLockByte = 0xE0;
    return c;
}

} // namespace rows

constexpr CommandTable kAt89S51Commands = rows::at89S51Commands();
constexpr CommandTable kAt89S53Commands = rows::at89S53Commands();
constexpr CommandTable kAvrCommands = rows::avrCommands();

// The texts of a verify difference. The head comes before the address; the labels before
// the byte read from the chip and the buffer's byte.
struct VerifyLabels {
    const char* writeHead = "";  // in the write's verify pass
    const char* verifyHead = ""; // in Verify
    const char* codeRead = "";   // AT89S program memory and EEPROM
    const char* codeBuffer = "";
    const char* lowRead = ""; // AVR program memory, low byte of a word
    const char* lowBuffer = "";
    const char* highRead = ""; // AVR program memory, high byte of a word
    const char* highBuffer = "";
    const char* eepromRead = ""; // AVR EEPROM
    const char* eepromBuffer = "";
};

inline constexpr const char* kBufferVerifyHead = "Buffer Verify Error @ Address  ";
inline constexpr const char* kProgramVerifyHead = "Program Verify Error @ Address  ";

namespace rows
{

// AT89S program memory and EEPROM share their labels; only the AT89S51/52 head a difference
// found by the write "Program ...".
constexpr VerifyLabels at89Labels(const char* writeHead)
{
    VerifyLabels l{};
    l.writeHead = writeHead;
    l.verifyHead = kBufferVerifyHead;
    l.codeRead = "Data Read  =  ";
    l.codeBuffer = "Prog Data   =  ";
    return l;
}

constexpr VerifyLabels avrLabels()
{
    VerifyLabels l{};
    l.writeHead = kBufferVerifyHead;
    l.verifyHead = kBufferVerifyHead;
    l.lowRead = "Data Read Low Byte  =  ";
    l.lowBuffer = "Prog Data Low Byte  =  ";
    l.highRead = "Data Read High Byte  =  ";
    l.highBuffer = "Prog Data High Byte  =  ";
    l.eepromRead = "Data Read =  ";
    l.eepromBuffer = "Prog Data  =  ";
    return l;
}

} // namespace rows

constexpr VerifyLabels kAt89S51VerifyLabels = rows::at89Labels(kProgramVerifyHead);
constexpr VerifyLabels kAt89S53VerifyLabels = rows::at89Labels(kBufferVerifyHead);
constexpr VerifyLabels kAvrVerifyLabels = rows::avrLabels();

// The five procedures of a device, as the dispatch calls them (Procedures.cpp).
struct ProcedureSet {
    void (*read)();
    void (*verify)();
    void (*write)();
    void (*signature)();
    void (*lock)();
};
extern const ProcedureSet kProcedures89S51; // AT89S51, AT89S52
extern const ProcedureSet kProcedures89S53;
extern const ProcedureSet kProcedures89S8252;
extern const ProcedureSet kProcedures1200;
extern const ProcedureSet kProcedures2313;
extern const ProcedureSet kProcedures4433;
extern const ProcedureSet kProcedures8515;
extern const ProcedureSet kProcedures8535;
extern const ProcedureSet kProceduresMega8;
extern const ProcedureSet kProceduresTiny26;

// The tick counts of link/TickDelay.h (1,193,182 Hz) by what the procedures use them for.
// 20 ms for the AT90S4433 and AT90S8535: they stay busy 9 ms (typical) and up to 20 ms after
// a flash, EEPROM, fuse or lock write. Nothing polls them, so every write waits the longest
// figure; with 5 ms every other byte (and the lock bit after a fuse) is lost.
constexpr uint16_t kSlowAt90sWriteTicks = link::kTicks20ms;
constexpr uint16_t kEraseTicks = link::kTicks10ms; // one of the eraseWaits after Chip Erase
constexpr uint16_t kSettleTicks = link::kTicks25ms;

struct DeviceInfo {
    const char* listText = ""; // "   ATmega8": three leading blanks, as the list shows it
    const char* name = "";     // "ATmega8"
    Family family = Family::Avr;
    const CommandTable* commands = nullptr;
    const VerifyLabels* verifyLabels = nullptr;
    const ProcedureSet* procedures = nullptr;

    // --- memories, cells (bytes) ---
    uint16_t programCells = 0;
    uint16_t eepromCells = 0; // 0 = no EEPROM
    uint16_t size = 0;        // DeviceSize: program memory then EEPROM (computed)
    uint16_t eepromBase = 0;  // first EEPROM cell (== programCells); 0 without EEPROM (computed)
    uint8_t pageWords = 0;    // flash page size in words; 0 = byte-mode writes

    // --- progress: the bar moves every this many cells of a loop ---
    uint16_t programProgress = 128;
    uint16_t eepromProgress = 0;

    // --- waits, ticks ---
    uint8_t eraseWaits = 1;   // kEraseTicks after Chip Erase, this many times
    uint16_t programWait = 0; // after one program-memory byte write or one page write
    uint16_t eepromWait = 0;  // after one EEPROM byte write
    uint16_t lockWait = 0;    // after each lock, fuse or FSTRT instruction

    bool ackChecked = true; // false: AT89S53/8252 and AT90S1200 give no answer worth testing

    // --- lock bits and fuses ---
    // Byte 2 of the LB1, LB2, LB3 instructions (0: the device has no such bit).
    std::array<uint8_t, 3> lockCodes{};
    FuseWrite fuseWrite = FuseWrite::None;
    uint8_t blankFuseLow = 0xFF; // fuse values programmed when the buffer is blank
    uint8_t blankFuseHigh = 0xFF;
    bool lockByteFromSelection = false; // ATtiny26: lock byte built from the boxes, not LockByte
    // The main window's third lock box: its caption, and whether it is live (it follows bit 2
    // of LockBitSelection) or greyed (it keeps its tick).
    const char* lb3Caption = " Lock Bit-3";
    bool lb3Enabled = false;
    // Config Bits is enabled: the device has programmable fuse bytes, laid out by fuseLayout.
    bool configBits = false;
    const FuseLayout* fuseLayout = nullptr;

    // --- signature read ---
    bool signatureInIsp = true; // false: serial programming cannot read it (AT89S53/8252)
    // AVR: extra reads, whether byte 2 of the reads is set to 00 (the AT90S parts leave the
    // 0x53 of the enable there), where Lock Bit-1, -2 and bit 2 sit in the lock result (-1:
    // left as it is) and whether a 1 there means programmed.
    uint8_t signatureReads = 0;
    bool readsSetByte2 = false;
    std::array<int8_t, 3> lockResultBits{-1, -1, -1};
    bool lockResultSetMeansOn = false;
    bool lockResultToLockByte = false; // ATmega8: the lock byte read is kept in LockByte
};

namespace rows
{

// The fields that follow from others.
constexpr DeviceInfo finished(DeviceInfo d)
{
    d.size = static_cast<uint16_t>(d.programCells + d.eepromCells);
    d.eepromBase = d.eepromCells != 0 ? d.programCells : 0;
    return d;
}

// AT89S51/52: erase 50 x 10 ms, bytes 1 ms; lock modes E1/E2/E3 1 ms; lock bits read back
// with 24, bit 2..4, 1 = programmed.
constexpr DeviceInfo at89S51(const char* listText, const char* name, uint16_t programCells)
{
    DeviceInfo d;
    d.listText = listText;
    d.name = name;
    d.family = Family::At89S51;
    d.commands = &kAt89S51Commands;
    d.verifyLabels = &kAt89S51VerifyLabels;
    d.procedures = &kProcedures89S51;
    d.programCells = programCells;
    d.eraseWaits = 50;
    d.programWait = link::kTicks1ms;
    d.lockWait = link::kTicks1ms;
    d.lockCodes = {0xE1, 0xE2, 0xE3};
    d.lb3Enabled = true;
    d.lockResultBits = {2, 3, 4};
    d.lockResultSetMeansOn = true;
    return finished(d);
}

// AT89S53/8252: bytes 2.5 ms (code and EEPROM); lock AC 7F/BF/DF 3 ms; no answer to test,
// no signature in serial mode.
constexpr DeviceInfo at89S53(const char* listText, const char* name, const ProcedureSet* procedures,
                             uint16_t programCells, uint16_t eepromCells)
{
    DeviceInfo d;
    d.listText = listText;
    d.name = name;
    d.family = Family::At89S53;
    d.commands = &kAt89S53Commands;
    d.verifyLabels = &kAt89S53VerifyLabels;
    d.procedures = procedures;
    d.programCells = programCells;
    d.eepromCells = eepromCells;
    d.eepromProgress = eepromCells != 0 ? 128 : 0;
    d.programWait = link::kTicks2500us;
    d.eepromWait = eepromCells != 0 ? link::kTicks2500us : 0;
    d.lockWait = link::kTicks3ms;
    d.ackChecked = false;
    d.lockCodes = {0x7F, 0xBF, 0xDF};
    d.lb3Enabled = true;
    d.signatureInIsp = false;
    return finished(d);
}

// AVR: program memory and EEPROM, byte writes and lock instructions 5 ms unless the device
// says otherwise; lock bits 1 and 2 only.
constexpr DeviceInfo avr(const char* listText, const char* name, const ProcedureSet* procedures,
                         uint16_t programCells, uint16_t eepromCells)
{
    DeviceInfo d;
    d.listText = listText;
    d.name = name;
    d.family = Family::Avr;
    d.commands = &kAvrCommands;
    d.verifyLabels = &kAvrVerifyLabels;
    d.procedures = procedures;
    d.programCells = programCells;
    d.eepromCells = eepromCells;
    d.eepromProgress = 128;
    d.programWait = link::kTicks5ms;
    d.eepromWait = link::kTicks5ms;
    d.lockWait = link::kTicks5ms;
    return finished(d);
}

constexpr DeviceInfo at90S1200()
{
    DeviceInfo d = avr("   AT90S1200", "AT90S1200", &kProcedures1200, 0x400, 0x40);
    d.eepromProgress = 32;
    d.ackChecked = false;
    d.lockCodes = {0xFD, 0xFB, 0};
    return d;
}

constexpr DeviceInfo at90S2313()
{
    DeviceInfo d = avr("   AT90S2313", "AT90S2313", &kProcedures2313, 0x800, 0x80);
    d.eepromProgress = 64;
    d.lockCodes = {0xE4, 0xE2, 0};
    return d;
}

// 20 ms after every byte, fuse or lock write; one fuse byte (five bits written).
constexpr DeviceInfo at90S4433()
{
    DeviceInfo d = avr("   AT90S4433", "AT90S4433", &kProcedures4433, 0x1000, 0x100);
    d.programWait = d.eepromWait = d.lockWait = kSlowAt90sWriteTicks;
    d.lockCodes = {0xFD, 0xFB, 0};
    d.fuseWrite = FuseWrite::LowFive;
    d.blankFuseLow = 0xDA;
    d.configBits = true;
    d.fuseLayout = &kLayout4433;
    d.signatureReads = kReadFuseLow | kReadLock;
    d.lockResultBits = {1, 2, -1};
    return d;
}

constexpr DeviceInfo at90S8515()
{
    DeviceInfo d = avr("   AT90S8515", "AT90S8515", &kProcedures8515, 0x2000, 0x200);
    d.lockCodes = {0xE4, 0xE2, 0};
    return d;
}

// 20 ms after every byte, fuse or lock write; the third box is the FSTRT fuse.
constexpr DeviceInfo at90S8535()
{
    DeviceInfo d = avr("   AT90S8535", "AT90S8535", &kProcedures8535, 0x2000, 0x200);
    d.programWait = d.eepromWait = d.lockWait = kSlowAt90sWriteTicks;
    d.lockCodes = {0xFD, 0xFB, 0};
    d.fuseWrite = FuseWrite::Fstrt;
    d.lb3Caption = " FSTRT";
    d.lb3Enabled = true;
    d.signatureReads = kReadFuseLow | kReadLock;
    d.lockResultBits = {7, 6, 0};
    return d;
}

// Page devices: 5 ms per page; an EEPROM byte needs 9.0 ms (tWD_EEPROM), so 10 ms. Low and
// high fuse bytes and the whole lock byte.
constexpr DeviceInfo atMegaTiny(DeviceInfo d, uint8_t pageWords, uint8_t blankFuseHigh,
                                const FuseLayout* layout)
{
    d.pageWords = pageWords;
    d.eepromWait = link::kTicks10ms;
    d.lockCodes = {0, 0, 0};
    d.fuseWrite = FuseWrite::LowHigh;
    d.blankFuseLow = 0xE1;
    d.blankFuseHigh = blankFuseHigh;
    d.configBits = true;
    d.fuseLayout = layout;
    d.signatureReads = kReadFuseLow | kReadFuseHigh | kReadCalibration | kReadLock;
    d.readsSetByte2 = true;
    d.lockResultBits = {0, 1, -1};
    return d;
}

constexpr DeviceInfo atMega8()
{
    DeviceInfo d =
        atMegaTiny(avr("   ATmega8", "ATmega8", &kProceduresMega8, 0x2000, 0x200), 32, 0xD9, &kLayoutMega8);
    d.lockResultToLockByte = true;
    return d;
}

constexpr DeviceInfo atTiny26()
{
    DeviceInfo d =
        atMegaTiny(avr("   ATtiny26", "ATtiny26", &kProceduresTiny26, 0x800, 0x80), 16, 0xF7, &kLayoutTiny26);
    d.eepromProgress = 64;
    d.lockByteFromSelection = true;
    return d;
}

} // namespace rows

// In the order of the device list; DeviceIndex below names each row.
constexpr std::array kDevices{
    rows::at89S51("   AT89S51", "AT89S51", 0x1000),
    rows::at89S51("   AT89S52", "AT89S52", 0x2000),
    rows::at89S53("   AT89S53", "AT89S53", &kProcedures89S53, 0x3000, 0),
    rows::at89S53("   AT89S8252", "AT89S8252", &kProcedures89S8252, 0x2000, 0x800),
    rows::at90S1200(),
    rows::at90S2313(),
    rows::at90S4433(),
    rows::at90S8515(),
    rows::at90S8535(),
    rows::atMega8(),
    rows::atTiny26(),
};

constexpr uint16_t kDeviceCount = static_cast<uint16_t>(kDevices.size());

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
static_assert(kAtTiny26 + 1 == kDeviceCount, "one DeviceIndex per catalogue row");

} // namespace varnex::devices
