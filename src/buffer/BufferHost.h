#pragma once
// What the buffer dialogs need from the main window after they change the buffer.

#include <QString>

namespace varnex::buffer
{

class BufferHost
{
  public:
    virtual ~BufferHost() = default;
    virtual void GetFilePath() = 0;
    virtual void UpdateHexFilename() = 0;
    virtual QString checksumFieldText() const = 0; // edtCSdata as shown
    virtual void setChecksumFieldText(const QString& text) = 0;
};

} // namespace varnex::buffer
