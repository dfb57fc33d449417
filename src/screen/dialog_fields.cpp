// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/dialog_fields.h"

#include "screen/hex_text.h"
#include "screen/keys.h"

#include <string>

namespace {

constexpr int RangeBeeps = 3;

}  // namespace

void WriteDialogTitle(int x, int y, std::string_view title)
{
    GotoXY(x, y);
    SetTextColor(DialogTitleColour);
    SetTextBackground(DialogTitleBackground);
    WriteText(title);
}

bool ReadAddressField(int32_t& address)
{
    std::string text;
    InputLine(text, AddressFieldLength);
    // InputLine gives Esc back as a lone character that typed text cannot hold; address then keeps
    // its old value.
    if (text == EscText) return false;
    // Letters past F still count: "1G" gives 1 * 16 + 16, which is 20h.
    HexToLong(text, address);
    return true;
}

char ShowRangeError(int x, int y)
{
    GotoXY(x, y);
    SetTextColor(Yellow);
    WriteText("Range error press any key...");
    for (int i = 0; i < RangeBeeps; ++i) Beep();
    return WaitForKey();
}

char WaitForKey()
{
    char key = 0;
    ReadKeyCode(key);
    return key;
}
