#pragma once
// The settings file "Vivez_Varnex.set": eight CRLF-ended lines that carry the selected
// device, the lock-bit choice, the port, the current hex file and the four fuse and lock
// bytes from one run to the next.

#include <QByteArray>
#include <QString>

namespace varnex::buffer
{

inline const QString kSettingsFileName = QStringLiteral("Vivez_Varnex.set");

// Fills DeviceType, LockBitSelection, LptBasePort, HexFilePath, FuseExtByte, FuseHighByte,
// FuseLowByte and LockByte from the file, when there is one, then reloads the named hex
// file (its result stays in StatusMessage unexamined) or forgets it when it is gone.
// A line 1 outside 0..10 starts on device 0. Throws core::ConversionError ("'<line>' is
// not a valid integer value") for an empty or non-numeric number line, with the file
// closed and the lines before it kept; then no hex file was loaded, so HexFilePath is
// empty. Throws core::FileError when the file cannot be read, and lets the hex reload's
// own failures through.
void LoadSettings();

// The eight lines as LoadSettings reads them, from bytes in memory: fills the same eight
// variables and throws core::ConversionError as it does, but loads no hex file.
void ReadSettingsText(const QByteArray& text);

// The text SaveSettings writes.
QByteArray SettingsText();

// Writes the eight lines. The old file is replaced only by a complete new one; on failure
// it stays as it was and core::FileError carries the platform's text.
void SaveSettings();

// Where the settings file may live.
struct SettingsPlaces {
    QString executableDir;      // the program's folder
    bool executableDirWritable; // false for an installed program
    QString userConfigDir;      // the per-user configuration folder
};

// The running program's folder and the user's configuration folder.
SettingsPlaces DefaultSettingsPlaces();

// The file beside the executable while that folder is writable, otherwise the one in the
// user's configuration folder.
QString SettingsWritePath(const SettingsPlaces& places);

// The file that the next SaveSettings writes when it exists, otherwise the other one when
// that exists (a file shipped beside the program, or one left from an earlier run), else
// an empty string.
QString SettingsReadPath(const SettingsPlaces& places);

// Reads and writes the settings file in `dir` only, instead of choosing between the
// program's folder and the configuration folder; an empty `dir` goes back to that choice.
void SetSettingsDirectory(const QString& dir);

} // namespace varnex::buffer
