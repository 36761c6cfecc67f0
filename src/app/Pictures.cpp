#include "app/Pictures.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPictures()
{
    Q_INIT_RESOURCE(Pictures);
}

namespace varnex::app
{

void InitPictures()
{
    static const bool registered = (registerPictures(), true);
    (void)registered;
}

} // namespace varnex::app
