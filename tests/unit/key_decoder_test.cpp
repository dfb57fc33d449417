// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input in, PC key bytes out (extended keys as 0 and the scan code).
#include "platform/console/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr TermInput Pause{-1, false};  // what has arrived so far ends here

// Reads terminal input from a list; a Pause hides what follows from reads
// that do not wait, as a gap between two key presses would.
struct ListSource {
    std::vector<TermInput> inputs;
    std::size_t position = 0;
};

bool ListNext(void* context, bool wait, TermInput& input)
{
    auto& list = *static_cast<ListSource*>(context);
    while (list.position < list.inputs.size() && list.inputs[list.position].value == Pause.value) {
        if (!wait) return false;
        ++list.position;
    }
    if (list.position == list.inputs.size()) return false;
    input = list.inputs[list.position++];
    return true;
}

void ListUnget(void* context, TermInput input)
{
    auto& list = *static_cast<ListSource*>(context);
    list.inputs.insert(list.inputs.begin() + static_cast<std::ptrdiff_t>(list.position), input);
}

// Decodes everything; the PC's bytes as ReadKey would give them.
std::string Decode(std::vector<TermInput> inputs)
{
    ListSource list{std::move(inputs)};
    KeySource source{&list, ListNext, ListUnget};
    std::string bytes;
    PcKey key{};
    for (Decoded result; (result = DecodeKey(source, key)) != Decoded::End;) {
        if (result != Decoded::Key) continue;
        bytes += static_cast<char>(key.character);
        if (key.character == 0) bytes += static_cast<char>(key.scanCode);
    }
    return bytes;
}

// Characters of a UTF-8 string, one input each.
std::vector<TermInput> Typed(const std::string& text)
{
    std::vector<TermInput> inputs;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        int value = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        inputs.push_back({value, false});
        i += static_cast<std::size_t>(length);
    }
    return inputs;
}

std::string Ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct SequenceCase {
    const char* typed;
    std::string expected;
};

TEST(KeyDecoder, EscapeSequencesAndCharacters)
{
    const SequenceCase cases[] = {
        {"A", "A"}, {"\r", "\r"}, {"\t", "\t"}, {"\x7F", "\b"}, {"\b", "\b"}, {"\x1b", "\x1b"},
        {"\x1b[A", Ext(72)}, {"\x1bOA", Ext(72)}, {"\x1b[B", Ext(80)}, {"\x1b[D", Ext(75)}, {"\x1b[C", Ext(77)},
        {"\x1b[1~", Ext(71)}, {"\x1b[H", Ext(71)}, {"\x1bOH", Ext(71)}, {"\x1b[7~", Ext(71)},
        {"\x1b[4~", Ext(79)}, {"\x1b[F", Ext(79)}, {"\x1bOF", Ext(79)}, {"\x1b[8~", Ext(79)},
        {"\x1b[5~", Ext(73)}, {"\x1b[6~", Ext(81)}, {"\x1b[1;5H", Ext(119)}, {"\x1b[1;5F", Ext(117)},
        {"\x1b[1;2A", Ext(72)}, {"\x1b[1;3A", Ext(152)}, {"\x1b[1;5A", Ext(141)}, {"\x1b[3~", Ext(83)},
        {"\x1b" "a", Ext(30)}, {"\x1b" "A", Ext(30)}, {"\x1bz", Ext(44)}, {"\x1b" "1", Ext(120)}, {"\x1b" "0", Ext(129)},
        {"\x1bOP", Ext(59)}, {"\x1b[11~", Ext(59)}, {"\x1b[[A", Ext(59)}, {"\x1bOS", Ext(62)},
        {"\x1b[15~", Ext(63)}, {"\x1b[17~", Ext(64)}, {"\x1b[21~", Ext(68)}, {"\x1b[1;2P", Ext(84)},
        {"\x1bOM", "\r"}, {"\x1bOq", "1"}, {"\x1b[Z", Ext(15)},
        {"\x1bOn\x1bOo\x1bOm\x1bOk\x1bOj", "./-+*"},   // keypad operators: "rom.bin", "dir/rom.bin"
        {"\x1b\x1b", "\x1b\x1b"},                       // Esc twice
        {"\x1b[99~", ""}, {"\x1b[1;5X", ""},            // unknown: swallowed, never an Esc
        {"\x1b[200~x", "x"},                            // bracketed paste start
        {"\x1b[A\x1b[Bq", Ext(72) + Ext(80) + "q"},     // several keys that arrived together
        {"\xc3\xa9", "\x82"}, {"\xe2\x94\x80", "\xC4"},  // é and ─ in code page 437
        {"\xe2\x82\xac", ""},                           // € has no byte there
    };
    for (const auto& test : cases) EXPECT_EQ(Decode(Typed(test.typed)), test.expected) << '"' << test.typed << '"';
}

TEST(KeyDecoder, EscJustBeforeACursesKeyIsTwoKeys)
{
    EXPECT_EQ(Decode({{0x1b, false}, {KEY_LEFT, true}}), "\x1b" + Ext(75));
    EXPECT_EQ(Decode({{0x1b, false}, {KEY_F(1), true}}), "\x1b" + Ext(59));
}

TEST(KeyDecoder, CtrlAtIsAnExtendedKeyNotAPrefix)
{
    EXPECT_EQ(Decode({{0, false}, {'x', false}}), Ext(3) + "x");
}

TEST(KeyDecoder, PauseTellsLoneEscFromSequence)
{
    EXPECT_EQ(Decode({{0x1b, false}, Pause, {'a', false}}), "\x1b" "a");
    EXPECT_EQ(Decode({{0x1b, false}, Pause, {'[', false}, {'A', false}}), "\x1b[A");
    // A sequence cut short is dropped; what comes after the gap is a key again.
    EXPECT_EQ(Decode({{0x1b, false}, {'[', false}, {'1', false}, Pause, {'q', false}}), "q");
    // A sequence broken by another key gives that key.
    EXPECT_EQ(Decode(Typed("\x1b[1\r")), "\r");
}

struct FunctionKeyCase {
    int code;
    std::string expected;
};

TEST(KeyDecoder, CursesFunctionKeys)
{
    const FunctionKeyCase cases[] = {
        {KEY_UP, Ext(72)},    {KEY_DOWN, Ext(80)},  {KEY_LEFT, Ext(75)},   {KEY_RIGHT, Ext(77)},
        {KEY_HOME, Ext(71)},  {KEY_END, Ext(79)},   {KEY_PPAGE, Ext(73)},  {KEY_NPAGE, Ext(81)},
        {KEY_F(1), Ext(59)},  {KEY_F(10), Ext(68)}, {KEY_F(13), Ext(84)},  {KEY_BACKSPACE, "\b"},
        {KEY_ENTER, "\r"},    {KEY_BTAB, Ext(15)},  {KEY_MAX + 77, ""},
    };
    for (const auto& test : cases) EXPECT_EQ(Decode({{test.code, true}}), test.expected) << test.code;
}

TEST(KeyDecoder, KeysLearntAtRunTime)
{
    constexpr int CtrlHomeCode = KEY_MAX + 200;
    MapFunctionKey(CtrlHomeCode, PcKey{0, 119});
    EXPECT_EQ(Decode({{CtrlHomeCode, true}}), Ext(119));
}

}  // namespace
