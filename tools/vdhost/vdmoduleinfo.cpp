// vdmoduleinfo BUNDLE OUT: writes the bundle's moduleinfo.json from its factory's answers (the
// build step; `vdhost moduleinfo` prints the same). Needs nothing but the loader, so that cross
// builds can run it under their emulator.

#include "tools/vdhost/host.h"
#include "tools/vdhost/moduleinfo.h"

#include <string>

int main(int argc, char** argv)
{
    vdhost::setProgramName("vdmoduleinfo");
    if (argc != 3)
    {
        vdhost::die(vdhost::Exit::usage, "usage: vdmoduleinfo BUNDLE OUT");
    }
    vdhost::Module module;
    vdhost::loadModule(argv[1], module);
    const std::string text = vdhost::moduleInfoJson(module);
    vdhost::unloadModule(module);
    vdhost::writeFileAtomically(argv[2], text, "moduleinfo");
    return 0;
}
