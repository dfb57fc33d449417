/*
 * Counts the bytes past MemoryTop on their way to the covered sink, and keeps the highest address
 * for a later report. CountingOverrun clears the record, so the report must come before the next
 * setup.
 */
#include "jobs/image_overrun.h"

#include "platform/messages.h"
#include "state/settings.h"

#include <cstdio>

namespace {

Status WriteWatched(void* context, const ImageByte& byte)
{
    auto& overrun = *static_cast<ImageOverrun*>(context);
    // Judged by imageAddress, and before the write, so a byte the covered sink fails on counts
    // too.
    if (byte.imageAddress > static_cast<uint32_t>(MemoryTop)) {
        ++overrun.count;
        if (byte.imageAddress > overrun.highest) overrun.highest = byte.imageAddress;
    }
    return SinkWrite(overrun.cover.covered, byte);
}

}  // namespace

ImageSink CountingOverrun(ImageOverrun& overrun, const ImageSink& covered)
{
    overrun = ImageOverrun{};
    overrun.cover.covered = covered;
    return Covering(overrun.cover, WriteWatched);
}

void ReportImageOverrun(const ImageOverrun& overrun)
{
    if (overrun.count == 0) return;
    // Pending standard output goes out first, so the message follows it on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %lu byte%s went past 1FFFFh, above the largest EPROM (the highest at %Xh)\n",
                 ProgramName().c_str(), overrun.count, overrun.count == 1 ? "" : "s",
                 static_cast<unsigned>(overrun.highest));
}
