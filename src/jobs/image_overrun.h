// Bytes of an image that lie past 1FFFFh, the top of the largest EPROM type
// (27010). They still go to the link, but no EPROM in the target's socket
// holds them, and a loader's "Complete" says nothing about that; a mistyped
// offset (two file names, the second read as one) is the usual cause.
#pragma once
#include "images/image_sink.h"

#include <cstdint>

// A sink in front of another that counts those bytes and passes every call on.
struct ImageOverrun {
    CoveringSink cover;
    unsigned long count = 0;
    uint32_t highest = 0;
};
ImageSink CountingOverrun(ImageOverrun& overrun, const ImageSink& covered);
// When bytes went past: one line on standard error with their count and the
// highest address.
void ReportImageOverrun(const ImageOverrun& overrun);
