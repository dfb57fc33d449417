// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/trace_policy.h"

#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/messages.h"
#include "platform/ports/trace.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string tracePath;
bool traceOffForLoad = false;

// Runs from PlatformStop, possibly in a signal handler. A trace that lost
// lines must not pass for a whole one.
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

}  // namespace

void StartTrace()
{
    const char* path = Environment("ROMUX_TRACE");
    if (!path) return;
    std::string error;
    if (!OpenTrace(path, error)) {
        NoteStartupWarning();
        SayError(std::string("ROMUX_TRACE ") + path + ": " + error + "; no trace is written");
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
    SayError("ROMUX_TRACE " + tracePath + " is " + what + "; no trace is written");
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
