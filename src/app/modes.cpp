// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/modes.h"

#include "app/command_line.h"
#include "app/help.h"
#include "app/main_menu.h"
#include "app/program_info.h"
#include "app/read_command.h"
#include "link/known_contents.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "platform/console/page_printer.h"
#include "platform/console/terminal.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "screen/keys.h"
#include "tools/calibrate.h"
#include "tools/line_test.h"

#include <cstdio>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr const char* UsageArgument = "-?";

bool AsksForUsage(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && arguments[0] == UsageArgument;
}

bool MenuCanStart() { return OnATerminal() && !TerminalTypeProblem(); }

// A pipe that keeps a Load or a Save waiting gives up on Esc, and the
// screen shows meanwhile what the work said last.
bool EscStopsStreams()
{
    ConsoleTick();
    return StopRequested();
}

void RefuseMenuProgram()
{
    const char* problem = OnATerminal() ? TerminalTypeProblem() : nullptr;
    const std::string reason = problem ? std::string(" (") + problem + ")" : "";
    SayError("the menu program needs a terminal" + reason + "; give a file name to load from the command line");
}

// The port named by the options after a diagnostic's own argument: the last
// of -1, -2, -3; LPT1 without one.
int PortOfOptions(const std::vector<std::string>& arguments)
{
    int lpt = 1;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.size() >= 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '3') lpt = a[1] - '0';
    }
    return lpt;
}

int RunDiagnostic(const std::vector<std::string>& arguments, int (*diagnostic)(int lpt))
{
    UseLineConsole();
    const int lpt = PortOfOptions(arguments);
    NoteDefaultBoard(lpt);
    return diagnostic(lpt);
}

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
    return PrintProgramInfo(arguments) ? ExitSuccess : ExitFailure;
}

int RunMenuProgram()
{
    // The same line as a command-line load gives; as a start-up warning it
    // is read before the full screen covers it.
    if (NoteDefaultBoard(1)) NoteStartupWarning();
    // Any port may be chosen in the menu: each record is opened now, so that
    // one that cannot be kept is said before the screen covers the line.
    if (MenuCanStart())
        for (int lpt = 1; lpt <= PortCount; ++lpt) BoardOfLpt(lpt);
    if (!UseTerminalConsole()) {
        RefuseMenuProgram();
        return ExitFailure;
    }
    SetStreamStop(EscStopsStreams);
    MainMenuLoop();
    SetStreamStop(nullptr);
    return ExitSuccess;
}

ModeChoice ChooseMode(const std::vector<std::string>& arguments)
{
    ModeChoice mode{arguments, AsksForRead(arguments), {}};
    if (mode.read) mode.readRequest = ParseReadRequest(arguments);
    return mode;
}

int RunMode(const ModeChoice& mode)
{
    const std::vector<std::string>& arguments = mode.arguments;
    if (AsksForUsage(arguments)) return RunUsage();
    if (!arguments.empty() && arguments[0] == "-t") return RunDiagnostic(arguments, RunLineTest);
    if (!arguments.empty() && arguments[0] == "-a") return RunDiagnostic(arguments, RunCalibration);
    if (mode.read) return RunReadCommand(mode.readRequest);
    if (!arguments.empty()) {
        UseLineConsole();
        return RunCommandLine(arguments);
    }
    return RunMenuProgram();
}

PortUse PortsForMode(const ModeChoice& mode)
{
    if (mode.arguments.empty()) return MenuCanStart() ? PortUse::Open : PortUse::None;
    // A read the arguments refuse touches no port.
    if (mode.read && !mode.readRequest.refusal.empty()) return PortUse::None;
    return AsksForUsage(mode.arguments) ? PortUse::None : PortUse::Open;
}
