// The file behind the known-contents record of one port form: what the
// program last wrote to or read from each of the board's 256 KB, and which of
// those bytes it knows at all. The file is mapped shared, so everything put
// in it is on disk even when the program is killed.
#pragma once
#include <cstddef>
#include <cstdint>

// The board's 18 address lines.
constexpr size_t KnownBoardSize = 0x40000;

struct KnownStore {
    uint8_t* values = nullptr;     // KnownBoardSize bytes
    uint8_t* knownBits = nullptr;  // one bit a byte, least significant first
    void* mapping = nullptr;
};

// Maps the record of the port form named form (beside the default board
// file), making it when there is none; making one also removes the records
// beside it that have not been used for a long time. A file that names
// another form, or is damaged, starts over with nothing known. False when
// no record can be kept (the folder or the file cannot be made).
bool OpenKnownStore(const char* form, KnownStore& store);
// Safe on a store that is not open; may run in a signal handler.
void CloseKnownStore(KnownStore& store);
