#pragma once
// The five device operations the main window calls. Each picks the procedure of the
// selected DeviceType and leaves its outcome in StatusMessage.

namespace varnex::devices
{

// Reads the chip into DataBuffer; StatusMessage empty on success, else the message.
void ReadDevice();
// Compares the chip with DataBuffer; "OK" or the message.
void VerifyDevice();
// Erases, programs and verifies, then (after "OK" and a 100 ms pause) programs the lock bits
// and fuses; "OK" or the message.
void WriteDevice();
// Reads the signature (and per device lock, fuse and calibration bytes); StatusMessage is
// the text to show.
void ReadSignature();
// Programs the selected lock bits and, where the device has them, the fuse bytes, then
// always releases the target; "OK" or the message.
void WriteLockBits();

// StatusMessage of every operation when DeviceType names no device (a damaged settings
// file): nothing is sent to a chip, and an earlier "OK" must not be shown as this result.
inline constexpr const char* kNoDeviceMessage = "No device selected . . .";

} // namespace varnex::devices
