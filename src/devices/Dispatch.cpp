// The five device operations: each calls the procedure its catalogue row names
// (Procedures.cpp holds the procedures and each device's set of them).

#include "devices/Dispatch.h"

#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "link/SerialLink.h"
#include "link/TickDelay.h"

namespace varnex::devices
{

using namespace varnex::core;

namespace
{

// The procedures of the selected device's row, or nullptr with the no-device message set.
const ProcedureSet* selectedRow()
{
    if (const DeviceInfo* d = SelectedDevice())
        return d->procedures;
    StatusMessage = QLatin1String(kNoDeviceMessage);
    return nullptr;
}

} // namespace

void ReadDevice()
{
    if (const ProcedureSet* row = selectedRow())
        row->read();
}

void VerifyDevice()
{
    if (const ProcedureSet* row = selectedRow())
        row->verify();
}

void ReadSignature()
{
    if (const ProcedureSet* row = selectedRow())
        row->signature();
}

void WriteDevice()
{
    const ProcedureSet* row = selectedRow();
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
    if (const ProcedureSet* row = selectedRow())
        row->lock();
    // Always, also after a procedure that released the target itself or ran none.
    link::ReleaseTarget();
}

} // namespace varnex::devices
