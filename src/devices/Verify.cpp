// Verify device: the write's read-back pass on its own. One programming-mode period, no
// wait, no write instruction, no status text.

#include "core/Globals.h"
#include "core/WindowSink.h"
#include "devices/ChipAccess.h"
#include "link/SerialLink.h"

namespace varnex::devices::detail
{

using namespace varnex::core;

void VerifyChip(const DeviceInfo& d)
{
    if (!enterChecked(d))
        return;
    // The AT89S procedures leave the bar where the last command put it.
    if (d.family == Family::Avr)
        Window().UpdateProgressBar(0);
    // Every device, the AT89S51/52 included, heads a difference found here "Buffer ...".
    if (!VerifyPass(d, false))
        return;
    StatusMessage = QStringLiteral("OK");
    link::ReleaseTarget();
}

} // namespace varnex::devices::detail
