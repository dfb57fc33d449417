#include "images/image_writer.h"

#include "images/stop_check.h"
#include "link/link.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"
#include "state/settings.h"

namespace {

uint8_t stopResult = 0;

// A byte sent after the port stopped answering never arrived, whatever a
// read-back says. The stop is asked for here, before each byte that costs
// port traffic, rather than for every byte that a writer in front of the
// link sees: a collecting or counting writer need not pay for it.
bool WriteToLink(void*, const ImageByte& byte)
{
    if (!ByteMayGo()) return false;
    LinkWriteByte(byte.address, byte.value);
    const bool same = settings.verify == 0 || LinkReadByte(byte.address) == byte.value;
    return PortStillAnswers() && same;
}

constexpr ImageWriter LinkWriter{nullptr, WriteToLink, nullptr, nullptr};

ImageWriter imageWriter = LinkWriter;

}  // namespace

bool ByteMayGo()
{
    if (!StopRequested()) return true;
    stopResult = LoadStopped;
    return false;
}

bool PortStillAnswers()
{
    if (!PortFailed(settings.dataPort)) return true;
    stopResult = PortStopped;
    return false;
}

void UseImageWriter(const ImageWriter& writer) { imageWriter = writer; }

void UseLinkWriter() { imageWriter = LinkWriter; }

const ImageWriter& CurrentImageWriter() { return imageWriter; }

void BeginImage()
{
    stopResult = 0;
    if (imageWriter.begin) imageWriter.begin(imageWriter.context);
}

bool WriteImageByte(const ImageByte& byte)
{
    if (stopResult != 0) return false;
    return imageWriter.write(imageWriter.context, byte);
}

unsigned WriteImageRun(const ImageRun& run)
{
    if (stopResult != 0 || run.count == 0) return 0;
    if (imageWriter.writeRun) return imageWriter.writeRun(imageWriter.context, run);
    for (unsigned i = 0; i < run.count; ++i) {
        if (!WriteImageByte(RunByte(run, i))) return i;
    }
    return run.count;
}

uint8_t ImageStopResult()
{
    if (stopResult == 0 && StopSignal() != 0) return LoadStopped;
    return stopResult;
}

void FinishImage(bool complete)
{
    if (imageWriter.finish) imageWriter.finish(imageWriter.context, complete);
}
