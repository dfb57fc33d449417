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
#include "tools/reset_pulse.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr const char* UsageArgument = "-?";
constexpr const char* PulseArgument = "-x";
constexpr int Decimal = 10;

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

// The port of a diagnostic, with the line console it writes to.
int DiagnosticPort(const std::vector<std::string>& arguments)
{
    UseLineConsole();
    const int lpt = PortOfOptions(arguments);
    NoteDefaultBoard(lpt);
    return lpt;
}

int RunDiagnostic(const std::vector<std::string>& arguments, int (*diagnostic)(int lpt))
{
    return diagnostic(DiagnosticPort(arguments));
}

bool AsksForPulse(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && arguments[0] == PulseArgument;
}

// -x [MS]: the length is the argument after it unless that is an option.
bool PulseLength(const std::vector<std::string>& arguments, unsigned& milliseconds)
{
    milliseconds = DefaultPulseMilliseconds;
    if (arguments.size() < 2 || arguments[1].rfind('-', 0) == 0) return true;
    const std::string& text = arguments[1];
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, Decimal);
    if (text.find_first_not_of("0123456789") != std::string::npos || errno != 0 || value > UINT32_MAX) return false;
    milliseconds = static_cast<unsigned>(value);
    return true;
}

int RunPulse(const std::vector<std::string>& arguments)
{
    unsigned milliseconds = 0;
    if (!PulseLength(arguments, milliseconds)) {
        SayError(std::string(PulseArgument) + " " + arguments[1] + ": not a number of milliseconds");
        return ExitFailure;
    }
    return RunResetPulse(DiagnosticPort(arguments), milliseconds);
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
    if (AsksForPulse(arguments)) return RunPulse(arguments);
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
    unsigned milliseconds = 0;
    if (AsksForPulse(mode.arguments) && !PulseLength(mode.arguments, milliseconds)) return PortUse::None;
    return AsksForUsage(mode.arguments) ? PortUse::None : PortUse::Open;
}
