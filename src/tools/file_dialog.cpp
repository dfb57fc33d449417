// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/file_dialog.h"

#include "platform/console/console.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"

#include <string>

namespace {

// The box the Load and Save dialogs share, in screen columns from 0 and rows
// from 1 (DrawBox counts columns from 1).
constexpr int BoxLeft = 27;
constexpr int BoxTop = 9;
constexpr int BoxRight = 76;
constexpr int BoxBottom = 13;
// The shadow falls one column right of the box and one row below it, so the area saved and
// restored reaches to column 77, row 14.
constexpr int ShadowRight = BoxRight + 1;
constexpr int ShadowBottom = BoxBottom + 1;
constexpr int TitleColumn = 45;   // in the File menu's window (screen column 2, row 5)
// The window's first row is screen row 5, so the frame's top line, screen row 9, is window row 5.
constexpr int TitleRow = BoxTop - 4;

}  // namespace

void OpenFileDialogBox(const char* title, SavedRect& area)
{
    SaveRect(BoxLeft, BoxTop, ShadowRight, ShadowBottom, area);
    FillBox(BoxLeft, BoxTop, BoxRight, BoxBottom, LightGrey);
    DrawBox('d', 'd', BoxLeft + 1, BoxTop, BoxRight - BoxLeft + 1, BoxBottom - BoxTop + 1, DialogFrameColour);
    // Order matters: the black shade also covers most of the box, and the grey shade after it
    // leaves only the right and bottom strips dark.
    ShadeBox(BoxLeft + 1, BoxTop + 1, ShadowRight, ShadowBottom, Black);
    ShadeBox(BoxLeft, BoxTop, BoxRight, BoxBottom, LightGrey);
    // Must come before SetWindow, because the title's position counts from the caller's window.
    WriteDialogTitle(TitleColumn, TitleRow, title);
    SetWindow(BoxLeft + 2, BoxTop + 1, BoxRight, BoxBottom - 1);
    SetTextBackground(LightGrey);
}

void CloseFileDialogBox(const SavedRect& area) { RestoreRect(BoxLeft, BoxTop, ShadowRight, ShadowBottom, area); }

void ChooseKey(char& answer, const std::string& allowed, int x, int y)
{
    for (;;) {
        std::string key(1, static_cast<char>(ReadKey()));
        UpperCaseText(key);
        const char ch = key[0];
        if (ch == KeyEsc && allowed.find(KeyEsc) != std::string::npos) {
            answer = KeyEsc;
            return;
        }
        // An extended key arrives as 0 followed by its scan code; the second read takes that code
        // away, or it would pass for an ordinary key on the next turn.
        if (ch == 0) {
            ReadKey();
            Beep();
            continue;
        }
        if (ch == KeyEnter) continue;
        GotoXY(x, y);
        WriteChar(static_cast<uint8_t>(ch));
        // Puts the cursor back on the character, so the next key typed overwrites a refused one.
        GotoXY(x, y);
        if (allowed.find(ch) != std::string::npos) {
            answer = ch;
            return;
        }
        Beep();
    }
}
