#include "app/watch.h"

#include "platform/console/console.h"
#include "platform/file_watch.h"
#include "platform/files.h"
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
// a change while it runs is not missed.
int Watch(const std::string& fileName, const WatchedLoad& load)
{
    std::string error;
    const bool watching = StartFileWatch(ResolveFileName(fileName), error);
    int status = load.first(load.context);
    if (!watching) {
        WriteLine(Indent + ("Cannot watch " + fileName + ": " + error));
        return ExitNotLoaded;
    }
    WriteLine(Indent + ("Watching " + fileName + " for changes; Ctrl+C ends the watch"));
    FileEvent event;
    while ((event = WaitForFileChange(QuietMilliseconds)) == FileEvent::Changed)
        status = load.reload(load.context, TimeOfDay());
    StopFileWatch();
    WriteLine(Indent + std::string(event == FileEvent::Interrupted ? "Watch ended" : "Watch failed"));
    return event == FileEvent::Interrupted ? status : ExitNotLoaded;
}

struct SingleLoad {
    const LoadOptions& options;
    const LoadJob& job;
};

int FirstLoad(const void* context)
{
    const auto& load = *static_cast<const SingleLoad*>(context);
    return LoadOnce(load.options, load.job, true).exitStatus;
}

// One reload, told in one line that names the time, the file, the bytes
// written and the outcome, and followed by the reports the options ask for.
int Reload(const void* context, const std::string& time)
{
    const auto& load = *static_cast<const SingleLoad*>(context);
    LoadOptions reload = load.options;
    reload.delta = true;
    LoadReport report = LoadOnce(reload, load.job, false);
    // Where bytes landed, and why a load failed, come first, as in a single
    // load's texts.
    ReportLanding(load.job, report);
    const bool hexFile = load.job.image.type != Binary;
    WriteLine(time + " " + load.job.image.fileName + ": " + DeltaCountWords(report.delta) +
              OutcomeWords(report.outcome, hexFile));
    ShowLoadReports(reload, load.job, report, false, false);
    return report.exitStatus;
}

int PairStatus(bool loaded) { return loaded ? ExitLoaded : ExitNotLoaded; }

int FirstPairLoad(const void* context)
{
    const auto& job = *static_cast<const PairJob*>(context);
    return PairStatus(LoadPair(job.image, job.lpt, job.options));
}

// A line per board, named by its port and lane: the watch's first line has
// named the file, and the lines stay within the 80 columns.
int ReloadPair(const void* context, const std::string& time)
{
    const auto& job = *static_cast<const PairJob*>(context);
    PairOptions reload = job.options;
    reload.delta = true;
    reload.reloadLead = time + " ";
    return PairStatus(LoadPair(job.image, job.lpt, reload));
}

}  // namespace

int LoadAndWatch(const LoadOptions& options, const LoadJob& job)
{
    const SingleLoad load{options, job};
    return Watch(job.image.fileName, {FirstLoad, Reload, &load});
}

int RunLoad(const LoadOptions& options, const LoadJob& job)
{
    if (!options.watch) return LoadOnce(options, job, true).exitStatus;
    return LoadAndWatch(options, job);
}

int RunPairLoad(const PairJob& job, bool watch)
{
    if (!watch) return FirstPairLoad(&job);
    // A pair that cannot be loaded at all has nothing to watch for.
    if (!PairPortsReady(job.lpt)) return ExitNotLoaded;
    return Watch(job.image.fileName, {FirstPairLoad, ReloadPair, &job});
}
