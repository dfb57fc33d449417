// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/menus.h"

#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/keys.h"

#include <algorithm>
#include <string_view>

namespace {

// Wide enough to cover the bottom border of the main frame under the work area.
constexpr std::size_t StatusWidth = 76;

std::string StatusLine(std::string_view text)
{
    std::string line{text};
    // Padding to 76 cells lets a short text wipe out a longer one written before it.
    line.resize(StatusWidth, ' ');
    return line;
}

}  // namespace

// The stars stand at places 2 and 4, so with autoOpen File and Option open at once, while Help,
// Edit and Quit wait for Enter.
MenuTable mainMenu{
    5,
    " * * ",
    {{
        {3, "   Help  "},
        {15, "   File   "},
        {30, "    Edit   "},
        {49, "   Option  "},
        {65, "    Quit    "},
    }},
};

MenuTable fileMenu{
    5,
    "",
    {{
        {2, "   Load   "},
        {3, "   Save   "},
        {4, "   Fill   "},
        {5, "   Shell  "},
        {6, "   Exit   "},
    }},
};

MenuTable optionsMenu{
    5,
    "",
    {{
        {2, " Port     LPT1 "},
        {3, " Load      All "},
        {4, " File      Bin "},
        {5, " Verify     No "},
        {6, " Exit          "},
    }},
};

namespace {

// The tables as the program starts with them: the items' labels follow the
// settings, so a menu program run again starts from these.
const MenuTable startMainMenu = mainMenu;
// Objects in one file are initialised from top to bottom, so these copies must stay below the
// tables they copy.
const MenuTable startFileMenu = fileMenu;
const MenuTable startOptionsMenu = optionsMenu;

}  // namespace

// Whole tables are assigned, so changed labels are undone and the remembered selection goes back
// to 1.
void ResetMenus()
{
    mainMenu = startMainMenu;
    fileMenu = startFileMenu;
    optionsMenu = startOptionsMenu;
}

const StatusTexts fileMenuStatus{
    StatusLine(" : Load file from disk to ROMUX"),
    StatusLine(" : Save data from ROMUX to disk"),
    StatusLine(" : Fill range of memory with byte"),
    StatusLine(" : Shell to DOS"),
    StatusLine(" : Return to main menu"),
};

const StatusTexts optionsMenuStatus{
    StatusLine(" : Press enter to select LPT1,LPT2,LPT3"),
    StatusLine(" : Press enter to select Load method (Odd,Even,All)"),
    StatusLine(" : Press enter to select File type (Binary,Intel hex,S-hex)"),
    StatusLine(" : Verify while loading file yes/no"),
    StatusLine(" : Return main menu"),
};

namespace {

void SetColours(int foreground, int background)
{
    SetTextColor(foreground);
    SetTextBackground(background);
}

// Keeps the count within 1 to 5, the size of items: 0 gives 1, and 9 gives 5.
int ItemCount(const MenuTable& table)
{
    return table.count < 1 ? 1 : std::min<int>(table.count, static_cast<int>(table.items.size()));
}

// A selection that does not name an item (a damaged header, a caller's
// arithmetic) starts at item 1 instead of reading past the table.
int ValidItem(int item, const MenuTable& table) { return item >= 1 && item <= ItemCount(table) ? item : 1; }

int Previous(int item, int count) { return item == 1 ? count : item - 1; }
int Next(int item, int count) { return item == count ? 1 : item + 1; }

const MenuItem& Item(const MenuTable& table, int item) { return table.items[static_cast<std::size_t>(item - 1)]; }

// Item 2 of the main bar looks at marks[1], a star, and opens; an item beyond the end of marks
// does not.
bool OpensPullDown(const MenuTable& bar, int item)
{
    const auto mark = static_cast<std::size_t>(item - 1);
    return mark < bar.marks.size() && bar.marks[mark] != ' ';
}

void WriteBarLabel(const MenuTable& bar, int item, int y)
{
    GotoXY(Item(bar, item).position, y);
    WriteText(Item(bar, item).label);
}

void WritePullDownLabel(const MenuTable& table, int item, int x1)
{
    GotoXY(x1 + 1, Item(table, item).position);
    WriteText(Item(table, item).label);
}

}  // namespace

// Runs until Enter, or until autoOpen picks a marked item; Esc does not leave the bar. selected
// carries the start item in and the chosen one out, so a caller can pass a neighbour to walk to.
void MenuBar(int16_t& selected, int x, int y, int x2, int y2, const MenuTable& table, bool autoOpen)
{
    const uint8_t savedAttr = textAttr;
    const int count = ItemCount(table);
    int item = ValidItem(selected, table);

    GotoXY(x, y);
    SetTextBackground(LightGrey);
    ClearEol();
    SetTextColor(Black);
    for (int i = 1; i <= count; ++i) WriteBarLabel(table, i, y);
    SetColours(White, Blue);
    DrawFrame(x, y + 1, x2, y2);
    HideCursor();

    char key;
    do {
        SetColours(White, Green);
        WriteBarLabel(table, item, y);
        uint16_t scan = 0;
        if (autoOpen && OpensPullDown(table, item))
            key = KeyEnter;
        else
            scan = ReadKeyCode(key);
        // The chosen item keeps its highlight after Enter; another key puts the plain colours back
        // before the highlight moves.
        if (key != KeyEnter) {
            SetColours(Black, LightGrey);
            WriteBarLabel(table, item, y);
        }
        if (scan == ScanLeft) item = Previous(item, count);
        if (scan == ScanRight) item = Next(item, count);
    } while (key != KeyEnter);

    selected = static_cast<int16_t>(item);
    ShowCursor();
    textAttr = savedAttr;
}

// selected is only written: the start item comes from table.selection. key tells how the menu was
// left: Enter, Esc, PullDownLeft or PullDownRight. The screen under the box is not put back here.
void PullDownMenu(int16_t& selected, char& key, int x1, int y1, int x2, int y2, MenuTable& table,
                  const StatusTexts& status)
{
    const uint8_t savedAttr = textAttr;
    const int count = ItemCount(table);
    int item = ValidItem(table.selection, table);

    // The work area's window starts at screen row 5, column 2: four rows
    // down puts the box under the frame, the shadow one row and column off.
    SetTextBackground(LightGrey);
    // Box columns count from 0 and the window starts at column 2, so x1 names the same column in
    // both; only rows need the shift.
    FillBox(x1, y1 + 4, x2, y2 + 4, LightGrey);
    ShadeBox(x1 + 1, y1 + 5, x2 + 2, y2 + 5, Black);
    SetTextColor(White);
    DrawFrame(x1, y1, x2, y2);
    SetTextColor(Black);
    for (int i = 1; i <= count; ++i) WritePullDownLabel(table, i, x1);
    HideCursor();

    uint16_t scan;
    do {
        SetColours(White, Red);
        WritePullDownLabel(table, item, x1);
        SetColours(Yellow, LightGrey);
        GotoXY(2, 20);
        WriteText(status[static_cast<std::size_t>(item - 1)]);
        scan = ReadKeyCode(key);
        SetColours(Black, LightGrey);
        if (key != KeyEnter && key != KeyEsc) WritePullDownLabel(table, item, x1);
        if (scan == ScanUp) item = Previous(item, count);
        if (scan == ScanDown) item = Next(item, count);
        // An extended key leaves 0 in key, so the arrow is put there for the caller. The loop's
        // end tests scan instead, because a typed K is also 4Bh and must not close the menu.
        if (scan == ScanLeft) key = PullDownLeft;
        if (scan == ScanRight) key = PullDownRight;
        // Stored on every round, so the menu reopens on this item even after Esc or an arrow.
        table.selection = static_cast<int16_t>(item);
    } while (key != KeyEnter && key != KeyEsc && scan != ScanLeft && scan != ScanRight);

    selected = static_cast<int16_t>(item);
    ShowCursor();
    textAttr = savedAttr;
}
