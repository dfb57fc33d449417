#include "platform/machine.h"

#include "platform/console/console.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/port_map.h"
#include "platform/ports/trace.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <pwd.h>
#include <string>
#include <system_error>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than the platform and the console push; running out is a fault
// of the program, never of the machine it runs on.
constexpr int MaxCleanups = 64;

std::string programName = "romux";
constexpr size_t LongestStderrLine = 1024;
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

volatile sig_atomic_t deferringStops = 0;
volatile sig_atomic_t stopSignal = 0;

void OnSignal(int signal);

// Everything given back, then the signal does what it would have done.
void EndBySignal(int signal)
{
    PlatformStop();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandler(int signal)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}

bool IsStopSignal(int signal) { return signal == SIGINT || signal == SIGTERM; }

// The handlers give the hardware and the terminal back, then let the signal
// do what it would have done. While a load defers stops, the first SIGINT or
// SIGTERM is only noted (the load sees it between two bytes); a second one
// ends the program at once.
void OnSignal(int signal)
{
    if (deferringStops && stopSignal == 0 && IsStopSignal(signal)) {
        stopSignal = signal;
        InstallHandler(signal);
        return;
    }
    EndBySignal(signal);
}

void InstallHandlers()
{
    for (int signal : HandledSignals) InstallHandler(signal);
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

// The home folder: HOME, else the password file; empty when there is
// neither, and the default board is then not made at all (from "/" it
// would land in /.local/state).
std::string HomeFolder()
{
    if (const char* home = Environment("HOME")) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

std::string StateHome()
{
    if (const char* state = Environment("XDG_STATE_HOME"); state && state[0] == '/') return state;
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/state";
}

}  // namespace

std::string MakeParentDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), StateDirectoryMode) != 0 && errno != EEXIST)
            return "cannot make the folder " + folder + ": " + std::strerror(errno);
    }
    return {};
}

namespace {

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

std::string tracePath;
bool traceOffForLoad = false;

// Runs from PlatformStop, possibly in a signal handler: the line is built in
// place and written with one system call.
void WriteStderrLine(std::initializer_list<const char*> parts)
{
    char line[LongestStderrLine];
    size_t used = 0;
    for (const char* part : parts) {
        const size_t length = std::min(std::strlen(part), sizeof line - 1 - used);
        std::memcpy(line + used, part, length);
        used += length;
    }
    line[used++] = '\n';
    const ssize_t ignored = write(STDERR_FILENO, line, used);
    (void)ignored;
}

// A trace that lost lines must not pass for a whole one.
void CloseTraceAndReport()
{
    CloseTrace();
    if (const int error = TraceWriteError())
        WriteStderrLine({ProgramName().c_str(), ": ROMUX_TRACE ", tracePath.c_str(), ": ", std::strerror(error),
                         "; the trace is incomplete"});
    if (traceOffForLoad)
        WriteStderrLine({ProgramName().c_str(), ": ROMUX_TRACE ", tracePath.c_str(),
                         " was loaded as an image; the trace was turned off before that load"});
    traceOffForLoad = false;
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
    tracePath = path;
    PushCleanupOnce(CloseTraceAndReport);
}

// The trace appends to its file while the program reads or keeps its data
// there: a load would read its own traffic without end, a board file would
// be ruined. Such a trace is never written.
bool TraceIsThisFile(const std::string& path)
{
    struct stat st {};
    return TraceOn() && stat(path.c_str(), &st) == 0 && TraceIsFile(st.st_dev, st.st_ino);
}

void RefuseTrace(const std::string& what)
{
    DropTrace();
    NoteStartupWarning();
    std::fprintf(stderr, "%s: ROMUX_TRACE %s is %s; no trace is written\n", ProgramName().c_str(),
                 tracePath.c_str(), what.c_str());
}

// The default board's folder is made on the way; without a home there is
// no default board at all.
bool PrepareDefaultBoard(int lpt, const PortForm& form)
{
    if (form.board.path.empty()) {
        Report(lpt, "default board file",
               "no home folder (HOME is not set and the password file has no entry for this user); "
               "set XDG_STATE_HOME or ROMUX_LPT" + std::to_string(lpt));
        return false;
    }
    const std::string error = MakeParentDirectories(form.board.path);
    if (error.empty()) return true;
    Report(lpt, DescribePortForm(form), error);
    return false;
}

bool ResolvePort(int lpt, PortForm& form)
{
    const std::string variable = "ROMUX_LPT" + std::to_string(lpt);
    const char* value = Environment(variable.c_str());
    if (!value) {
        form = DefaultPortForm(lpt, DeviceExists, DefaultBoardPath());
        return !form.defaultBoard || PrepareDefaultBoard(lpt, form);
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
    if (form.kind == PortKind::Sim && TraceIsThisFile(form.board.path))
        RefuseTrace("LPT" + std::to_string(lpt) + "'s board file");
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

void ReportPortFailure(const char* reason) { WriteStderrLine({ProgramName().c_str(), ": ", reason}); }

void ClosePorts() { DetachAllPorts(ReportPortFailure); }

void SetProgramName(const char* name)
{
    programName = name;
    for (char& c : programName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

void PlatformStart(const char* programName, PortUse portUse)
{
    SetProgramName(programName);
    ConnectConsole(PushCleanup, StartupWarnings);
    // A second start (tests do that) replaces the ports and the trace but
    // leaves the undo steps that others have pushed alone.
    ClosePorts();
    CloseTrace();
    InstallHandlers();
    defaultBoardInUse = false;
    if (portUse == PortUse::None) return;
    StartDelay();
    StartTrace();
    PushCleanupOnce(ClosePorts);
    for (int lpt = 1; lpt <= PortCount; ++lpt) StartPort(lpt);
}

const std::string& ProgramName() { return programName; }

void DeferStopSignals()
{
    stopSignal = 0;
    deferringStops = 1;
}

int StopSignal() { return stopSignal; }

void EndStopDeferral()
{
    deferringStops = 0;
    const int signal = stopSignal;
    if (signal == 0) return;
    CloseConsoleDevice();
    EndBySignal(signal);
}

bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument)
{
    // The new thread keeps the mask it starts with.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        thread = std::thread(body, argument);
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

int UsableCpus()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? count : 1;
}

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
    const std::string stateHome = StateHome();
    defaultBoardPath = stateHome.empty() ? stateHome : stateHome + "/" + BoardFileName;
    return defaultBoardPath.c_str();
}

bool TraceOffForFile(const std::string& path)
{
    if (!TraceIsThisFile(path)) return false;
    // In the menu program the line waits for the end, since the screen
    // covers standard error; what was traced before the load is kept.
    if (!ConsoleOwnsTerminal()) {
        RefuseTrace("the file to load");
        return true;
    }
    CloseTrace();
    traceOffForLoad = true;
    return true;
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
