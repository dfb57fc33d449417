#include "images/image_overrun.h"

#include "images/image_writer.h"
#include "platform/messages.h"
#include "state/settings.h"

#include <cstdio>

namespace {

struct Overrun {
    ImageWriter passOn{};  // the writer the bytes go to
    unsigned long count = 0;
    uint32_t highest = 0;
};

Overrun overrun;

void BeginWatched(void*)
{
    overrun.count = 0;
    overrun.highest = 0;
    BeginCovered(overrun.passOn);
}

bool WriteWatched(void*, const ImageByte& byte)
{
    if (byte.imageAddress > static_cast<uint32_t>(MemoryTop)) {
        ++overrun.count;
        if (byte.imageAddress > overrun.highest) overrun.highest = byte.imageAddress;
    }
    return overrun.passOn.write(overrun.passOn.context, byte);
}

void FinishWatched(void*, bool complete)
{
    FinishCovered(overrun.passOn, complete);
}

constexpr ImageWriter WatchingWriter{BeginWatched, WriteWatched, FinishWatched, nullptr};

}  // namespace

void WatchImageOverrun()
{
    overrun = Overrun{CurrentImageWriter()};
    UseImageWriter(WatchingWriter);
}

void ReportImageOverrun()
{
    UseImageWriter(overrun.passOn);
    if (overrun.count == 0) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %lu byte%s went past 1FFFFh, above the largest EPROM (the highest at %Xh)\n",
                 ProgramName().c_str(), overrun.count, overrun.count == 1 ? "" : "s",
                 static_cast<unsigned>(overrun.highest));
}
