#include "app/modes.h"

#include "app/command_line.h"
#include "app/help.h"
#include "app/main_menu.h"
#include "platform/console/line_output.h"
#include "platform/console/page_printer.h"
#include "platform/console/terminal.h"

#include <cstdio>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;

}  // namespace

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
