/*
 * Compares an image with a board's memory by standing in for the image writer. StartCompare saves
 * the current writer and installs CompareByte, which tallies each byte passed to it in the
 * file-wide run; ReportCompare puts the saved writer back and prints that tally. The two calls
 * must pair up, since a second start would overwrite the saved writer.
 */
#include "images/compare.h"

#include "images/image_writer.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "state/settings.h"

#include <cstdio>
#include <string>

namespace {

struct CompareRun {
    ImageWriter replaced;
    CompareTally tally;
};

CompareRun run;

// A difference is counted, not a reason to stop; a stop or a port that no
// longer answers is.
bool CompareByte(void*, const ImageByte& byte)
{
    // A refusal here leaves the byte out of the tally.
    if (!ByteMayGo()) return false;
    CompareBoardByte(settings.dataPort, byte.address, byte.value, run.tally);
    return PortStillAnswers();
}

void WriteDifferences(const CompareTally& tally)
{
    WriteLine("   Address  Board  Image");
    // differing can exceed the array's size, so both bounds are needed.
    for (long i = 0; i < tally.differing && i < ShownDifferences; ++i) {
        const CompareDifference& difference = tally.first[i];
        char text[32];
        std::snprintf(text, sizeof text, "   %05Xh    %02Xh    %02Xh", static_cast<unsigned>(difference.address),
                      difference.board, difference.image);
        WriteLine(text);
    }
    if (tally.differing > ShownDifferences) WriteLine("   (the first " + std::to_string(ShownDifferences) + " shown)");
}

}  // namespace

void CompareBoardByte(uint16_t port, int32_t address, uint8_t value, CompareTally& tally)
{
    ++tally.compared;
    const uint8_t onBoard = LinkReadByte(port, address);
    if (onBoard == value) return;
    // The count before its increment is the free slot: the 17th difference finds 16 here and is
    // counted but not stored.
    if (tally.differing < ShownDifferences) tally.first[tally.differing] = {address & LinkAddressMask, onBoard, value};
    ++tally.differing;
}

bool ReportCompareTally(const CompareTally& tally, const std::string& lead, bool stopped)
{
    const std::string bytes = std::to_string(tally.compared) + (tally.compared == 1 ? " byte" : " bytes");
    // Even with no differences this gives false, as the rest of the image was not compared.
    if (stopped) {
        WriteLine(lead + " Compare: stopped after " + bytes + ", " + std::to_string(tally.differing) + " differ");
        if (tally.differing > 0) WriteDifferences(tally);
        return false;
    }
    if (tally.differing == 0) {
        WriteLine(lead + " Compare: the board holds the image (" + bytes + ")");
        return true;
    }
    WriteLine(lead + " Compare: " + std::to_string(tally.differing) + " of " + bytes + " differ");
    WriteDifferences(tally);
    return false;
}

void StartCompare()
{
    // The fresh tally keeps an earlier compare's counts out of this one.
    run = CompareRun{CurrentImageWriter(), {}};
    UseImageWriter({nullptr, CompareByte, nullptr, nullptr});
}

bool ReportCompare()
{
    UseImageWriter(run.replaced);
    return ReportCompareTally(run.tally, "", ImageStopResult() != 0);
}
