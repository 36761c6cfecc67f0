/*
 * Builds Arial fonts at a pixel size and moves a window so that its centre meets the centre of a
 * screen's work area.
 */
#include "ui/WindowStyle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace varnex::ui
{

QFont ArialFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void CentreOnScreen(QWidget& window, const QScreen* screen)
{
    // A null screen leaves the window where it already is.
    if (screen)
        window.move(screen->availableGeometry().center() - window.rect().center());
}

void CentreOnScreen(QWidget& window)
{
    CentreOnScreen(window, QGuiApplication::primaryScreen());
}

} // namespace varnex::ui
