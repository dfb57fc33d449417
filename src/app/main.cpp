// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: --help and --version at once; otherwise the platform first (it
// reports unusable ports itself), then the program's own set-up, then one of
// three modes chosen by the arguments.
#include "app/modes.h"
#include "app/program_info.h"
#include "app/self_check.h"
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "screen/boxes.h"
#include "state/product.h"
#include "state/settings.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // They need no port: nothing is opened or claimed, no board file made.
    if (AsksForProgramInfo(arguments)) return RunProgramInfo(arguments);
    const ModeChoice mode = ChooseMode(arguments);
    PlatformStart(product.programName, PortsForMode(mode));
    if (product.selfCheck) RunSelfCheck();
    DetectVideo();
    ResetSettings();
    int status = RunMode(mode);
    CloseConsoleDevice();
    PlatformStop();
    return status;
}
