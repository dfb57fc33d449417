// Where the loaders put an image. Every byte of every load goes through the
// current image writer; by default that is the link, which writes the byte
// to the board and, with verify on, reads it back. Tools that do something
// else with an image (compare it, split it over two boards, map it) and the
// benches and fuzzers put their own writer in the slot.
#pragma once
#include <cstdint>

struct ImageByte {
    int32_t address;        // emulator address as it goes to the link
    uint32_t imageAddress;  // the byte's place in the image (record address
                            // plus offset, or start plus count for a binary
                            // file), before any 128 KB wrap
    uint8_t value;
};

// A record's bytes in one piece: both addresses rise by one from byte to
// byte (in 32-bit arithmetic, as ImageByte's would), with no wrap between.
struct ImageRun {
    int32_t address;        // of values[0]
    uint32_t imageAddress;  // of values[0]
    const uint8_t* values;
    unsigned count;
};

// Byte i of a run, as write sees it.
inline ImageByte RunByte(const ImageRun& run, unsigned i)
{
    return {static_cast<int32_t>(static_cast<uint32_t>(run.address) + i), run.imageAddress + i, run.values[i]};
}

struct ImageWriter {
    // Once the file is open, before its first byte; may be null.
    void (*begin)(void* context);
    // Takes one byte; false stops the load as a verify difference.
    bool (*write)(void* context, const ImageByte& byte);
    // When the load ends; complete is false after a verify difference, a
    // refused line or a read error. May be null.
    void (*finish)(void* context, bool complete);
    void* context;
    // Takes a run of at least one byte in order and gives how many it took;
    // fewer than count stops the load at the first one not taken, as a false
    // from write does. Null for a writer that takes a byte at a time: the
    // run goes to write byte by byte. A writer that has it keeps write too,
    // for those in front of it that pass bytes on one by one.
    unsigned (*writeRun)(void* context, const ImageRun& run) = nullptr;
};

// For a writer that covers another (a map, a count): the calls it passes on.
inline void BeginCovered(const ImageWriter& covered)
{
    if (covered.begin) covered.begin(covered.context);
}
inline void FinishCovered(const ImageWriter& covered, bool complete)
{
    if (covered.finish) covered.finish(covered.context, complete);
}

// The writer stays in the slot until the next call.
void UseImageWriter(const ImageWriter& writer);
void UseLinkWriter();
// The writer in the slot. A writer that only looks at the bytes on their way
// (a map, a count) keeps the one it replaces and passes every call on to it.
const ImageWriter& CurrentImageWriter();

// Results of a load that ended before its end for a reason of neither the
// file nor the board's contents, beside the I/O codes and VerifyDifference.
constexpr uint8_t LoadStopped = 254;  // Esc in the menu program, SIGINT/SIGTERM on the command line
constexpr uint8_t PortStopped = 253;  // the selected printer port stopped answering

// The two checks around a byte that costs port traffic, for the link's
// writer and any writer that reads the board in its place (a compare):
// before it, whether the user wants the load to end; after it, whether the
// selected port still answers. A false refuses the byte like a verify
// difference, and ImageStopResult tells the two apart.
bool ByteMayGo();
bool PortStillAnswers();

// What the loaders call.
void BeginImage();
bool WriteImageByte(const ImageByte& byte);
// A run through WriteImageByte's checks, byte by byte, or whole to a writer
// that takes runs; how many bytes were taken (all of them, or the load stops
// at the one after the last taken).
unsigned WriteImageRun(const ImageRun& run);
void FinishImage(bool complete);
// Why the load since BeginImage ends early: 0, LoadStopped or PortStopped.
// A stop signal counts even when no byte came after it (a stream that was
// waited for).
uint8_t ImageStopResult();
