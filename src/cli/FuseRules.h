#pragma once
// What the command line checks before it lets a device operation touch a chip: the signature
// each device answers, the fuse values that would lock the cable out, and what the lock-bit
// step of the selected device will really send.

#include "cli/CliOptions.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace varnex::cli
{

using Signature = std::array<uint8_t, 3>;

// The signature a device answers in serial programming mode; nullopt for the AT89S53 and
// AT89S8252, whose signature cannot be read serially.
std::optional<Signature> ExpectedSignature(int device);

// "1E 93 07"
QString SignatureText(const Signature& s);

// "" when found is the device's own, else "expected 1E 93 07 (ATmega8), found 1E 91 09
// (ATtiny26)" (a signature no device in the list has: "(no device in the list)").
QString SignatureMismatch(int device, const Signature& found);

// Whether the device's lock-bit step programs fuse bytes (AT90S4433, ATmega8, ATtiny26).
bool HasFuseBytes(int device);

// Why programming these fuse bytes would take serial programming away (RSTDISBL programmed
// on the ATmega8 or ATtiny26); "" when it would not.
QString LockoutReason(int device, const FuseBytes& fuses);

// Checks of --lock-bits for the device; "" when the value is one its boxes can show.
QString LockBitsProblem(int device, int lockBits);

// The shared lock-bit state for the lock step: LockBitSelection (the Lock Bit boxes) and,
// on the fuse devices, LockByte as the fuse dialog builds it (boot-lock bits from bits 2..5
// of lockBits on the ATmega8, bits 6 and 7 set, bits 0 and 1 following the boxes).
struct LockState {
    uint16_t selection;
    uint16_t lockByte;
};
LockState LockStateFor(int device, int lockBits);

// With a buffer of nothing but 0xFF cells the lock step of a fuse device programs the
// device's default fuse bytes and no lock bits. Returns why that is not what was asked
// ("" when it is).
QString BlankBufferProblem(int device, const FuseBytes& wanted, int lockBits);

} // namespace varnex::cli
