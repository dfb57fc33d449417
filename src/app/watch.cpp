// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/watch.h"

#include "app/load_report.h"
#include "app/pair_report.h"

#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "screen/disk_error.h"

#include <ctime>

namespace {

constexpr int QuietMilliseconds = 200;
constexpr const char* Indent = "  ";
constexpr int ExitLoaded = 0;
constexpr int ExitNotLoaded = 1;

std::string TimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    return text;
}

// A load that the watch runs: the first with all its texts, then each
// reload as a delta load reported in lines that start with the time.
struct WatchedLoad {
    int (*first)(const void* context);
    int (*reload)(const void* context, const std::string& time);
    const void* context;
};

// Started first, so that Ctrl+C during the first load waits for its end and
// a change while it runs is not missed. While the file is missing (a build
// that removed its folder), its reload says so once; the watch goes on. A
// SIGTERM or SIGHUP that ended the watch then ends the program (see
// EndStopHold).
int Watch(const std::string& fileName, const WatchedLoad& load)
{
    std::string error;
    const bool watching = StartFileWatch(ResolveFileName(fileName), error);
    int status = load.first(load.context);
    if (!watching) {
        EndStopHold();
        WriteLogLine(Indent + ("Cannot watch " + fileName + ": " + error));
        return ExitNotLoaded;
    }
    WriteLogLine(Indent + ("Watching " + fileName + " for changes; Ctrl+C ends the watch"));
    FileEvent event;
    bool missingSaid = false;
    while ((event = WaitForFileChange(QuietMilliseconds)) == FileEvent::Changed) {
        const bool missing = !WatchedFileExists();
        if (missing && missingSaid) continue;
        missingSaid = missing;
        status = load.reload(load.context, TimeOfDay());
    }
    StopFileWatch();
    EndStopHold();
    WriteLine(Indent + std::string(event == FileEvent::Interrupted ? "Watch ended" : "Watch failed"));
    return event == FileEvent::Interrupted ? status : ExitNotLoaded;
}

// The board of a single load, and how each byte is written to it.
BoardTarget TargetOf(const Plan& plan) { return {BoardOfLpt(plan.lpt), plan.verify, StopBeforeByte}; }

int FirstLoad(const void* context)
{
    const auto& plan = *static_cast<const Plan*>(context);
    return ExitStatusOf(plan, LoadOnce(plan, TargetOf(plan), true));
}

// One reload, told in one line that names the time, the file, the bytes
// written and the outcome, and followed by the reports the plan asks for.
int Reload(const void* context, const std::string& time)
{
    Plan reload = *static_cast<const Plan*>(context);
    reload.delta = true;
    const LoadReport report = LoadOnce(reload, TargetOf(reload), false);
    // Where bytes landed, and why a load failed, come first, as in a single
    // load's texts.
    ReportLanding(reload, report);
    const bool hexFile = reload.image.type != Binary;
    WriteLogLine(time + " " + reload.image.fileName + ": " + DeltaCountWords(report.delta) +
                 OutcomeWords(report.outcome, hexFile));
    ShowTargetRunning(reload, BoardOfLpt(reload.lpt));
    ShowLoadReports(reload, report, false, false);
    return ExitStatusOf(reload, report);
}

int PairStatus(bool loaded) { return loaded ? ExitLoaded : ExitNotLoaded; }

int FirstPairLoad(const void* context) { return PairStatus(LoadPair(*static_cast<const Plan*>(context))); }

// A line per board, named by its port and lane: the watch's first line has
// named the file, and the lines stay within the 80 columns.
int ReloadPair(const void* context, const std::string& time)
{
    Plan reload = *static_cast<const Plan*>(context);
    reload.delta = true;
    return PairStatus(LoadPair(reload, time + " "));
}

}  // namespace

int RunLoad(const Plan& plan)
{
    if (plan.pair) {
        if (!plan.watch) return FirstPairLoad(&plan);
        // A pair that cannot be loaded at all has nothing to watch for.
        if (!BoardsReady(plan)) return ExitNotLoaded;
        return Watch(plan.image.fileName, {FirstPairLoad, ReloadPair, &plan});
    }
    if (!plan.watch) return FirstLoad(&plan);
    return Watch(plan.image.fileName, {FirstLoad, Reload, &plan});
}
