// SPDX-License-Identifier: GPL-2.0-or-later
// The File pull-down and the shell.
#include "state/settings.h"
#include "tools/load_dialog.h"
#include "tools/save_dialog.h"
#include "platform/console/console.h"
#include "platform/shell.h"
#include "screen/boxes.h"
#include "screen/menus.h"
#include "tools/file_menu.h"
#include "tools/dump.h"
#include "tools/fill.h"

namespace {

enum FileItem : int16_t { LoadItem = 1, SaveItem, FillItem, ShellItem, ExitItem };


// Exit only turns key into Esc, so it leaves FileMenuLoop the same way as the Esc key does.
void RunFileItem(int16_t item, char& key)
{
    switch (item) {
    case LoadItem: LoadDialog(); break;
    case SaveItem: SaveDialog(); break;
    case FillItem: FillMemory(); break;
    case ShellItem: RunShell(); break;
    case ExitItem: key = KeyEsc; break;
    default: break;
    }
}

}  // namespace

MenuStep FileMenuLoop()
{
    // Only what this visit wrote makes the dump worth drawing again.
    memoryChanged = 0;
    SavedRect area;
    SaveRect(13, 5, 29, 12, area);
    int16_t item = 1;
    char key = 0;
    do {
        PullDownMenu(item, key, 13, 1, 24, 7, fileMenu, fileMenuStatus);
        if (key == KeyEnter) RunFileItem(item, key);
        // An item may leave its own text window set, as the file dialog box does, while that box
        // needs a window beginning at column 2, row 5 for its title.
        SetWindow(2, 5, 79, 24);
    } while (!LeavesPullDown(key));
    // The saved area goes back before the dump is drawn; the other way round, old bytes would
    // cover part of the new rows.
    RestoreRect(13, 5, 29, 12, area);
    SetTextBackground(Blue);
    if (memoryChanged != 0) ShowDump(viewAddress);
    return StepFromKey(key);
}

void RunShell()
{
    ScreenImage screen;
    SaveScreen(screen);
    SetWindow(1, 1, 80, 25);
    // Taken before the two colour calls below change it, and put back once the screen is restored.
    const uint8_t attribute = textAttr;
    SetTextBackground(Black);
    SetTextColor(LightGrey);
    ClearScreen();
    WriteLine("Exit Return to ROMUX...");
    RunCommandInterpreter();
    RestoreScreen(screen);
    textAttr = attribute;
}
