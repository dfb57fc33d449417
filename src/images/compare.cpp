#include "images/compare.h"

#include "images/image_writer.h"
#include "link/link.h"
#include "platform/console/console.h"

#include <cstdio>
#include <string>

namespace {

constexpr int ShownDifferences = 16;

struct Difference {
    int32_t address;
    uint8_t board;
    uint8_t image;
};

struct CompareRun {
    ImageWriter replaced;
    long compared;
    long differing;
    Difference first[ShownDifferences];
};

CompareRun run;

bool CompareByte(void*, const ImageByte& byte)
{
    ++run.compared;
    const uint8_t onBoard = LinkReadByte(byte.address);
    if (onBoard == byte.value) return true;
    if (run.differing < ShownDifferences) run.first[run.differing] = {byte.address & LinkAddressMask, onBoard, byte.value};
    ++run.differing;
    return true;  // a difference is counted, not a reason to stop
}

void WriteDifferences()
{
    WriteLine("   Address  Board  Image");
    for (long i = 0; i < run.differing && i < ShownDifferences; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "   %05Xh    %02Xh    %02Xh", static_cast<unsigned>(run.first[i].address),
                      run.first[i].board, run.first[i].image);
        WriteLine(text);
    }
    if (run.differing > ShownDifferences) WriteLine("   (the first " + std::to_string(ShownDifferences) + " shown)");
}

}  // namespace

void StartCompare()
{
    run = CompareRun{CurrentImageWriter(), 0, 0, {}};
    UseImageWriter({nullptr, CompareByte, nullptr, nullptr});
}

bool ReportCompare()
{
    UseImageWriter(run.replaced);
    const std::string bytes = std::to_string(run.compared) + (run.compared == 1 ? " byte" : " bytes");
    if (run.differing == 0) {
        WriteLine(" Compare: the board holds the image (" + bytes + ")");
        return true;
    }
    WriteLine(" Compare: " + std::to_string(run.differing) + " of " + bytes + " differ");
    WriteDifferences();
    return false;
}
