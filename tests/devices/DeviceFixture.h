#pragma once
// Shared state reset, the recording bus and window installed, and a device selected.

#include "WireLog.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"
#include "link/PortIo.h"

#include <gtest/gtest.h>

namespace varnex::test
{

class DeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        core::ResetSharedState();
        core::PortLatch = 0x08; // idle, as start-up leaves the cable
        wire.reset();
        link::InstallPortBus(&wire);
        core::InstallWindowSink(&wire);
    }
    void TearDown() override
    {
        link::InstallPortBus(nullptr);
        core::InstallWindowSink(nullptr);
    }
    void select(uint16_t type)
    {
        core::DeviceType = type;
        devices::SetDeviceSize();
        wire.setInstructionLength(devices::kDevices[type].family == devices::Family::At89S53 ? 3 : 4);
    }
    // A chip of the selected family whose memories hold what the buffer holds.
    void chipMirroringBuffer();

    WireLog wire;
};

// The transcript without reads (20, 28, A0, and the AT89S53/8252 3-byte reads) and bars.
std::vector<std::string> withoutReadsAndBars(const WireLog& wire);

} // namespace varnex::test
