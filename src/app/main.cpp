// Start-up: the platform first (it reports unusable ports itself), then the
// program's own set-up, then one of three modes chosen by the arguments.
#include "app/command_line.h"
#include "app/help.h"
#include "app/main_menu.h"
#include "state/product.h"
#include "app/self_check.h"
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "platform/console/terminal.h"
#include "platform/console/page_printer.h"
#include "platform/machine.h"
#include "screen/boxes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;

int RunUsage()
{
    if (UseTerminalConsole())
        KeepScreenOnExit();
    else
        UsePagePrinterConsole();
    ShowUsage();
    return ExitSuccess;
}

int RunMenuProgram()
{
    if (!UseTerminalConsole()) {
        std::fprintf(stderr, "%s: the menu program needs a terminal; give a file name to load from the command line\n",
                     CommandName().c_str());
        return ExitFailure;
    }
    MainMenuLoop();
    return ExitSuccess;
}

int RunMode(const std::vector<std::string>& arguments)
{
    if (!arguments.empty() && arguments[0] == "-?") return RunUsage();
    if (!arguments.empty()) {
        UseLineConsole();
        return RunCommandLine(arguments);
    }
    return RunMenuProgram();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    PlatformStart(product.programName);
    if (product.selfCheck) RunSelfCheck();
    DetectVideo();
    ResetSettings();
    int status = RunMode(arguments);
    CloseConsoleDevice();
    PlatformStop();
    return status;
}
