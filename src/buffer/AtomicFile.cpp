#include "buffer/AtomicFile.h"

#include "core/Errors.h"

#include <QFileDevice>
#include <QSaveFile>

namespace varnex::buffer
{

using core::FileError;

void WriteFileAtomically(const QString& path, const QByteArray& data)
{
    // QSaveFile writes beside the target and renames on commit(); without the direct-write
    // fallback a folder where no temporary file can be made is a failure, not a torn file.
    // Unbuffered, so that each write reaches the system at once: a buffered write error
    // that only surfaces inside commit() can go unnoticed and rename a short file.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(file.errorString());
    // A full disk first shortens a write and fails only the next one, which carries the
    // platform's text ("No space left on device", "File too large").
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            const QString text = file.errorString();
            file.cancelWriting();
            throw FileError(text);
        }
        written += n;
    }
    // commit() syncs the temporary file to disk and renames it over the old one.
    if (!file.commit())
        throw FileError(file.errorString());
}

bool ReadTextLine(QFileDevice& file, QByteArray& line, int keep)
{
    line.clear();
    bool readAny = false;
    char c = 0;
    // The file is read buffered, so one byte at a time costs no system call.
    while (file.getChar(&c)) {
        readAny = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            // CR LF, or a CR alone as some older editors end their lines: without this a
            // whole CR-ended file would be one line, of which only the first record counts.
            char next = 0;
            if (file.getChar(&next) && next != '\n')
                file.ungetChar(next);
            break;
        }
        if (line.size() < keep)
            line.append(c);
    }
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    return readAny;
}

} // namespace varnex::buffer
