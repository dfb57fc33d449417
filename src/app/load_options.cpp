#include "app/load_options.h"

#include "images/checksum.h"
#include "images/compare.h"
#include "images/image_map.h"
#include "images/image_overrun.h"
#include "platform/console/console.h"

namespace {

constexpr const char* Indent = "  ";
constexpr int ExitNotLoaded = 1;

}  // namespace

int LoadOnce(const LoadOptions& options, const LoadJob& job, DeltaLoad& delta, bool texts)
{
    if (options.delta) {
        PrepareDeltaLoad(job.fileName, job.offset, delta);
        if (texts && delta.trust != DeltaTrust::Trusted) WriteLine(Indent + DeltaTrustText(delta));
        StartDeltaWriter(delta);
    }
    // Each load, a watch's reloads too, tells its own bytes past 1FFFFh,
    // those a delta load passes over among them: no EPROM holds them either.
    WatchImageOverrun();
    if (options.map) StartImageMap();
    if (options.compare) StartCompare();
    if (options.checksum) StartChecksum();
    int status = job.load(job.fileName, job.offset);
    // Each puts back the writer it replaced, so the last started goes first.
    if (options.checksum && !ReportChecksum()) status = ExitNotLoaded;
    if (options.compare && !ReportCompare()) status = ExitNotLoaded;
    if (options.map) StopImageMap();
    ReportImageOverrun();
    if (options.delta) StopDeltaWriter();
    if (texts && options.delta) WriteLine(Indent + DeltaCountText(delta));
    if (texts && options.map) ShowImageMap();
    return status;
}
