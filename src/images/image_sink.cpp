// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/image_sink.h"

namespace {

const ImageSink& Covered(void* context) { return static_cast<CoveringSink*>(context)->covered; }

void PassBegin(void* context) { SinkBegin(Covered(context)); }
void PassFinish(void* context, Status status) { SinkFinish(Covered(context), status); }
bool PassStopWanted(void* context) { return SinkStopWanted(Covered(context)); }
void PassProgress(void* context, uint64_t read, uint64_t length) { SinkProgress(Covered(context), read, length); }

}  // namespace

RunTaken SinkWriteRun(const ImageSink& sink, const ImageRun& run)
{
    if (sink.writeRun) return sink.writeRun(sink.context, run);
    for (unsigned i = 0; i < run.count; ++i) {
        if (const Status status = SinkWrite(sink, RunByte(run, i)); status != Status::Ok) return {i, status};
    }
    return {run.count, Status::Ok};
}

ImageSink Covering(CoveringSink& cover, Status (*write)(void*, const ImageByte&),
                   RunTaken (*writeRun)(void*, const ImageRun&))
{
    ImageSink sink;
    sink.context = &cover;
    sink.write = write;
    sink.writeRun = writeRun;
    sink.begin = PassBegin;
    sink.finish = PassFinish;
    sink.stopWanted = PassStopWanted;
    sink.progress = PassProgress;
    return sink;
}
