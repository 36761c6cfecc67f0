#pragma once
// The program's pictures live in Pictures.qrc, compiled into a static library; the linker
// keeps them only when something registers them, which InitPictures() does (repeat calls
// are harmless).

#include <QString>

namespace varnex::app
{

void InitPictures();

// Resource paths: the large picture for the splash window, the small one for About.
inline const QString kSplashPicture = QStringLiteral(":/pictures/board_large.png");
inline const QString kAboutPicture = QStringLiteral(":/pictures/board_small.png");

} // namespace varnex::app
