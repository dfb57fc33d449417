// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/help.h"

#include "state/product.h"
#include "platform/console/console.h"
#include "platform/console/video.h"
#include "screen/boxes.h"
#include "screen/keys.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr uint8_t Marker = 0xDF;  // upper half block: the bit's row shows which way it points

struct TypeDiagram {
    uint16_t pattern;
    const char* label;
    int x, y;
};

constexpr std::array<TypeDiagram, 5> typeDiagrams{{
    {0x04D5, "2764   8x8 Kb", 5, 2},
    {0x02D5, "27128  16x8 Kb", 5, 8},
    {0x02B5, "27256  32x8 Kb", 5, 14},
    {0x02AD, "27512  64x8 Kb", 45, 2},
    {0x02AB, "27010  128x8 Kb", 45, 8},
}};

constexpr std::string_view usageTitle = "Usage : ROMUX <filename> <option>";
constexpr std::string_view exampleHeading = "  Example";
constexpr std::string_view optionHeading = "  Option :";

constexpr std::array<std::string_view, 7> optionLines{
    "        -b                       ; Binary file",
    "        -h                       ; Intel hex format file",
    "        -s                       ; Motorola hex format file (s19,s28)",
    "        -e                       ; Load only even byte (Binary file)",
    "        -o                       ; Load only odd byte (Binary file)",
    "        -v                       ; Verify while loading",
    "        -1,-2,-3                 ; LPT1,LPT2,LPT3",
};

constexpr std::string_view helpOptionLine = "        -?                       ; Help";
constexpr std::string_view offsetOptionLine =
    "        nnnnn                    ; Offset address (hex number) no need \"-\"";

constexpr std::array<std::string_view, 4> defaultLines{
    "  if no option appear default :-",
    "     - Binary file Type",
    "     - All byte load",
    "     - LPT1 port",
};

// The help page leaves out what does not fit the work area, and names ROMUX
// in both programs.
constexpr std::size_t HelpExamples = 5;

template <typename Lines>
void WriteLines(const Lines& lines)
{
    for (std::string_view line : lines) WriteLine(line);
}

// The usage page fills the screen to its last row when a long example line
// wraps (ROMUXPP's is 81 characters); the line end after the last line
// would then scroll the first line away.
void WriteLastLine(std::string_view line)
{
    WriteText(line);
    if (WindowTop() + WhereY() - 1 < WindowBottom()) WriteLine();
}

// Places markers for `count` bits, lowest bit first, stepping left from col.
void DrawMarkers(uint16_t& pattern, int& col, int y, int count)
{
    for (int i = 0; i < count; ++i) {
        GotoXY(col, (pattern & 1) != 0 ? y : y + 1);
        WriteChar(Marker);
        col -= 2;
        pattern >>= 1;
    }
}

void DrawDiagrams()
{
    for (const TypeDiagram& diagram : typeDiagrams) {
        DrawTypeDiagram(diagram.pattern, diagram.x, diagram.y);
        GotoXY(WhereX() - 18, WhereY() + 1);
        WriteText(diagram.label);
    }
}

// Waits for Esc or the given extended key; true for the extended key.
bool WaitForPageKey(uint16_t pageScan)
{
    for (;;) {
        char key;
        const uint16_t scan = ReadKeyCode(key);
        if (key == KeyEsc) return false;
        if (key == 0 && scan == pageScan) return true;
    }
}

void ClearWorkArea()
{
    constexpr int WorkLeft = 1, WorkTop = 5, WorkRight = 78, WorkBottom = 23;
    FillBox(WorkLeft, WorkTop, WorkRight, WorkBottom, Blue);
}

bool ShowDiagramPage()
{
    SetTextColor(Yellow);
    ClearWorkArea();
    DrawDiagrams();
    GotoXY(55, 19);
    WriteText("PgDn : Next page");
    return WaitForPageKey(ScanPgDn);
}

bool ShowUsagePage()
{
    ClearWorkArea();
    GotoXY(3, 1);
    WriteLine(usageTitle);
    WriteLine(exampleHeading);
    for (std::size_t i = 0; i < HelpExamples; ++i) WriteLine(romuxProduct.usageExamples[i]);
    WriteLine(optionHeading);
    WriteLines(optionLines);
    WriteLines(defaultLines);
    GotoXY(50, 19);
    WriteText(" PgUp : Previous page");
    return WaitForPageKey(ScanPgUp);
}

}  // namespace

void DrawTypeDiagram(uint16_t pattern, int x, int y)
{
    int col = x + 26;
    DrawMarkers(pattern, col, y, 4);
    DrawFrame(col, y - 1, col + 10, y + 2);
    col -= 4;
    DrawMarkers(pattern, col, y, 8);
    DrawFrame(col, y - 1, col + 18, y + 2);
}

void ShowUsage()
{
    ClearScreen();
    WriteLine(usageTitle);
    WriteLine(exampleHeading);
    for (const char* line : product.usageExamples) WriteLine(line);
    WriteLine();
    WriteLine(optionHeading);
    WriteLines(optionLines);
    WriteLine(helpOptionLine);
    WriteLine(offsetOptionLine);
    WriteLine();
    for (std::size_t i = 0; i + 1 < defaultLines.size(); ++i) WriteLine(defaultLines[i]);
    WriteLastLine(defaultLines.back());
    char key;
    ReadKeyCode(key);
    ClearScreen();
    DrawDiagrams();
    GotoXY(1, 20);
}

void ShowHelp()
{
    ScreenImage image;
    SaveScreen(image);
    const uint8_t savedAttr = textAttr;
    while (ShowDiagramPage() && ShowUsagePage()) {
    }
    textAttr = savedAttr;
    RestoreScreen(image);
}
