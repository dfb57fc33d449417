#include "app/load_options.h"

#include "app/watch.h"
#include "images/image_map.h"
#include "platform/console/console.h"

namespace {

constexpr const char* Indent = "  ";

}  // namespace

int LoadOnce(const LoadOptions& options, const LoadJob& job, DeltaLoad& delta, bool texts)
{
    if (options.delta) {
        PrepareDeltaLoad(job.fileName, job.offset, delta);
        if (texts && delta.trust != DeltaTrust::Trusted) WriteLine(Indent + DeltaTrustText(delta));
        StartDeltaWriter(delta);
    }
    if (options.map) StartImageMap();
    const int status = job.load(job.fileName, job.offset);
    if (options.map) StopImageMap();
    if (options.delta) StopDeltaWriter();
    if (!texts) return status;
    if (options.delta) WriteLine(Indent + DeltaCountText(delta));
    if (options.map) ShowImageMap();
    return status;
}

int RunLoad(const LoadOptions& options, const LoadJob& job)
{
    DeltaLoad delta;
    if (!options.watch) return LoadOnce(options, job, delta, true);
    return LoadAndWatch(options, job);
}
