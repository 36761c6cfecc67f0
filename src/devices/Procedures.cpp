// The named procedures of every device, thin entries into the operations of ChipAccess.h, and
// each device's set of them, which its catalogue row points at and the dispatch calls.
// AT89S51/52 share theirs, AT89S53/8252 share lock and signature, AT90S8515/8535 share read,
// write and verify; a shared procedure works on the selected device's row (rowFor).

#include "devices/Procedures.h"
#include "devices/Catalogue.h"
#include "devices/ChipAccess.h"

namespace varnex::devices
{

using namespace detail;

void Read89S51()
{
    // With the AT89S52 selected, its set's read slot holds Read89S51, so rowFor hands back the
    // AT89S52 row. Otherwise the AT89S51 row is used.
    ReadChip(rowFor(&ProcedureSet::read, Read89S51, kDevices[kAt89S51]));
}
void Read89S53()
{
    ReadChip(rowFor(&ProcedureSet::read, Read89S53, kDevices[kAt89S53]));
}
void Read89S8252()
{
    // kProcedures89S8252 names this in its read slot, so with the AT89S8252 selected rowFor
    // returns that selected row.
    ReadChip(rowFor(&ProcedureSet::read, Read89S8252, kDevices[kAt89S8252]));
}
void Read1200()
{
    ReadChip(rowFor(&ProcedureSet::read, Read1200, kDevices[kAt90S1200]));
}
void Read2313()
{
    ReadChip(rowFor(&ProcedureSet::read, Read2313, kDevices[kAt90S2313]));
}
void Read4433()
{
    ReadChip(rowFor(&ProcedureSet::read, Read4433, kDevices[kAt90S4433]));
}
void Read8515()
{
    // Serves the AT90S8535 too. kProcedures8535 names Read8515, so with the AT90S8535 selected its
    // own row, sizes included, is read.
    ReadChip(rowFor(&ProcedureSet::read, Read8515, kDevices[kAt90S8515]));
}
void ReadMega8()
{
    ReadChip(rowFor(&ProcedureSet::read, ReadMega8, kDevices[kAtMega8]));
}
void ReadTiny26()
{
    ReadChip(rowFor(&ProcedureSet::read, ReadTiny26, kDevices[kAtTiny26]));
}

void Write89S51()
{
    // Same slot test as Read89S51, on the write slot.
    WriteChip(rowFor(&ProcedureSet::write, Write89S51, kDevices[kAt89S51]));
}
void Write89S53()
{
    WriteChip(rowFor(&ProcedureSet::write, Write89S53, kDevices[kAt89S53]));
}
void Write89S8252()
{
    WriteChip(rowFor(&ProcedureSet::write, Write89S8252, kDevices[kAt89S8252]));
}
void Write1200()
{
    WriteChip(rowFor(&ProcedureSet::write, Write1200, kDevices[kAt90S1200]));
}
void Write2313()
{
    WriteChip(rowFor(&ProcedureSet::write, Write2313, kDevices[kAt90S2313]));
}
void Write4433()
{
    WriteChip(rowFor(&ProcedureSet::write, Write4433, kDevices[kAt90S4433]));
}
void Write8515()
{
    // With the AT90S8535 selected, WriteChip gets the AT90S8535 row, and with it that device's
    // longer write waits, not the AT90S8515 ones.
    WriteChip(rowFor(&ProcedureSet::write, Write8515, kDevices[kAt90S8515]));
}
void WriteMega8()
{
    WriteChip(rowFor(&ProcedureSet::write, WriteMega8, kDevices[kAtMega8]));
}
void WriteTiny26()
{
    WriteChip(rowFor(&ProcedureSet::write, WriteTiny26, kDevices[kAtTiny26]));
}

void Verify89S51()
{
    // Verify follows the same slot test, so a shared verify compares against the selected device's
    // sizes.
    VerifyChip(rowFor(&ProcedureSet::verify, Verify89S51, kDevices[kAt89S51]));
}
void Verify89S53()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify89S53, kDevices[kAt89S53]));
}
void Verify89S8252()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify89S8252, kDevices[kAt89S8252]));
}
void Verify1200()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify1200, kDevices[kAt90S1200]));
}
void Verify2313()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify2313, kDevices[kAt90S2313]));
}
void Verify4433()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify4433, kDevices[kAt90S4433]));
}
void Verify8515()
{
    VerifyChip(rowFor(&ProcedureSet::verify, Verify8515, kDevices[kAt90S8515]));
}
void VerifyMega8()
{
    VerifyChip(rowFor(&ProcedureSet::verify, VerifyMega8, kDevices[kAtMega8]));
}
void VerifyTiny26()
{
    VerifyChip(rowFor(&ProcedureSet::verify, VerifyTiny26, kDevices[kAtTiny26]));
}

void Lock89S51()
{
    // kProcedures89S51 names Lock89S51 in its lock slot, so rowFor applies the same test as for
    // read.
    LockChip(rowFor(&ProcedureSet::lock, Lock89S51, kDevices[kAt89S51]));
}
void Lock89S53()
{
    // Also serves the AT89S8252, whose set names Lock89S53. With that chip selected, its lock
    // codes and waits are used.
    LockChip(rowFor(&ProcedureSet::lock, Lock89S53, kDevices[kAt89S53]));
}
void Lock1200()
{
    LockChip(rowFor(&ProcedureSet::lock, Lock1200, kDevices[kAt90S1200]));
}
void Lock2313()
{
    LockChip(rowFor(&ProcedureSet::lock, Lock2313, kDevices[kAt90S2313]));
}
void Lock4433()
{
    LockChip(rowFor(&ProcedureSet::lock, Lock4433, kDevices[kAt90S4433]));
}
void Lock8515()
{
    LockChip(rowFor(&ProcedureSet::lock, Lock8515, kDevices[kAt90S8515]));
}
void Lock8535()
{
    LockChip(rowFor(&ProcedureSet::lock, Lock8535, kDevices[kAt90S8535]));
}
void LockMega8()
{
    LockChip(rowFor(&ProcedureSet::lock, LockMega8, kDevices[kAtMega8]));
}
void LockTiny26()
{
    LockChip(rowFor(&ProcedureSet::lock, LockTiny26, kDevices[kAtTiny26]));
}

void Signature89S51()
{
    SignatureChip(rowFor(&ProcedureSet::signature, Signature89S51, kDevices[kAt89S51]));
}
void Signature89S53()
{
    // The AT89S8252 also lands here and gets its own row. For both rows SignatureChip only reports
    // that the data is unavailable in ISP mode.
    SignatureChip(rowFor(&ProcedureSet::signature, Signature89S53, kDevices[kAt89S53]));
}
void Signature1200()
{
    SignatureChip(rowFor(&ProcedureSet::signature, Signature1200, kDevices[kAt90S1200]));
}
void Signature2313()
{
    SignatureChip(rowFor(&ProcedureSet::signature, Signature2313, kDevices[kAt90S2313]));
}
void Signature4433()
{
    SignatureChip(rowFor(&ProcedureSet::signature, Signature4433, kDevices[kAt90S4433]));
}
void Signature8515()
{
    SignatureChip(rowFor(&ProcedureSet::signature, Signature8515, kDevices[kAt90S8515]));
}
void Signature8535()
{
    // The AT90S8535 has its own signature and lock procedures, unlike read, write and verify, so
    // these go straight to its row.
    SignatureChip(rowFor(&ProcedureSet::signature, Signature8535, kDevices[kAt90S8535]));
}
void SignatureMega8()
{
    SignatureChip(rowFor(&ProcedureSet::signature, SignatureMega8, kDevices[kAtMega8]));
}
void SignatureTiny26()
{
    SignatureChip(rowFor(&ProcedureSet::signature, SignatureTiny26, kDevices[kAtTiny26]));
}

// clang-format off
//                                      read         verify         write         signature         lock
const ProcedureSet kProcedures89S51{   Read89S51,   Verify89S51,   Write89S51,   Signature89S51,   Lock89S51};
const ProcedureSet kProcedures89S53{   Read89S53,   Verify89S53,   Write89S53,   Signature89S53,   Lock89S53};
// The AT89S8252 has its own read, verify and write, but reuses the AT89S53 signature and lock
// entries. rowFor keeps those on the AT89S8252 row while it is selected.
const ProcedureSet kProcedures89S8252{ Read89S8252, Verify89S8252, Write89S8252, Signature89S53,   Lock89S53};
const ProcedureSet kProcedures1200{    Read1200,    Verify1200,    Write1200,    Signature1200,    Lock1200};
const ProcedureSet kProcedures2313{    Read2313,    Verify2313,    Write2313,    Signature2313,    Lock2313};
const ProcedureSet kProcedures4433{    Read4433,    Verify4433,    Write4433,    Signature4433,    Lock4433};
const ProcedureSet kProcedures8515{    Read8515,    Verify8515,    Write8515,    Signature8515,    Lock8515};
// Shares the AT90S8515 read, verify and write entries, which pick the AT90S8535 row through
// rowFor. Signature and lock are its own.
const ProcedureSet kProcedures8535{    Read8515,    Verify8515,    Write8515,    Signature8535,    Lock8535};
const ProcedureSet kProceduresMega8{   ReadMega8,   VerifyMega8,   WriteMega8,   SignatureMega8,   LockMega8};
const ProcedureSet kProceduresTiny26{  ReadTiny26,  VerifyTiny26,  WriteTiny26,  SignatureTiny26,  LockTiny26};
// clang-format on

} // namespace varnex::devices
