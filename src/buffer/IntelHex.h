#pragma once
// Intel HEX files in and out of the DataBuffer: data records (type 00) and the end record
// (type 01); the record address is the buffer cell index. Extended segment (02) and extended
// linear (04) address records add their base (value x 16, value x 65536) to the data records
// after them, so bytes a linker placed above the buffer end the load as out of range instead
// of landing on low cells; the files the program writes need neither.

#include <QByteArray>
#include <QString>

namespace varnex::buffer
{

// Result texts left in core::StatusMessage besides "OK".
inline const QString kInvalidHexFormat = QStringLiteral("Invalid Hex File Format . . .");
inline const QString kAddressOutOfRange = QStringLiteral("Address out of range . . .");
inline const QString kDataChecksumError = QStringLiteral("Data Checksum Error . . .");

// Overlays the file named by HexFilePath on the DataBuffer (cells no record names keep
// their contents) and sets StatusMessage to "OK" or one of the texts above. Bytes of a
// record are stored as they are converted, before the address bound and the checksum stop
// it. The checksum is not recomputed; the caller does that.
// Throws core::FileError (the file cannot be opened or read) and core::ConversionError
// ("'$<field>' is not a valid integer value" for a missing or non-hex field); StatusMessage
// then keeps its earlier text, the cells stored so far keep their values, and the file is
// closed before the exception leaves.
void LoadHexFile();

// The same load from bytes in memory (what LoadHexFile reads from the file): StatusMessage
// and the cells as LoadHexFile leaves them; throws core::ConversionError as it does.
void LoadHexText(const QByteArray& text);

// Writes cells 0 .. DeviceSize - 1 to the file named by HexFilePath as 16-byte data lines
// and the end line, CRLF line ends, and sets StatusMessage to "OK". The old file is
// replaced only by a complete new one; on failure it stays as it was and core::FileError
// carries the platform's text.
void SaveHexFile();

// The text SaveHexFile writes.
QByteArray SavedHexText();

// Sets cells 0 .. DeviceSize - 1 back to 0xFF: what Open File and Reload File do after a
// load that did not end in "OK". Cells above the device range keep what the load put there.
void EraseDeviceRange();

} // namespace varnex::buffer
