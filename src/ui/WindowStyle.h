#pragma once
// What every window of the program shares in its looks: the Arial face at a pixel size (the
// windows are laid out in pixels, so the text must not scale with the screen's dots per
// inch), the teal and aqua of the splash and the fuse dialog, and where a window first
// appears: centred on the screen's work area.

#include <QColor>
#include <QFont>

class QScreen;
class QWidget;

namespace varnex::ui
{

inline const QColor kTeal(0x00, 0x80, 0x80);
inline const QColor kAqua(0x00, 0xFF, 0xFF);
// The navy of the read-out values, the About title and the buffer grid's digits.
inline const QColor kNavy(0x00, 0x00, 0x80);

// Arial (or the system's substitute) at `pixels` pixels.
QFont ArialFont(int pixels, bool bold = false);

// Moves `window` so its centre sits on the centre of `screen`'s available area; nothing
// without a screen.
void CentreOnScreen(QWidget& window, const QScreen* screen);
// The same on the primary screen.
void CentreOnScreen(QWidget& window);

} // namespace varnex::ui
