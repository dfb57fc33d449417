#include "app/modes.h"

#include "app/command_line.h"
#include "app/help.h"
#include "app/main_menu.h"
#include "app/program_info.h"
#include "platform/console/line_output.h"
#include "platform/console/page_printer.h"
#include "platform/console/terminal.h"
#include "platform/machine.h"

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

int RunProgramInfo(const std::vector<std::string>& arguments)
{
    PrintProgramInfo(arguments);
    return ExitSuccess;
}

int RunMenuProgram()
{
    // The same line as a command-line load gives; as a start-up warning it
    // is read before the full screen covers it.
    if (NoteDefaultBoard(1)) NoteStartupWarning();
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
    if (AsksForProgramInfo(arguments)) return RunProgramInfo(arguments);
    if (!arguments.empty() && arguments[0] == "-?") return RunUsage();
    if (!arguments.empty()) {
        UseLineConsole();
        return RunCommandLine(arguments);
    }
    return RunMenuProgram();
}
