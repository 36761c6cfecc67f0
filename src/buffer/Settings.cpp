#include "buffer/Settings.h"

#include "buffer/AtomicFile.h"
#include "buffer/IntelHex.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "devices/Catalogue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnex::buffer
{

using namespace varnex::core;

namespace
{

QString g_settingsDirectory; // set by SetSettingsDirectory; empty = choose

// A path line may be long, but nothing sensible is longer than this many bytes.
constexpr int kLongestLine = 64 * 1024;

QString fileIn(const QString& dir)
{
    return QDir(dir).filePath(kSettingsFileName);
}

QString executableDirectory()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath();
    // Without an application object (a command-line runner) ask the system for the image.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

class LineSource
{
  public:
    explicit LineSource(QIODevice& file) : m_file(file) {}
    // The next line as text; past the end of the file an empty line.
    QString next()
    {
        QByteArray raw;
        if (!ReadTextLine(m_file, raw, kLongestLine))
            return QString();
        return QString::fromUtf8(raw);
    }

  private:
    QIODevice& m_file;
};

// The number of a line: decimal, or hexadecimal after "$"; its low 16 bits are kept.
uint16_t numberLine(LineSource& lines)
{
    return static_cast<uint16_t>(StrToInt(lines.next()));
}

uint16_t deviceTypeLine(LineSource& lines)
{
    // Any other value would leave the program without a device size: start on device 0.
    const int32_t value = StrToInt(lines.next());
    return value >= 0 && value < devices::kDeviceCount ? static_cast<uint16_t>(value) : 0;
}

void appendLine(QByteArray& text, const QByteArray& line)
{
    text.append(line);
    text.append("\r\n");
}

// The eight lines, each stored as it is read. After a bad line the hex file is not loaded,
// so the buffer matches no file: HexFilePath is left empty.
void readLines(QIODevice& source)
{
    LineSource lines(source);
    try {
        DeviceType = deviceTypeLine(lines);
        LockBitSelection = numberLine(lines);
        LptBasePort = numberLine(lines);
        HexFilePath = lines.next();
        FuseExtByte = numberLine(lines);
        FuseHighByte = numberLine(lines);
        FuseLowByte = numberLine(lines);
        LockByte = numberLine(lines);
    } catch (const CommandError&) {
        HexFilePath.clear();
        throw;
    }
}

} // namespace

void ReadSettingsText(const QByteArray& text)
{
    QBuffer memory;
    memory.setData(text);
    memory.open(QIODevice::ReadOnly);
    readLines(memory);
}

QByteArray SettingsText()
{
    // A path with a line break would spill into the fuse lines and fail the next start:
    // such a file is not remembered.
    const bool pathFits = !HexFilePath.contains(u'\n') && !HexFilePath.contains(u'\r');

    QByteArray text;
    appendLine(text, QByteArray::number(DeviceType));
    appendLine(text, QByteArray::number(LockBitSelection));
    appendLine(text, QByteArray::number(LptBasePort));
    appendLine(text, pathFits ? HexFilePath.toUtf8() : QByteArray());
    appendLine(text, QByteArray::number(FuseExtByte));
    appendLine(text, QByteArray::number(FuseHighByte));
    appendLine(text, QByteArray::number(FuseLowByte));
    appendLine(text, QByteArray::number(LockByte));
    return text;
}

SettingsPlaces DefaultSettingsPlaces()
{
    const QString exeDir = executableDirectory();
    const QFileInfo exeInfo(exeDir);
    return {exeDir, exeInfo.isDir() && exeInfo.isWritable(),
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)};
}

QString SettingsWritePath(const SettingsPlaces& places)
{
    return fileIn(places.executableDirWritable ? places.executableDir : places.userConfigDir);
}

QString SettingsReadPath(const SettingsPlaces& places)
{
    const QString written = SettingsWritePath(places);
    const QString other = fileIn(places.executableDirWritable ? places.userConfigDir : places.executableDir);
    if (QFileInfo(written).isFile())
        return written;
    if (QFileInfo(other).isFile())
        return other;
    return QString();
}

void SetSettingsDirectory(const QString& dir)
{
    g_settingsDirectory = dir;
}

void LoadSettings()
{
    QString path;
    if (!g_settingsDirectory.isEmpty()) {
        path = fileIn(g_settingsDirectory);
        if (!QFileInfo(path).isFile())
            return;
    } else {
        path = SettingsReadPath(DefaultSettingsPlaces());
        if (path.isEmpty())
            return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    try {
        readLines(file);
    } catch (const CommandError&) {
        file.close();
        throw;
    }
    file.close();

    // Only a regular file is reloaded: a folder or a device node would not load or not end.
    if (HexFilePath.isEmpty() || !QFileInfo(HexFilePath).isFile()) {
        HexFilePath.clear();
        return;
    }
    try {
        LoadHexFile();
    } catch (const FileError&) {
        // Not readable after all: nothing of it is in the buffer.
        HexFilePath.clear();
        throw;
    }
}

void SaveSettings()
{
    const QString path = g_settingsDirectory.isEmpty() ? SettingsWritePath(DefaultSettingsPlaces())
                                                       : fileIn(g_settingsDirectory);
    // The configuration folder may not exist before the first save; a folder that cannot be
    // made shows as the save's own failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());

    WriteFileAtomically(path, SettingsText());
}

} // namespace varnex::buffer
