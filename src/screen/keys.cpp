// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/keys.h"

#include "platform/console/console.h"
#include "platform/signals.h"

namespace {

constexpr uint8_t FirstTyped = 0x20;
constexpr uint8_t LastTyped = 0x7F;

void EraseLast()
{
    WriteChar(KeyBackspace);
    WriteChar(' ');
    WriteChar(KeyBackspace);
}

}  // namespace

bool StopRequested()
{
    if (StopSignal() != 0) return true;
    while (KeyWaiting()) {
        const uint8_t key = ReadKey();
        if (key == KeyEsc) return true;
        if (key == 0) ReadKey();  // the scan code of an extended key
    }
    return false;
}

uint16_t ReadKeyCode(char& key)
{
    key = static_cast<char>(ReadKey());
    if (key != 0) return 0;
    return ReadKey();
}

std::string InputLine(std::string& text, uint8_t maximum)
{
    text.clear();
    char key;
    do {
        ReadKeyCode(key);
        const auto ch = static_cast<uint8_t>(key);
        if (key == KeyEsc) {
            // What was typed stays on the screen; the caller redraws.
            text = EscText;
            return text;
        }
        if (key == KeyBackspace) {
            if (text.empty()) {
                Beep();
            } else {
                EraseLast();
                text.pop_back();
            }
        } else if (ch >= FirstTyped && ch <= LastTyped) {
            if (text.size() < maximum) {
                WriteChar(ch);
                text.push_back(key);
            } else {
                Beep();
            }
        } else if (key != KeyEnter) {
            // Control characters, characters from 80h, and extended keys
            // (whose scan code must not be taken for a character).
            Beep();
        }
    } while (key != KeyEnter);
    return text;
}
