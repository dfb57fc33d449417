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

// One reload: its texts are taken off the screen and put together in the
// line, which names the time, the file, the bytes written and the outcome.
int Reload(const LoadOptions& options, const LoadJob& job)
{
    LoadOptions reload = options;
    reload.delta = true;
    DeltaLoad delta;
    MutedConsole muted;
    MuteConsole(muted);
    const int status = LoadOnce(reload, job, delta, false);
    const std::vector<std::string> rows = UnmuteConsole(muted);
    std::string line = TimeOfDay() + " " + job.fileName + ": ";
    // A file that could not be read at all gave no bytes to count.
    if (delta.total > 0) {
        line += DeltaCountText(delta);
        if (delta.trust != DeltaTrust::Trusted) line += " (" + DeltaTrustWords(delta) + ")";
        line += ": ";
    }
    WriteLine(line + Outcome(rows));
    if (options.map) ShowImageMap();
    return status;
}

}  // namespace

int LoadAndWatch(const LoadOptions& options, const LoadJob& job)
{
    // Started first, so that Ctrl+C during the first load waits for its end
    // and a change while it runs is not missed.
    std::string error;
    const bool watching = StartFileWatch(ResolveFileName(job.fileName), error);
    DeltaLoad delta;
    int status = LoadOnce(options, job, delta, true);
    if (!watching) {
        WriteLine(Indent + ("Cannot watch " + job.fileName + ": " + error));
        return ExitNotLoaded;
    }
    WriteLine(Indent + ("Watching " + job.fileName + " for changes; Ctrl+C ends the watch"));
    FileEvent event;
    while ((event = WaitForFileChange(QuietMilliseconds)) == FileEvent::Changed) status = Reload(options, job);
    StopFileWatch();
    WriteLine(Indent + std::string(event == FileEvent::Interrupted ? "Watch ended" : "Watch failed"));
    return event == FileEvent::Interrupted ? status : ExitNotLoaded;
}

int RunLoad(const LoadOptions& options, const LoadJob& job)
{
    DeltaLoad delta;
    if (!options.watch) return LoadOnce(options, job, delta, true);
    return LoadAndWatch(options, job);
}
