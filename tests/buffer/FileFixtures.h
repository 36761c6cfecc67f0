#pragma once
// Small helpers shared by the file tests: files on disk in a temporary folder, Intel HEX
// records built with a correct checksum, and a file-size limit that makes writes fail the
// way a full disk does (it holds for root too).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

// Readable texts in failure messages instead of element dumps.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace varnex::testing
{

// The names of the files in `dir`, hidden ones included, sorted.
inline QString filesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names.join(u' ');
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create " + path.toStdString());
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// ":" count address type data checksum, upper-case digits, no line end.
inline QByteArray record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    QByteArray line = ":" + QByteArray::number(static_cast<int>(data.size()), 16).rightJustified(2, '0') +
                      QByteArray::number(address, 16).rightJustified(4, '0') +
                      QByteArray::number(type, 16).rightJustified(2, '0');
    for (uint8_t byte : data) {
        line += QByteArray::number(byte, 16).rightJustified(2, '0');
        sum += byte;
    }
    line += QByteArray::number((256 - sum % 256) % 256, 16).rightJustified(2, '0');
    return line.toUpper();
}

inline std::vector<uint8_t> bytesFrom(uint8_t first, int count)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < count; ++i)
        data.push_back(static_cast<uint8_t>(first + i));
    return data;
}

// While alive, no file of this process may grow beyond `bytes`: a write past it fails
// with "File too large" instead of raising SIGXFSZ.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace varnex::testing
