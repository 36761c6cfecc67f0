#pragma once
// Whole-file writes that never leave a torn file on disk, and line reading that takes
// CRLF, LF or CR line ends.

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace varnex::buffer
{

// Replaces the file at `path` with `data` in one step: the bytes go to a temporary file in
// the same folder, are flushed to disk, and only a complete file is renamed over the old
// one. Throws core::FileError with the platform's text; on any failure (missing folder, no
// permission, disk full) an old file of that name is left exactly as it was.
void WriteFileAtomically(const QString& path, const QByteArray& data);

// Reads the next line of `file` into `line` without its line end ("\r\n", "\n" or a lone
// "\r").
// At most `keep` bytes of the line are kept; the rest of a longer line is read and
// dropped, so a file without line ends cannot fill the memory. Returns false at the end
// of the file; throws core::FileError when the file reports a read error.
bool ReadTextLine(QFileDevice& file, QByteArray& line, int keep);

} // namespace varnex::buffer
