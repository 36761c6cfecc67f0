#pragma once
// The per-device procedures behind the dispatch, named operation first, device second. Each
// takes no arguments, talks to the chip through the serial link and leaves the target
// released (the lock-bit procedures through WriteLockBits). All are thin entries in
// Procedures.cpp into one loop per operation (Read.cpp, Write.cpp, ...); the catalogue rows
// name them and only the dispatch calls them.

namespace varnex::devices
{

// Read: the chip into DataBuffer; StatusMessage "" or "No response from uC . . .".
void Read89S51(); // AT89S51, AT89S52
void Read89S53();
void Read89S8252();
void Read1200();
void Read2313();
void Read4433();
void Read8515(); // AT90S8515, AT90S8535
void ReadMega8();
void ReadTiny26();

// Write: erase, program, verify; "OK", "No response from uC . . ." or a verify error.
void Write89S51(); // AT89S51, AT89S52
void Write89S53();
void Write89S8252();
void Write1200();
void Write2313();
void Write4433();
void Write8515(); // AT90S8515, AT90S8535
void WriteMega8();
void WriteTiny26();

// Verify: the chip against DataBuffer, nothing written.
void Verify89S51(); // AT89S51, AT89S52
void Verify89S53();
void Verify89S8252();
void Verify1200();
void Verify2313();
void Verify4433();
void Verify8515(); // AT90S8515, AT90S8535
void VerifyMega8();
void VerifyTiny26();

// Lock bits: lock bits, and the fuse bytes on AT90S4433, AT90S8535 (FSTRT), ATmega8, ATtiny26.
void Lock89S51(); // AT89S51, AT89S52
void Lock89S53(); // AT89S53, AT89S8252
void Lock1200();
void Lock2313();
void Lock4433();
void Lock8515();
void Lock8535();
void LockMega8();
void LockTiny26();

// Signature: signature bytes and the per-device read-outs.
void Signature89S51(); // AT89S51, AT89S52
void Signature89S53(); // AT89S53, AT89S8252: not readable in serial mode
void Signature1200();
void Signature2313();
void Signature4433();
void Signature8515();
void Signature8535();
void SignatureMega8();
void SignatureTiny26();

} // namespace varnex::devices
