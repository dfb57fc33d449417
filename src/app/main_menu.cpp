// The full-screen menu program: title lines, menu bar, and the walk between
// the bar and its pull-downs.
#include "app/main_menu.h"

#include "app/help.h"
#include "state/product.h"
#include "state/settings.h"
#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/menus.h"
#include "tools/file_menu.h"
#include "tools/dump.h"
#include "tools/options.h"

namespace {

enum MainItem : int16_t { HelpItem = 1, FileItem, EditItem, OptionItem, QuitItem };

// menuStep after Quit: no pull-down hands back this value.
constexpr int16_t QuitStep = 3;


void PrepareScreen()
{
    SetTextColor(White);
    SetTextBackground(Black);
    SaveCursorShape();
    initialCursorStart = cursorStart;
    initialCursorEnd = cursorEnd;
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

void RunMainItem()
{
    switch (mainMenuItem) {
    case HelpItem: ShowHelp(); break;
    case FileItem:
        FileMenuLoop(menuStep);
        mainMenuItem = static_cast<int16_t>(mainMenuItem + menuStep);
        break;
    case EditItem:
        EditMemory();
        menuStep = 0;
        break;
    case OptionItem:
        OptionsMenuLoop(menuStep);
        mainMenuItem = static_cast<int16_t>(mainMenuItem + menuStep);
        break;
    case QuitItem: menuStep = QuitStep; break;
    default: break;
    }
}

}  // namespace

void MainMenuLoop()
{
    const uint8_t startAttribute = textAttr;
    PrepareScreen();
    menuStep = 0;
    do {
        WriteTitles();
        SetTextBackground(Blue);
        MenuBar(mainMenuItem, 1, 3, 80, 24, mainMenu, menuStep);
        SetWindow(2, 5, 80, 24);
        RunMainItem();
        SetWindow(1, 1, 80, 25);
    } while (!(mainMenuItem == mainMenu.count && menuStep == QuitStep));
    textAttr = startAttribute;
    ClearScreen();
}
