// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/key_decoder.h"

#include "platform/console/cp437.h"

#include <curses.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns terminal input into PC keys, one key for each call of DecodeKey. A curses function code is
// looked up in functionKeys, Esc leads into the sequence decoders, and other characters are
// converted to code page 437. After an Esc the reads no longer wait, so a pause in the input ends
// a sequence, and an input that belongs to the next key is put back. Cursor and function key
// sequences are reduced to a NamedKey and a Modifier, which select the scan code in
// namedScanCodes. Between calls the decoder itself keeps just functionKeys, which MapFunctionKey
// extends.
constexpr int Esc = 0x1B;
constexpr uint8_t PcBackspace = 0x08;
constexpr uint8_t PcEnter = 0x0D;
constexpr uint8_t ScanCtrlAt = 3;
constexpr uint8_t ScanShiftTab = 15;
constexpr uint8_t ScanKeypadCentre = 76;

// Keys that have their own scan code with each modifier.
enum NamedKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Insert, Delete, F1, F11 = F1 + 10, F12, NamedKeys };
// The order is the column order of namedScanCodes, and Modifiers is the number of columns.
enum Modifier { Plain, Shift, Ctrl, Alt, Modifiers };

struct ScanCodes {
    uint8_t with[Modifiers];
};

// One row per NamedKey, in enum order, so both must change together. F1 with Ctrl is row 10,
// column 2: 94. The cursor and editing keys have the same code plain and with Shift.
constexpr ScanCodes namedScanCodes[NamedKeys] = {
    {{72, 72, 141, 152}},   {{80, 80, 145, 160}},   {{75, 75, 115, 155}},   {{77, 77, 116, 157}},
    {{71, 71, 119, 151}},   {{79, 79, 117, 159}},   {{73, 73, 132, 153}},   {{81, 81, 118, 161}},
    {{82, 82, 146, 162}},   {{83, 83, 147, 163}},   {{59, 84, 94, 104}},    {{60, 85, 95, 105}},
    {{61, 86, 96, 106}},    {{62, 87, 97, 107}},    {{63, 88, 98, 108}},    {{64, 89, 99, 109}},
    {{65, 90, 100, 110}},   {{66, 91, 101, 111}},   {{67, 92, 102, 112}},   {{68, 93, 103, 113}},
    {{133, 135, 137, 139}}, {{134, 136, 138, 140}},
};

// Alt+letter scan codes, a to z: the keyboard rows Q..P, A..L, Z..M.
constexpr uint8_t altLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t ScanAltOne = 120;  // Alt+1 .. Alt+9, then Alt+0

PcKey Extended(uint8_t scanCode) { return PcKey{0, scanCode}; }
PcKey Named(NamedKey named, Modifier modifier = Plain) { return Extended(namedScanCodes[named].with[modifier]); }

struct FunctionKey {
    int code;
    PcKey key;
};

// xterm numbers shifted function keys from F13 and control ones from F25.
std::vector<FunctionKey> MakeFunctionKeys()
{
    std::vector<FunctionKey> keys = {
        {KEY_UP, Named(Up)},         {KEY_DOWN, Named(Down)},       {KEY_LEFT, Named(Left)},
        {KEY_RIGHT, Named(Right)},   {KEY_HOME, Named(Home)},       {KEY_END, Named(End)},
        {KEY_PPAGE, Named(PgUp)},    {KEY_NPAGE, Named(PgDn)},      {KEY_IC, Named(Insert)},
        {KEY_DC, Named(Delete)},     {KEY_A1, Named(Home)},         {KEY_A3, Named(PgUp)},
        {KEY_C1, Named(End)},        {KEY_C3, Named(PgDn)},         {KEY_B2, Extended(ScanKeypadCentre)},
        {KEY_SR, Named(Up, Shift)},  {KEY_SF, Named(Down, Shift)},  {KEY_SLEFT, Named(Left, Shift)},
        {KEY_SRIGHT, Named(Right, Shift)}, {KEY_SHOME, Named(Home, Shift)}, {KEY_SEND, Named(End, Shift)},
        {KEY_SPREVIOUS, Named(PgUp, Shift)}, {KEY_SNEXT, Named(PgDn, Shift)}, {KEY_SIC, Named(Insert, Shift)},
        {KEY_SDC, Named(Delete, Shift)}, {KEY_BTAB, Extended(ScanShiftTab)},
        {KEY_ENTER, PcKey{PcEnter, 0}}, {KEY_BACKSPACE, PcKey{PcBackspace, 0}},
    };
    // F2 to F10 have no enum names, but their values lie between F1 and F11, so F1 + n reaches all
    // twelve. With n = 4, KEY_F(29) becomes Ctrl+F5, scan code 98.
    for (int n = 0; n < 12; ++n) {
        auto named = static_cast<NamedKey>(F1 + n);
        keys.push_back({KEY_F(1 + n), Named(named)});
        keys.push_back({KEY_F(13 + n), Named(named, Shift)});
        keys.push_back({KEY_F(25 + n), Named(named, Ctrl)});
    }
    return keys;
}

std::vector<FunctionKey> functionKeys = MakeFunctionKeys();

Decoded Give(PcKey& key, PcKey value)
{
    key = value;
    return Decoded::Key;
}

// A read that does not wait: false means that nothing more has arrived yet, which the callers take
// as the end of the sequence.
bool Next(const KeySource& source, TermInput& input) { return source.next(source.context, false, input); }

Decoded DecodeFunctionKey(int code, PcKey& key)
{
    auto found = std::find_if(functionKeys.begin(), functionKeys.end(),
                              [code](const FunctionKey& entry) { return entry.code == code; });
    // An unknown code is used up without giving a key.
    if (found == functionKeys.end()) return Decoded::Nothing;
    return Give(key, found->key);
}

Decoded DecodeCharacter(int ch, PcKey& key)
{
    // Must come before the conversion, since character 0 in a PcKey marks an extended key.
    if (ch == 0) return Give(key, Extended(ScanCtrlAt));  // Ctrl+@: a PC gives it as an extended key
    if (ch == 0x7F || ch == PcBackspace) return Give(key, PcKey{PcBackspace, 0});
    // U+00E9 becomes 82h, while a character without a code page 437 glyph, such as the euro sign,
    // is dropped.
    int byte = UnicodeToCp437(static_cast<char32_t>(ch));
    if (byte < 0) return Decoded::Nothing;
    return Give(key, PcKey{static_cast<uint8_t>(byte), 0});
}

// Letters are folded to lower case first, so Alt+A and Alt+a both give scan code 30. The digits
// run from 1, with 0 last: Alt+3 gives 122 and Alt+0 gives 129.
Decoded DecodeAlt(int ch, PcKey& key)
{
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') return Give(key, Extended(altLetterScanCodes[ch - 'a']));
    if (ch >= '1' && ch <= '9') return Give(key, Extended(static_cast<uint8_t>(ScanAltOne + ch - '1')));
    if (ch == '0') return Give(key, Extended(ScanAltOne + 9));
    return DecodeCharacter(ch, key);  // no Alt form on the PC: the key alone
}

// A control sequence: parameter bytes, intermediate bytes, one final byte.
struct Sequence {
    std::string parameters;
    int final = 0;
};

// Collects up to the final byte: "1;5A" leaves parameters "1;5" and final 'A'. On false the
// sequence broke off, and what was read of it is lost except for the input put back.
bool ReadSequence(const KeySource& source, Sequence& sequence)
{
    TermInput input{};
    while (Next(source, input)) {
        int ch = input.value;
        if (input.functionKey || ch < 0x20 || ch > 0x7E) {
            source.unget(source.context, input);  // not part of it: the start of the next key
            return false;
        }
        // The range check above leaves 20h-7Eh, so from 40h up this is the final byte.
        if (ch >= 0x40) {
            sequence.final = ch;
            return true;
        }
        if (ch >= 0x30) sequence.parameters.push_back(static_cast<char>(ch));
        // intermediate bytes (20h-2Fh) change none of the keys we know
    }
    return false;
}

// "1;5" gives 1 and the modifier 5 (1 + bits: 1 shift, 2 alt, 4 ctrl).
void SplitParameters(const std::string& parameters, int& number, Modifier& modifier)
{
    number = 0;
    int second = 0;
    bool afterSemicolon = false;
    for (char ch : parameters) {
        if (ch == ';') {
            afterSemicolon = true;
        } else if (ch >= '0' && ch <= '9') {
            int& target = afterSemicolon ? second : number;
            // The cap keeps a long run of digits from overflowing the int; 1000 matches no key
            // number.
            target = std::min(target * 10 + (ch - '0'), 1000);
        }
    }
    // A missing second parameter, 0 or 1 means no modifier. A 6 gives bits 5, shift and ctrl; the
    // table has no column for combinations, so ctrl wins over alt, and alt over shift.
    int bits = second > 1 ? second - 1 : 0;
    modifier = bits & 4 ? Ctrl : bits & 2 ? Alt : bits & 1 ? Shift : Plain;
}

// Finals shared by CSI and SS3: cursor keys, Home, End, F1-F4.
int LetterKey(int final)
{
    switch (final) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F1 + 1;
    case 'R': return F1 + 2;
    case 'S': return F1 + 3;
    default: return -1;
    }
}

// ESC [ n ~ as VT220 and xterm number the editing and function keys.
int TildeKey(int number)
{
    switch (number) {
    case 1: case 7: return Home;
    case 4: case 8: return End;
    case 2: return Insert;
    case 3: return Delete;
    case 5: return PgUp;
    case 6: return PgDn;
    case 23: return F11;
    case 24: return F12;
    default:
        // The numbering skips 16: 15 gives F5, 17 gives F6 and 21 gives F10.
        if (number >= 11 && number <= 15) return F1 + number - 11;
        if (number >= 17 && number <= 21) return F1 + 5 + number - 17;
        return -1;
    }
}

// Takes an int so that the -1 of LetterKey and TildeKey is caught here, before it could index the
// scan code table.
Decoded GiveNamed(int named, Modifier modifier, PcKey& key)
{
    if (named < 0) return Decoded::Nothing;
    return Give(key, Named(static_cast<NamedKey>(named), modifier));
}

// The Linux console sends F1-F5 as ESC [ [ A .. ESC [ [ E.
Decoded DecodeLinuxFunctionKey(const KeySource& source, PcKey& key)
{
    TermInput input{};
    if (!Next(source, input)) return Decoded::Nothing;
    if (input.functionKey || input.value < 'A' || input.value > 'E') {
        source.unget(source.context, input);
        return Decoded::Nothing;
    }
    return GiveNamed(F1 + input.value - 'A', Plain, key);
}

Decoded DecodeCsi(const KeySource& source, PcKey& key)
{
    TermInput input{};
    // Nothing followed, so this was Alt+[, which has no scan code of its own and comes out as a
    // plain '['.
    if (!Next(source, input)) return DecodeAlt('[', key);
    if (!input.functionKey && input.value == '[') return DecodeLinuxFunctionKey(source, key);
    // That was only a look ahead; ReadSequence needs the sequence from its first byte.
    source.unget(source.context, input);
    Sequence sequence;
    if (!ReadSequence(source, sequence)) return Decoded::Nothing;
    int number = 0;
    Modifier modifier = Plain;
    SplitParameters(sequence.parameters, number, modifier);
    // "3;5~" is Delete with Ctrl, scan code 147.
    if (sequence.final == '~') return GiveNamed(TildeKey(number), modifier, key);
    if (sequence.final == 'Z') return Give(key, Extended(ScanShiftTab));
    return GiveNamed(LetterKey(sequence.final), modifier, key);
}

// Application keypad: ESC O p .. ESC O y are the digits, and so on.
int KeypadCharacter(int final)
{
    // 't' gives '4'.
    if (final >= 'p' && final <= 'y') return '0' + final - 'p';
    switch (final) {
    case 'M': return PcEnter;
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return -1;
    }
}

Decoded DecodeSs3(const KeySource& source, PcKey& key)
{
    TermInput input{};
    // ESC O with nothing after it is Alt+O, scan code 24.
    if (!Next(source, input)) return DecodeAlt('O', key);
    source.unget(source.context, input);
    Sequence sequence;
    if (!ReadSequence(source, sequence)) return Decoded::Nothing;
    // The keypad finals and those of LetterKey do not overlap, so a -1 here leaves the cursor and
    // function keys to be tried.
    int keypad = KeypadCharacter(sequence.final);
    if (keypad >= 0) return Give(key, PcKey{static_cast<uint8_t>(keypad), 0});
    int number = 0;
    Modifier modifier = Plain;
    SplitParameters(sequence.parameters, number, modifier);
    return GiveNamed(LetterKey(sequence.final), modifier, key);
}

Decoded DecodeEscape(const KeySource& source, PcKey& key)
{
    TermInput input{};
    // Nothing has arrived behind it, so it is the Esc key itself.
    if (!Next(source, input)) return Give(key, PcKey{Esc, 0});
    if (input.functionKey) {
        // Terminals send Alt with a cursor or function key as a modified
        // sequence, never as Esc first: this is Esc typed just before it.
        source.unget(source.context, input);
        return Give(key, PcKey{Esc, 0});
    }
    switch (input.value) {
    case '[': return DecodeCsi(source, key);
    case 'O': return DecodeSs3(source, key);
    case Esc:
        source.unget(source.context, input);  // Esc typed twice: two keys
        // The second Esc starts the next call afresh: Esc Esc [ A gives Esc, then Up.
        return Give(key, PcKey{Esc, 0});
    // Esc then x is Alt+x, scan code 45.
    default: return DecodeAlt(input.value, key);
    }
}

}  // namespace

Decoded DecodeKey(const KeySource& source, PcKey& key)
{
    TermInput input{};
    // The one read that waits, and so the only place that can report End.
    if (!source.next(source.context, true, input)) return Decoded::End;
    // Checked before the value is looked at, because function codes and code points overlap:
    // KEY_UP has the same number as U+0103.
    if (input.functionKey) return DecodeFunctionKey(input.value, key);
    if (input.value == Esc) return DecodeEscape(source, key);
    return DecodeCharacter(input.value, key);
}

void MapFunctionKey(int code, PcKey key)
{
    // Goes in front because the search stops at the first match, so a new mapping overrides an
    // earlier one for the same code.
    functionKeys.insert(functionKeys.begin(), FunctionKey{code, key});
}
