// SPDX-License-Identifier: GPL-2.0-or-later
// The full-screen menu program: title lines, menu bar, and the walk between
// the bar and its pull-downs.
#include "app/main_menu.h"

#include "app/help.h"
#include "state/product.h"
#include "state/settings.h"
#include "platform/console/video.h"
#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/menus.h"
#include "tools/file_menu.h"
#include "tools/dump.h"
#include "tools/options.h"

namespace {

enum MainItem : int16_t { HelpItem = 1, FileItem, EditItem, OptionItem, QuitItem };

void PrepareScreen()
{
    SetTextColor(White);
    SetTextBackground(Black);
    GetCursorShape(initialCursorStart, initialCursorEnd);
    SetWindow(1, 1, 80, 25);
    ClearScreen();
    ShadeBox(1, 3, 79, 24, 9);
    ShowDump(0);
    SetWindow(1, 1, 80, 25);
}

void WriteTitles()
{
    SetTextColor(Yellow);
    SetTextBackground(Black);
    WriteLine(product.title1);
    WriteLine(product.title2);
}

// The bar moves by the step a pull-down hands back; File and Option lie
// inside the bar, so a step never leads off its ends.
MenuStep WalkBy(MenuStep step)
{
    const int offset = step == MenuStep::Left ? -1 : step == MenuStep::Right ? 1 : 0;
    mainMenuItem = static_cast<int16_t>(mainMenuItem + offset);
    return step;
}

}  // namespace

MenuStep RunMainItem(MenuStep menuStep)
{
    switch (mainMenuItem) {
    case HelpItem: ShowHelp(); return menuStep;
    case FileItem: return WalkBy(FileMenuLoop());
    case EditItem: EditMemory(); return MenuStep::Stay;
    case OptionItem: return WalkBy(OptionsMenuLoop());
    case QuitItem: return MenuStep::Quit;
    default: return menuStep;
    }
}

void MainMenuLoop()
{
    const uint8_t startAttribute = textAttr;
    PrepareScreen();
    MenuStep menuStep = MenuStep::Stay;
    do {
        WriteTitles();
        SetTextBackground(Blue);
        MenuBar(mainMenuItem, 1, 3, 80, 24, mainMenu, menuStep != MenuStep::Stay);
        SetWindow(2, 5, 80, 24);
        menuStep = RunMainItem(menuStep);
        SetWindow(1, 1, 80, 25);
    } while (menuStep != MenuStep::Quit);
    textAttr = startAttribute;
    ClearScreen();
}
