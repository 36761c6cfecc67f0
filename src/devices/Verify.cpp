// Verify device: the write's read-back pass on its own. One programming-mode period, no
// wait, no write instruction, no status text.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "devices/Procedures.h"
#include "link/SerialLink.h"

namespace varnex::devices
{

using namespace varnex::core;
using namespace detail;

namespace
{

void verifyDevice(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;
    // The AT89S procedures leave the bar where the last command put it.
    if (d.family == Family::Avr)
        Window().UpdateProgressBar(0);
    // Every device, the AT89S51/52 included, heads a difference found here "Buffer ...".
    if (!VerifyPass(d, kBufferVerifyHead))
        return;
    StatusMessage = QStringLiteral("OK");
    link::ReleaseTarget();
}

} // namespace

void Verify89S51()
{
    verifyDevice(at89S51Entry());
}
void Verify89S53()
{
    verifyDevice(kDevices[kAt89S53]);
}
void Verify89S8252()
{
    verifyDevice(kDevices[kAt89S8252]);
}
void Verify1200()
{
    verifyDevice(kDevices[kAt90S1200]);
}
void Verify2313()
{
    verifyDevice(kDevices[kAt90S2313]);
}
void Verify4433()
{
    verifyDevice(kDevices[kAt90S4433]);
}
void Verify8515()
{
    verifyDevice(at90S8515Entry());
}
void VerifyMega8()
{
    verifyDevice(kDevices[kAtMega8]);
}
void VerifyTiny26()
{
    verifyDevice(kDevices[kAtTiny26]);
}

} // namespace varnex::devices
