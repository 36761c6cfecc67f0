#pragma once
// Failures that end a command: a file that cannot be opened or written, a number that does
// not convert. They are thrown where they happen and shown by the application's general
// error report (an error box with the text); the program goes on.

#include <QString>
#include <stdexcept>

namespace varnex::core
{

class CommandError : public std::runtime_error
{
  public:
    explicit CommandError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

  private:
    QString m_text;
};

// "'$1G' is not a valid integer value"
class ConversionError : public CommandError
{
  public:
    explicit ConversionError(const QString& field);
};

// An input/output failure with the platform's text ("File not found", "Permission denied").
class FileError : public CommandError
{
  public:
    using CommandError::CommandError;
};

// Integer conversion as the file formats use it: optional sign, decimal digits, or "$"
// followed by hexadecimal digits (either case); surrounding text is not accepted. Throws
// ConversionError carrying the text as given.
int32_t StrToInt(const QString& text);

// A field of hexadecimal digits converted as "$" + field; throws ConversionError with
// "'$<field>' is not a valid integer value".
int32_t HexFieldToInt(const QString& field);

} // namespace varnex::core
