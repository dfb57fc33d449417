#include "app/watch.h"

#include "images/image_map.h"
#include "images/progress.h"
#include "platform/console/console.h"
#include "platform/console/console_mute.h"
#include "platform/file_watch.h"
#include "platform/files.h"

#include <ctime>
#include <vector>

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

// What the load's own texts said, on one line: its outcome ("complete",
// "Invalid file type", " File Not Found"), without the progress text.
std::string Outcome(const std::vector<std::string>& rows)
{
    std::string outcome;
    for (std::string row : rows) {
        if (row.starts_with(LoadingText)) row.erase(0, LoadingText.size());
        const size_t first = row.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        if (!outcome.empty()) outcome += "; ";
        outcome += row.substr(first);
    }
    return outcome;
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
    DeltaLoad delta;
    return LoadOnce(load.options, load.job, delta, true);
}

// One reload: its texts are taken off the screen and put together in the
// line, which names the time, the file, the bytes written and the outcome.
int Reload(const void* context, const std::string& time)
{
    const auto& load = *static_cast<const SingleLoad*>(context);
    LoadOptions reload = load.options;
    reload.delta = true;
    DeltaLoad delta;
    MutedConsole muted;
    MuteConsole(muted);
    const int status = LoadOnce(reload, load.job, delta, false);
    const std::vector<std::string> rows = UnmuteConsole(muted);
    std::string line = time + " " + load.job.fileName + ": ";
    // A file that could not be read at all gave no bytes to count.
    if (delta.total > 0) {
        line += DeltaCountText(delta);
        if (delta.trust != DeltaTrust::Trusted) line += " (" + DeltaTrustWords(delta) + ")";
        line += ": ";
    }
    WriteLine(line + Outcome(rows));
    if (load.options.map) ShowImageMap();
    return status;
}

int PairStatus(bool loaded) { return loaded ? ExitLoaded : ExitNotLoaded; }

int FirstPairLoad(const void* context)
{
    const auto& job = *static_cast<const PairJob*>(context);
    return PairStatus(LoadPair(job.fileName, job.offset, job.lpt, job.options));
}

// A line per board, named by its port and lane: the watch's first line has
// named the file, and the lines stay within the 80 columns.
int ReloadPair(const void* context, const std::string& time)
{
    const auto& job = *static_cast<const PairJob*>(context);
    PairOptions reload = job.options;
    reload.delta = true;
    reload.reloadLead = time + " ";
    return PairStatus(LoadPair(job.fileName, job.offset, job.lpt, reload));
}

}  // namespace

int LoadAndWatch(const LoadOptions& options, const LoadJob& job)
{
    const SingleLoad load{options, job};
    return Watch(job.fileName, {FirstLoad, Reload, &load});
}

int RunLoad(const LoadOptions& options, const LoadJob& job)
{
    DeltaLoad delta;
    if (!options.watch) return LoadOnce(options, job, delta, true);
    return LoadAndWatch(options, job);
}

int RunPairLoad(const PairJob& job, bool watch)
{
    if (!watch) return FirstPairLoad(&job);
    // A pair that cannot be loaded at all has nothing to watch for.
    if (!PairPortsReady(job.lpt)) return ExitNotLoaded;
    return Watch(job.fileName, {FirstPairLoad, ReloadPair, &job});
}
