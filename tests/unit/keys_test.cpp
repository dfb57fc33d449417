// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/keys.h"

#include "program_state.h"
#include "screen_reader.h"

using namespace testkit;

namespace {

// Checks key reading and line input on the headless console. Each test queues its keys with
// HeadlessKeys, makes the input call and compares what it returns or leaves on the screen. Where
// HeadlessKeysLeft must then be 0, the call has to take all of its keys, the scan code byte of an
// extended key included.
class KitKeys : public HeadlessTest {};

TEST_F(KitKeys, ReadKeyCodeTellsOrdinaryFromExtendedKeys)
{
    struct Case {
        std::string keys;
        char key;
        uint16_t scan;
    };
    const Case cases[] = {{"A", 'A', 0}, {ExtendedKey(72), 0, 72}, {ExtendedKey(59), 0, 59}, {"\x1b", 0x1B, 0}};
    for (const auto& c : cases) {
        HeadlessKeys(c.keys);
        // No case expects 'z', so a ReadKeyCode that leaves key unset fails for extended keys too,
        // where 0 has to be stored.
        char key = 'z';
        EXPECT_EQ(ReadKeyCode(key), c.scan);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(HeadlessKeysLeft(), 0u);
    }
}

struct LineCase {
    const char* name;
    std::string keys;
    uint8_t maximum;
    std::string text;     // the result
    std::string screen;   // row 1, columns 1 to 8
    int cursorX;
    int bells;
};

TEST_F(KitKeys, InputLineEditsEchoesAndBeeps)
{
    // If the second byte were taken as text, an H would appear in the result.
    const std::string up = ExtendedKey(72);   // scan code 72 is 'H'
    // A refused key costs one bell and leaves text and cursor alone: Tab, Ctrl+A, 80h and FFh give
    // 4 bells, while 7Fh is accepted as a character.
    const LineCase cases[] = {
        {"six digits, max 5", "123456\r", 5, "12345", "12345   ", 6, 1},
        {"Enter at once", "\r", 5, "", "        ", 1, 0},
        {"Backspace on empty", "\b\r", 5, "", "        ", 1, 1},
        {"Backspace after two", "ab\b\r", 5, "a", "a       ", 2, 0},
        {"retype after Backspace", "ab\b\bcd\r", 5, "cd", "cd      ", 3, 0},
        {"Esc drops the text", "ab\x1b", 5, "\x1b", "ab      ", 3, 0},
        {"Tab, Ctrl, high characters", "\t\x01\x80\xff\x7f\r", 5, "\x7f", "\x7f       ", 2, 4},
        {"cursor key", up + "\r", 5, "", "        ", 1, 1},
        {"cursor key between characters", "a" + up + "b\r", 5, "ab", "ab      ", 3, 1},
        {"maximum 0", "a\r", 0, "", "        ", 1, 1},
    };
    for (const auto& c : cases) {
        ResetConsole();
        HeadlessBellsTaken();
        HeadlessKeys(c.keys);
        // The old value must be neither echoed nor kept, even when Enter comes at once.
        std::string text = "old value";
        const std::string result = InputLine(text, c.maximum);
        EXPECT_EQ(result, c.text) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(Text(1, 1, 8), c.screen) << c.name;
        EXPECT_EQ(WhereX(), c.cursorX) << c.name;
        EXPECT_EQ(HeadlessBellsTaken(), c.bells) << c.name;
        EXPECT_EQ(HeadlessKeysLeft(), 0u) << c.name << ": Enter or Esc ends the input";
    }
}

TEST_F(KitKeys, InputLineEchoesAtTheCursorInTheTextAttribute)
{
    // Window column 10, row 3 is screen column 2 + 10 - 1 = 11, row 5 + 3 - 1 = 7.
    SetWindow(2, 5, 80, 24);
    GotoXY(10, 3);
    textAttr = 0x1E;
    HeadlessKeys("7F\r");
    std::string text;
    InputLine(text, 2);
    EXPECT_EQ(Text(7, 11, 13), "7F ");
    EXPECT_EQ(Attr(11, 7), 0x1E);
    EXPECT_EQ(Attr(13, 7), 0x07);
}

}  // namespace
