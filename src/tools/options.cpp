// SPDX-License-Identifier: GPL-2.0-or-later
// The Options pull-down: each item shows a setting and steps it on Enter.
// The settings last for the run only; nothing is saved.
#include "tools/options.h"

#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "screen/boxes.h"
#include "screen/keys.h"
#include "screen/menus.h"
#include "tools/dump.h"
#include "tools/port_status.h"

#include <string>

namespace {

constexpr int MenuLeft = 47;

enum OptionsItem : int16_t { PortItem = 1, LoadItem, FileItem, VerifyItem, ExitItem };

// A port that came back while the menu was open: the dump behind it showed
// why it could not be read, and is drawn anew when the menu closes.
bool portRegained = false;

void ShowItem(int16_t item, int left, const char* text)
{
    MenuItem& entry = optionsMenu.items[static_cast<std::size_t>(item - 1)];
    entry.label = text;
    GotoXY(left + 1, entry.position);
    WriteText(entry.label);
}

const char* LoadMethodText(LoadMethod method)
{
    switch (method) {
    case Odd: return " Load      Odd ";
    case Even: return " Load     Even ";
    case All: return " Load      All ";
    }
    return nullptr;
}

const char* FileTypeText(FileType type)
{
    switch (type) {
    case Binary: return " File      Bin ";
    case IntelHex: return " Intel     Hex ";
    case MotorolaS: return " Motorola  Hex ";
    case ElfImage: break;  // the command line's alone
    }
    return nullptr;
}

// An unknown value keeps the text the item already has.
void ShowItemOrKeep(int16_t item, int left, const char* text)
{
    ShowItem(item, left, text ? text : optionsMenu.items[static_cast<std::size_t>(item - 1)].label.c_str());
}

}  // namespace

void CyclePort(int16_t item, int left)
{
    // The BIOS table is read again each time: a port may have come or gone,
    // and one that another program held may be free now.
    if (RetryHeldPorts()) portRegained = true;
    const uint16_t lpt1 = BiosPrinterBase(1);
    const uint16_t lpt2 = BiosPrinterBase(2);
    const uint16_t lpt3 = BiosPrinterBase(3);
    const uint16_t current = BiosPrinterBase(settings.lpt);
    const char* text = " Port     LPT1 ";
    int lpt = 1;
    if (current == lpt1 && lpt2 != 0) {
        lpt = 2;
        text = " Port     LPT2 ";
    } else if (current == lpt2 && lpt3 != 0) {
        lpt = 3;
        text = " Port     LPT3 ";
    }
    SelectPort(lpt);
    ShowItem(item, left, text);
}

void CycleLoadMethod(int16_t item, int left)
{
    switch (settings.loadMethod) {
    case Odd: settings.loadMethod = Even; break;
    case Even: settings.loadMethod = All; break;
    case All: settings.loadMethod = Odd; break;
    }
    ShowItemOrKeep(item, left, LoadMethodText(settings.loadMethod));
}

void CycleFileType(int16_t item, int left)
{
    switch (settings.fileType) {
    case Binary: settings.fileType = IntelHex; break;
    case IntelHex: settings.fileType = MotorolaS; break;
    case MotorolaS:
    case ElfImage: settings.fileType = Binary; break;
    }
    ShowItemOrKeep(item, left, FileTypeText(settings.fileType));
}

void ToggleVerify(int16_t item, int left)
{
    settings.verify = settings.verify != 0 ? 0 : 1;
    ShowItem(item, left, settings.verify != 0 ? " Verify    Yes " : " Verify     No ");
}

MenuStep OptionsMenuLoop()
{
    SavedRect area;
    SaveRect(47, 5, 65, 12, area);
    portRegained = false;
    int16_t item = 1;
    char key = 0;
    do {
        PullDownMenu(item, key, MenuLeft, 1, 63, 7, optionsMenu, optionsMenuStatus);
        if (key == KeyEnter) {
            switch (item) {
            case PortItem: CyclePort(item, MenuLeft); break;
            case LoadItem: CycleLoadMethod(item, MenuLeft); break;
            case FileItem: CycleFileType(item, MenuLeft); break;
            case VerifyItem: ToggleVerify(item, MenuLeft); break;
            case ExitItem: key = KeyEsc; break;
            default: break;
            }
        }
        SetWindow(2, 5, 79, 24);
    } while (!LeavesPullDown(key));
    RestoreRect(47, 5, 65, 12, area);
    if (portRegained) ShowDump(viewAddress);
    return StepFromKey(key);
}
