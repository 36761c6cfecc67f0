// The fixed table from DeviceType to the per-device procedures. AT89S51/52 share theirs,
// AT89S53/8252 share lock and signature, AT90S8515/8535 share read, write and verify.

#include "devices/Dispatch.h"

#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "devices/Procedures.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::devices
{

using namespace varnex::core;

namespace
{

using Procedure = void (*)();

struct Row {
    Procedure read;
    Procedure verify;
    Procedure write;
    Procedure signature;
    Procedure lock;
};

constexpr Row kTable[kDeviceCount] = {
    {Read89S51, Verify89S51, Write89S51, Signature89S51, Lock89S51},
    {Read89S51, Verify89S51, Write89S51, Signature89S51, Lock89S51},
    {Read89S53, Verify89S53, Write89S53, Signature89S53, Lock89S53},
    {Read89S8252, Verify89S8252, Write89S8252, Signature89S53, Lock89S53},
    {Read1200, Verify1200, Write1200, Signature1200, Lock1200},
    {Read2313, Verify2313, Write2313, Signature2313, Lock2313},
    {Read4433, Verify4433, Write4433, Signature4433, Lock4433},
    {Read8515, Verify8515, Write8515, Signature8515, Lock8515},
    {Read8515, Verify8515, Write8515, Signature8535, Lock8535},
    {ReadMega8, VerifyMega8, WriteMega8, SignatureMega8, LockMega8},
    {ReadTiny26, VerifyTiny26, WriteTiny26, SignatureTiny26, LockTiny26},
};

// The row of DeviceType, or nullptr with the no-device message set.
const Row* selectedRow()
{
    if (DeviceType < kDeviceCount)
        return &kTable[DeviceType];
    StatusMessage = QLatin1String(kNoDeviceMessage);
    return nullptr;
}

} // namespace

void ReadDevice()
{
    if (const Row* row = selectedRow())
        row->read();
}

void VerifyDevice()
{
    if (const Row* row = selectedRow())
        row->verify();
}

void ReadSignature()
{
    if (const Row* row = selectedRow())
        row->signature();
}

void WriteDevice()
{
    const Row* row = selectedRow();
    if (!row)
        return;
    row->write();
    if (StatusMessage != QLatin1String("OK"))
        return; // no pause, no lock bits
    // 4 x 29829 ticks, about 100 ms, before the lock-bit step enters programming mode again.
    for (int i = 0; i < 4; ++i)
        link::DelayTicks(kSettleTicks);
    WriteLockBits();
}

void WriteLockBits()
{
    if (const Row* row = selectedRow())
        row->lock();
    // Always, also after a procedure that released the target itself or ran none.
    link::ReleaseTarget();
}

} // namespace varnex::devices
