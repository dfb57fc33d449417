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

struct ImageWriter {
    // Once the file is open, before its first byte; may be null.
    void (*begin)(void* context);
    // Takes one byte; false stops the load as a verify difference.
    bool (*write)(void* context, const ImageByte& byte);
    // When the load ends; complete is false after a verify difference, a
    // refused line or a read error. May be null.
    void (*finish)(void* context, bool complete);
    void* context;
};

// LinkWriteByte, then LinkReadByte and a compare when settings.verify is on.
extern const ImageWriter LinkImageWriter;

// The writer stays in the slot until the next call.
void UseImageWriter(const ImageWriter& writer);
void UseLinkWriter();
// The writer in the slot. A writer that only looks at the bytes on their way
// (a map, a count) keeps the one it replaces and passes every call on to it.
const ImageWriter& CurrentImageWriter();

// What the loaders call.
void BeginImage();
bool WriteImageByte(const ImageByte& byte);
void FinishImage(bool complete);
