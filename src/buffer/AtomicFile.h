#pragma once
// Whole-file writes that never leave a torn file on disk and never land anywhere the user did
// not choose, and line reading that takes CRLF, LF or CR line ends.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace varnex::buffer
{

// What a save to a path would replace, decided without following anything the kernel would
// refuse to follow: the path itself is looked at with lstat, so a dangling or unreadable
// symbolic link counts as something that exists.
struct SaveTarget {
    bool exists = false; // a regular file, or a symbolic link the save will write through
    QString refusal;     // not empty: the save must not go there, and why (shown to the user)
};

// A symbolic link is followed only when it belongs to the user, to the owner of the folder
// it sits in, or to root (the rule the kernel applies in sticky world-writable folders);
// anything at the end that is not a regular file (a folder, a pipe, a device node, a socket)
// is refused. A folder that cannot be looked into gives the platform's text as the refusal.
SaveTarget InspectSaveTarget(const QString& path);

// Replaces the file at `path` with `data` in one step: the bytes go to a temporary file in
// the same folder, are synced to disk, and only a complete file is renamed over the old one;
// the folder is then synced too, so the new name outlives a power cut. The old file's mode
// stays, and when the process is root also its owner and group. Throws core::FileError with
// the platform's text or InspectSaveTarget's refusal; on any failure (missing folder, no
// permission, disk full, file-size limit) an old file of that name is left exactly as it was.
void WriteFileAtomically(const QString& path, const QByteArray& data);

// The sync call the writer uses; a test puts in its own to see which descriptors are synced
// and when. nullptr puts back the system's fsync.
void SetSyncCallForTesting(int (*sync)(int fd));

// Reads the next line of `file` into `line` without its line end ("\r\n", "\n" or a lone
// "\r").
// At most `keep` bytes of the line are kept; the rest of a longer line is read and
// dropped, so a file without line ends cannot fill the memory. Returns false at the end
// of the file; throws core::FileError when a file reports a read error.
bool ReadTextLine(QIODevice& file, QByteArray& line, int keep);

} // namespace varnex::buffer
