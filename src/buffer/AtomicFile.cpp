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
    bool ended = false;
    qint64 length = 0; // bytes of the line before its "\n", kept or not
    char chunk[512];
    while (!ended) {
        const qint64 n = file.readLine(chunk, sizeof chunk);
        if (n <= 0)
            break;
        readAny = true;
        ended = chunk[n - 1] == '\n';
        const qint64 body = ended ? n - 1 : n;
        const qint64 room = keep - line.size();
        if (room > 0)
            line.append(chunk, static_cast<int>(qMin(body, room)));
        length += body;
    }
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    if (length <= keep && line.endsWith('\r'))
        line.chop(1);
    return readAny;
}

} // namespace varnex::buffer
