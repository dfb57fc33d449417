#include "platform/machine.h"

#include "platform/console/console.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/port_map.h"
#include "platform/ports/trace.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than the platform and the console push; running out is a fault
// of the program, never of the machine it runs on.
constexpr int MaxCleanups = 64;

std::string programName = "romux";
constexpr size_t LongestProgramName = 64;  // with its ": " and newline
constexpr unsigned long LongestDelayUnit = 1000000000UL;  // one second
constexpr const char* ProcParport = "/proc/sys/dev/parport";
constexpr const char* BoardFileName = "romux/board.ram";
constexpr mode_t StateDirectoryMode = 0700;
constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void (*cleanups[MaxCleanups])();
volatile sig_atomic_t cleanupCount = 0;
bool defaultBoardInUse = false;
bool exitHookInstalled = false;
std::string defaultBoardPath;

int startupWarnings = 0;

void Report(int lpt, const std::string& what, const std::string& reason)
{
    NoteStartupWarning();
    std::fprintf(stderr, "%s: LPT%d %s: %s\n", ProgramName().c_str(), lpt, what.c_str(), reason.c_str());
}

// The handlers give the hardware and the terminal back, then let the signal
// do what it would have done.
void OnSignal(int signal)
{
    PlatformStop();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : HandledSignals) sigaction(signal, &action, nullptr);
    if (!exitHookInstalled) {
        std::atexit(PlatformStop);
        exitHookInstalled = true;
    }
}

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string StateHome()
{
    if (const char* state = Environment("XDG_STATE_HOME"); state && state[0] == '/') return state;
    const char* home = Environment("HOME");
    if (!home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::string(home) + "/.local/state";
}

// mkdir -p of the directory that holds path.
void MakeParentDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), StateDirectoryMode);
}

void PushCleanupOnce(void (*undo)())
{
    for (int i = 0; i < cleanupCount; ++i)
        if (cleanups[i] == undo) return;
    PushCleanup(undo);
}

bool DeviceExists(const char* path) { return access(path, F_OK) == 0; }

void StartDelay()
{
    unsigned unit = DefaultDelayUnit;
    if (const char* text = Environment("ROMUX_DELAY_NS")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end == '\0' && text[0] != '-' && value <= LongestDelayUnit)
            unit = static_cast<unsigned>(value);
        else {
            NoteStartupWarning();
            std::fprintf(stderr, "%s: ROMUX_DELAY_NS=%s is not a number of nanoseconds; using %u\n",
                         ProgramName().c_str(), text, DefaultDelayUnit);
        }
    }
    SetDelayUnit(unit);
}

void StartTrace()
{
    const char* path = Environment("ROMUX_TRACE");
    if (!path) return;
    std::string error;
    if (!OpenTrace(path, error)) {
        NoteStartupWarning();
        std::fprintf(stderr, "%s: ROMUX_TRACE %s: %s; no trace is written\n", ProgramName().c_str(), path,
                     error.c_str());
        return;
    }
    PushCleanupOnce(CloseTrace);
}

bool ResolvePort(int lpt, PortForm& form)
{
    const std::string variable = "ROMUX_LPT" + std::to_string(lpt);
    const char* value = Environment(variable.c_str());
    if (!value) {
        form = DefaultPortForm(lpt, DeviceExists, DefaultBoardPath());
        if (form.defaultBoard) MakeParentDirectories(form.board.path);
        return true;
    }
    std::string error;
    if (ParsePortForm(value, form, error)) return true;
    NoteStartupWarning();
    std::fprintf(stderr, "%s: LPT%d: %s=%s: %s\n", ProgramName().c_str(), lpt, variable.c_str(), value,
                 error.c_str());
    return false;
}

// Two ports answering the same addresses could not both be driven.
int PortAt(uint16_t base)
{
    for (int lpt = 1; lpt <= PortCount; ++lpt) {
        const uint16_t other = AttachedBase(lpt);
        if (other != 0 && base < other + PortRegisterCount && other < base + PortRegisterCount) return lpt;
    }
    return 0;
}

// A board file is named by its full path once it is open, so that a
// relative sim:PATH from another folder still finds its record.
std::string PortIdentity(PortForm form)
{
    if (form.kind == PortKind::Sim) {
        char full[PATH_MAX];
        if (realpath(form.board.path.c_str(), full)) form.board.path = full;
    }
    return DescribePortForm(form);
}

void StartPort(int lpt)
{
    PortForm form;
    if (!ResolvePort(lpt, form) || form.kind == PortKind::None) return;
    const uint16_t base = PortBaseWord(form, lpt, ProcParport);
    if (const int other = PortAt(base)) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "base %X overlaps LPT%d's; port not used", base, other);
        Report(lpt, DescribePortForm(form), reason);
        return;
    }
    void* context = nullptr;
    std::string error;
    const PortBackend* backend = OpenPortForm(form, context, error);
    if (!context) {
        Report(lpt, DescribePortForm(form), error);
        return;
    }
    AttachPort(lpt, base, backend, context);
    NameAttachedPort(lpt, PortIdentity(form).c_str());
    if (lpt == 1) defaultBoardInUse = form.defaultBoard;
}

// Runs from PlatformStop, possibly in a signal handler: the line is built in
// place and written with one system call.
void ReportPortFailure(const char* reason)
{
    char line[LongestProgramName + FailureReasonSize];
    size_t used = 0;
    for (const char* part : {ProgramName().c_str(), ": ", reason}) {
        const size_t length = std::min(std::strlen(part), sizeof line - 1 - used);
        std::memcpy(line + used, part, length);
        used += length;
    }
    line[used++] = '\n';
    const ssize_t ignored = write(STDERR_FILENO, line, used);
    (void)ignored;
}

void ClosePorts() { DetachAllPorts(ReportPortFailure); }

void SetProgramName(const char* name)
{
    programName = name;
    for (char& c : programName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

void PlatformStart(const char* programName)
{
    SetProgramName(programName);
    ConnectConsole(PushCleanup, StartupWarnings);
    // A second start (tests do that) replaces the ports and the trace but
    // leaves the undo steps that others have pushed alone.
    ClosePorts();
    CloseTrace();
    InstallHandlers();
    defaultBoardInUse = false;
    StartDelay();
    StartTrace();
    PushCleanupOnce(ClosePorts);
    for (int lpt = 1; lpt <= PortCount; ++lpt) StartPort(lpt);
}

const std::string& ProgramName() { return programName; }

// Each undo is taken off the stack before it runs, so a signal that arrives
// during PlatformStop never runs one twice.
void PlatformStop()
{
    while (cleanupCount > 0) {
        const int top = cleanupCount - 1;
        cleanupCount = top;
        cleanups[top]();
    }
}

uint16_t BiosPrinterBase(int lpt) { return AttachedBase(lpt); }

const char* PortFormOf(int lpt) { return AttachedPortForm(lpt); }

bool UsingDefaultBoard() { return defaultBoardInUse && AttachedBase(1) != 0; }

const char* DefaultBoardPath()
{
    defaultBoardPath = StateHome() + "/" + BoardFileName;
    return defaultBoardPath.c_str();
}

void PushCleanup(void (*undo)())
{
    if (cleanupCount == MaxCleanups) {
        // Going on would leave this step's set-up in place at exit; the
        // abort still runs the steps that were kept.
        std::fprintf(stderr, "%s: more than %d undo steps\n", ProgramName().c_str(), MaxCleanups);
        std::abort();
    }
    cleanups[cleanupCount] = undo;
    cleanupCount = cleanupCount + 1;
}

void NoteStartupWarning() { ++startupWarnings; }
int StartupWarnings() { return startupWarnings; }
