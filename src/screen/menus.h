// SPDX-License-Identifier: GPL-2.0-or-later
// Menu bar and pull-down menus, driven by tables in initialised data.
#pragma once
#include "screen/keys.h"
#include <array>
#include <cstdint>
#include <string>

struct MenuItem {
    int16_t position;   // bar: column of the label; pull-down: row
    std::string label;
};

struct MenuTable {
    int16_t count;
    std::string marks;  // bar: one mark per item, a blank where no pull-down opens
    std::array<MenuItem, 5> items;  // items[0] is item 1
    int16_t selection = 1;  // pull-down: the item last highlighted, where it opens next
};

using StatusTexts = std::array<std::string, 5>;

extern MenuTable mainMenu;
extern MenuTable fileMenu;
extern MenuTable optionsMenu;
// The three tables as the program starts with them.
void ResetMenus();
extern const StatusTexts fileMenuStatus;
extern const StatusTexts optionsMenuStatus;

// With autoOpen, an item whose mark is not a blank is chosen the moment it
// is highlighted.
void MenuBar(int16_t& selected, int x, int y, int x2, int y2, const MenuTable& table, bool autoOpen);
void PullDownMenu(int16_t& selected, char& key, int x1, int y1, int x2, int y2, MenuTable& table,
                  const StatusTexts& status);

// What the main menu loop does after one of the bar's items: stay on it,
// walk to its left or right neighbour (whose pull-down then opens at once),
// or end the program.
enum class MenuStep : int16_t { Stay, Left, Right, Quit };

// How a pull-down menu of the menu bar was left, and the step that gives the
// main menu loop.
// PullDownMenu leaves the scan code of Left or Right in its key variable.
constexpr char PullDownLeft = 0x4B;
constexpr char PullDownRight = 0x4D;

inline bool LeavesPullDown(char key) { return key == KeyEsc || key == PullDownLeft || key == PullDownRight; }

// Esc (and Exit) stay on the bar's item; Left and Right walk to a neighbour.
inline MenuStep StepFromKey(char key)
{
    return key == PullDownLeft ? MenuStep::Left : key == PullDownRight ? MenuStep::Right : MenuStep::Stay;
}
