// Bytes of an image that lie past 1FFFFh, the top of the largest EPROM type
// (27010). They still go to the link, but no EPROM in the target's socket
// holds them, and a loader's "Complete" says nothing about that; a mistyped
// offset (two file names, the second read as one) is the usual cause.
#pragma once

// Puts a looking writer in front of the one in the slot: it counts those
// bytes and passes every call on.
void WatchImageOverrun();
// When bytes went past: one line on standard error with their count and the
// highest address. Then the writer that was in the slot goes back.
void ReportImageOverrun();
