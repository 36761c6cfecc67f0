/*
 * Looks up DeviceType in kDevices, checking it against kDeviceCount so an out-of-range type gives
 * nullptr.
 */
#include "devices/Catalogue.h"

#include "core/Globals.h"

namespace varnex::devices
{

using namespace varnex::core;

const DeviceInfo* SelectedDevice()
{
    return DeviceType < kDeviceCount ? &kDevices[DeviceType] : nullptr;
}

void SetDeviceSize()
{
    if (const DeviceInfo* d = SelectedDevice())
        DeviceSize = d->size;
}

} // namespace varnex::devices
