// Headless screen fixture and cell readers shared by the screen kit tests.
#pragma once
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

// Screen coordinates from 1, in the segment of the given mode.
inline uint16_t& CellAt(int x, int y, uint16_t segment = ColourSegment)
{
    return VideoMemory(segment)[(y - 1) * ScreenColumns + (x - 1)];
}

inline uint8_t CharAt(int x, int y) { return static_cast<uint8_t>(CellAt(x, y)); }
inline uint8_t AttrAt(int x, int y) { return static_cast<uint8_t>(CellAt(x, y) >> 8); }

// Characters of screen row y, columns x1 to x2.
inline std::string RowText(int y, int x1 = 1, int x2 = ScreenColumns)
{
    std::string text;
    for (int x = x1; x <= x2; ++x) text.push_back(static_cast<char>(CharAt(x, y)));
    return text;
}

inline std::vector<uint16_t> Snapshot(uint16_t segment = ColourSegment)
{
    const uint16_t* cells = VideoMemory(segment);
    return {cells, cells + ScreenCells};
}

// Every cell different, so that a misplaced copy shows.
inline void FillWithPattern(uint16_t segment = ColourSegment)
{
    uint16_t* cells = VideoMemory(segment);
    for (int i = 0; i < ScreenCells; ++i) cells[i] = static_cast<uint16_t>((i * 7 + 0x1234) & 0xFFFF);
}

class KitScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConsole();
        UseHeadlessConsole();
        SetHeadlessOutOfKeys(nullptr);
        HeadlessBellsTaken();
    }
    void TearDown() override { SetHeadlessOutOfKeys(nullptr); }
};

}  // namespace kit_test
