// Compare (-c): the loaders run as for a load, but each byte is read from the
// board at the address it would go to and compared with the image; nothing
// is written.
#pragma once
#include <cstdint>
#include <string>

constexpr int ShownDifferences = 16;

struct CompareDifference {
    int32_t address;
    uint8_t board;
    uint8_t image;
};

// What a compare found on one board.
struct CompareTally {
    long compared = 0;
    long differing = 0;
    CompareDifference first[ShownDifferences] = {};
};

// Reads address on the board at port and counts it against value.
void CompareBoardByte(uint16_t port, int32_t address, uint8_t value, CompareTally& tally);
// The count and the first differences; the first line starts with lead
// (empty for a single board). A compare that was stopped before the image's
// end says so instead of telling whether the board holds it. True when it
// went to the end and none differ.
bool ReportCompareTally(const CompareTally& tally, const std::string& lead, bool stopped);

// Puts the comparing writer in the slot, in place of the one there.
void StartCompare();
// Prints the count and the first differences (address, board, image) and
// puts back the writer StartCompare replaced. True when none differ.
bool ReportCompare();
