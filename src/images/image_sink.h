// SPDX-License-Identifier: GPL-2.0-or-later
// Where a file format hands the bytes of an image: a sink. A board job (write
// with verify, compare, a delta, a map, a count) is a sink, or covers one and
// passes every call on; the caller chains them. The formats know none of
// them and print nothing.
#pragma once
#include "images/outcome.h"

#include <cstdint>

struct ImageByte {
    int32_t address;        // the board address it goes to
    uint32_t imageAddress;  // the byte's place in the image (record address
                            // plus offset, or start plus count for a binary
                            // file), before any 128 KB wrap
    uint8_t value;
    uint32_t source = 0;    // where in the file it came from: the line of a
                            // text file (from 1), the position of a binary one
};

// A record's bytes in one piece: both addresses rise by one from byte to
// byte (in 32-bit arithmetic, as ImageByte's would), with no wrap between.
struct ImageRun {
    int32_t address;        // of values[0]
    uint32_t imageAddress;  // of values[0]
    const uint8_t* values;
    unsigned count;
    uint32_t line = 0;      // the record's line, from 1, or with positions
                            // the file position of values[0]
    bool positions = false; // byte i came from file position line + i
};

// Byte i of a run, as write sees it.
inline ImageByte RunByte(const ImageRun& run, unsigned i)
{
    return {static_cast<int32_t>(static_cast<uint32_t>(run.address) + i), run.imageAddress + i, run.values[i],
            run.positions ? run.line + i : run.line};
}

// How much of a run a sink took, and why it took no more.
struct RunTaken {
    unsigned count;
    Status status;  // Ok when it took the whole run
};

struct ImageSink {
    void* context = nullptr;
    // Takes one byte: Ok, or the reason the load ends at it (a verify
    // difference, a stop, a port that stopped answering).
    Status (*write)(void* context, const ImageByte& byte) = nullptr;
    // Once the file is open, before its first byte. May be null.
    void (*begin)(void* context) = nullptr;
    // When the load ends, with its status. May be null.
    void (*finish)(void* context, Status status) = nullptr;
    // A run of at least one byte, in order; fewer than count taken ends the
    // load at the first one not taken. Null: the run goes to write byte by
    // byte. A sink that has it keeps write too.
    RunTaken (*writeRun)(void* context, const ImageRun& run) = nullptr;
    // Asked between two lines of a text file and after the file's end:
    // whether a stop came that no byte has seen (one that came while a read
    // waited). May be null.
    bool (*stopWanted)(void* context) = nullptr;
    // The file has given read bytes of length (0: a stream, whose end is not
    // known). May be null.
    void (*progress)(void* context, uint64_t read, uint64_t length) = nullptr;
};

// What the formats call, and what a covering sink passes on.
inline void SinkBegin(const ImageSink& sink)
{
    if (sink.begin) sink.begin(sink.context);
}
inline Status SinkWrite(const ImageSink& sink, const ImageByte& byte) { return sink.write(sink.context, byte); }
RunTaken SinkWriteRun(const ImageSink& sink, const ImageRun& run);
inline void SinkFinish(const ImageSink& sink, Status status)
{
    if (sink.finish) sink.finish(sink.context, status);
}
inline bool SinkStopWanted(const ImageSink& sink) { return sink.stopWanted && sink.stopWanted(sink.context); }
inline void SinkProgress(const ImageSink& sink, uint64_t read, uint64_t length)
{
    if (sink.progress) sink.progress(sink.context, read, length);
}

// A covering sink: the calls it does not take itself go on to the covered
// one (context must then point at a struct whose first member is the
// covered sink).
struct CoveringSink {
    ImageSink covered;
};
ImageSink Covering(CoveringSink& cover, Status (*write)(void*, const ImageByte&),
                   RunTaken (*writeRun)(void*, const ImageRun&) = nullptr);
