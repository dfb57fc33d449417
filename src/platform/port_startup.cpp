// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/port_startup.h"

#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/known_store.h"
#include "platform/messages.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/port_map.h"
#include "platform/ports/ports.h"
#include "platform/ports/trace.h"
#include "platform/signals.h"
#include "platform/trace_policy.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned long LongestDelayUnit = 1000000000UL;  // one second
constexpr const char* ProcParport = "/proc/sys/dev/parport";

bool defaultBoardInUse = false;
// Of LPT1..3: the reason start-up told on standard error why the port
// cannot be used; empty when it told none.
std::string troubleTold[PortCount];
// Of LPT1..3: a port whose open or claim failed, kept to be tried again
// (another program may let it go); its kind is None when there is none.
PortForm heldForm[PortCount];
uint16_t heldBase[PortCount];

void Report(int lpt, const std::string& what, const std::string& reason)
{
    NoteStartupWarning();
    troubleTold[lpt - 1] = reason;
    SayError("LPT" + std::to_string(lpt) + " " + what + ": " + reason);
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
            SayError(std::string("ROMUX_DELAY_NS=") + text + " is not a number of nanoseconds; using " +
                     std::to_string(DefaultDelayUnit));
        }
    }
    SetDelayUnit(unit);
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
    troubleTold[lpt - 1] = error;
    SayError("LPT" + std::to_string(lpt) + ": " + variable + "=" + value + ": " + error);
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

bool OpenAndAttach(int lpt, const PortForm& form, uint16_t base, std::string& error)
{
    void* context = nullptr;
    const PortBackend* backend = OpenPortForm(form, context, error);
    if (!context) return false;
    AttachPort(lpt, base, backend, context);
    NameAttachedPort(lpt, PortIdentity(form).c_str());
    // The line stays where the port holds it: a running target runs on,
    // and one that a failed load left held does not start on a partial
    // image because another run of the program began.
    WireResetLine(lpt, form.reset);
    SenseTarget(base);
    SetAttachedBoardSetup(lpt, form.setup);
    if (lpt == 1) defaultBoardInUse = form.defaultBoard;
    return true;
}

// The LPT before lpt that drives the same board (one board file or device
// under two names), 0 for none: its second opening would find it held, as
// if by another program.
int SameBoardAs(int lpt, const std::string& identity)
{
    const std::string key = KnownRecordKey(identity.c_str());
    for (int other = 1; other < lpt; ++other)
        if (AttachedBase(other) != 0 && KnownRecordKey(AttachedPortForm(other)) == key) return other;
    return 0;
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
    if (const int other = SameBoardAs(lpt, PortIdentity(form))) {
        Report(lpt, DescribePortForm(form), "the same board as LPT" + std::to_string(other) + "'s; port not used");
        return;
    }
    std::string error;
    if (!OpenAndAttach(lpt, form, base, error)) {
        Report(lpt, DescribePortForm(form), error);
        heldForm[lpt - 1] = form;
        heldBase[lpt - 1] = base;
    }
}

// Runs from PlatformStop, possibly in a signal handler.
void ReportPortFailure(const char* reason) { WriteStderrLine({ProgramName().c_str(), ": ", reason}); }

void ClosePorts() { DetachAllPorts(ReportPortFailure); }

}  // namespace

void PlatformStart(const char* programName, PortUse portUse)
{
    SetProgramName(programName);
    ConnectConsole(PushCleanup, StartupWarnings);
    // A second start (tests do that) replaces the ports and the trace but
    // leaves the undo steps that others have pushed alone.
    ClosePorts();
    CloseTrace();
    InstallSignalHandlers();
    defaultBoardInUse = false;
    ForgetPortTrouble();
    if (portUse == PortUse::None) return;
    StartDelay();
    StartTrace();
    PushCleanupOnce(ClosePorts);
    for (int lpt = 1; lpt <= PortCount; ++lpt) StartPort(lpt);
}

uint16_t BiosPrinterBase(int lpt) { return AttachedBase(lpt); }

const char* PortFormOf(int lpt) { return AttachedPortForm(lpt); }

const char* PortTroubleReason(int lpt)
{
    if (lpt < 1 || lpt > PortCount || troubleTold[lpt - 1].empty()) return nullptr;
    return troubleTold[lpt - 1].c_str();
}

bool PortTroubleTold(int lpt) { return PortTroubleReason(lpt) != nullptr; }

void ForgetPortTrouble()
{
    for (std::string& reason : troubleTold) reason.clear();
    for (PortForm& form : heldForm) form = PortForm{};
}

bool RetryHeldPort(int lpt)
{
    if (lpt < 1 || lpt > PortCount || heldForm[lpt - 1].kind == PortKind::None) return false;
    // Another port may have taken its addresses since.
    if (PortAt(heldBase[lpt - 1]) != 0) return false;
    std::string error;
    if (!OpenAndAttach(lpt, heldForm[lpt - 1], heldBase[lpt - 1], error)) {
        troubleTold[lpt - 1] = error;  // the reason may have changed; it is shown where asked
        return false;
    }
    heldForm[lpt - 1] = PortForm{};
    troubleTold[lpt - 1].clear();
    return true;
}

bool UsingDefaultBoard() { return defaultBoardInUse && AttachedBase(1) != 0; }
