// The program for real hardware: the I/O ports first (before any window or file is opened,
// as a program started through sudo gives up root right there, and before the application
// object loads any plugin: after a privileged start only the system's plugins may load into
// a process that holds port rights), then the application.

#include "app/Application.h"
#include "platform/PortAccess.h"

int main(int argc, char** argv)
{
    varnex::platform::PortAccess access = varnex::platform::ObtainPortAccess(argc, argv);
    varnex::app::VarnexApplication application(argc, argv);
    varnex::app::StartOptions options;
    if (access.kind == varnex::platform::AccessKind::None)
        options.accessProblem = access.problem;
    return varnex::app::RunApplication(*access.bus, options);
}
