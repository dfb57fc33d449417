// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/screen_text.h"

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/video.h"

#include <cstdint>

namespace {

// ANSI colour numbers of the PC colours 0-7 (blue and red change places).
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Rows count from 1 and the columns within them from 0; y must lie in 1 to ScreenRows, as nothing
// here checks it.
const uint16_t* Row(int y) { return ActiveVideoMemory() + (y - 1) * ScreenColumns; }

uint8_t Character(uint16_t cell) { return static_cast<uint8_t>(cell); }
uint8_t Attribute(uint16_t cell) { return static_cast<uint8_t>(cell >> 8); }

bool IsBlank(uint16_t cell) { return Character(cell) == ' ' || Character(cell) == 0; }
// A blank on a coloured background is still visible, so it does not count as empty.
bool LooksEmpty(uint16_t cell) { return IsBlank(cell) && (Attribute(cell) & 0x70) == 0; }

// Scans from the right and returns a count, not an index: 0 when the whole row is empty, so
// callers' loops do nothing.
int LastColumn(int y, bool (*empty)(uint16_t))
{
    int last = ScreenColumns;
    while (last > 0 && empty(Row(y)[last - 1])) --last;
    return last;
}

}  // namespace

// The leading 0 clears what an earlier cell set. Attribute 1Eh gives "0;93;44" with brightColours,
// else "0;1;33;44".
std::string SgrForAttribute(uint8_t attribute, bool brightColours)
{
    int foreground = attribute & 0x07;
    int background = (attribute >> 4) & 0x07;
    bool bright = attribute & IntensityBit;
    std::string sgr = "\033[0";
    if (bright && !brightColours) sgr += ";1";
    if (attribute & BlinkBit) sgr += ";5";
    sgr += ";" + std::to_string((bright && brightColours ? 90 : 30) + ansiColour[foreground]);
    sgr += ";" + std::to_string(40 + ansiColour[background]) + "m";
    return sgr;
}

std::string RowText(int y)
{
    std::string text;
    int last = LastColumn(y, IsBlank);
    for (int x = 0; x < last; ++x) AppendCp437(text, Character(Row(y)[x]));
    return text;
}

std::string RowTextWithColours(int y, bool brightColours)
{
    std::string text;
    int last = LastColumn(y, LooksEmpty);
    // No attribute equals -1, so the first cell writes its sequence; later ones do so only on a
    // change.
    int current = -1;
    for (int x = 0; x < last; ++x) {
        uint16_t cell = Row(y)[x];
        if (Attribute(cell) != current) {
            current = Attribute(cell);
            text += SgrForAttribute(static_cast<uint8_t>(current), brightColours);
        }
        AppendCp437(text, Character(cell));
    }
    // Keeps the last cell's colours from running into later output; an empty row set none.
    if (current >= 0) text += "\033[0m";
    return text;
}
