// The program for real hardware: the I/O ports first (before any window or file is opened,
// as a program started through sudo gives up root right there), then the application.

#include "app/Application.h"
#include "platform/PortAccess.h"

int main(int argc, char** argv)
{
    varnex::platform::PortAccess access = varnex::platform::ObtainPortAccess();
    varnex::app::VarnexApplication application(argc, argv);
    varnex::app::StartOptions options;
    if (access.kind == varnex::platform::AccessKind::None)
        options.accessProblem = access.problem;
    return varnex::app::RunApplication(*access.bus, options);
}
