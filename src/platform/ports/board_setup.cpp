// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/board_setup.h"

#include <string>

namespace {

constexpr const char* TypePrefix = "27";  // then a C on CMOS chips, then the rest of the number
constexpr char CmosLetter = 'C';
constexpr const char* TypeList = "2764, 27128, 27256, 27512 or 27010; also as on CMOS chips, 27C256";
constexpr const char* SwapForm = "as swap=A13:A14 or swap=D0:D7";

constexpr EpromType epromTypes[] = {
    {"2764", 0x2000, 13},
    {"27128", 0x4000, 14},
    {"27256", 0x8000, 15},
    {"27512", 0x10000, 16},
    {"27010", 0x20000, 17},
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "27256" or "27C256" (either case of the C) as the table names it.
const EpromType* FindType(const std::string& text, bool& withC)
{
    std::string name = text;
    withC = name.size() > 2 && StartsWith(name, TypePrefix) && Upper(name[2]) == CmosLetter;
    if (withC) name.erase(2, 1);
    for (const EpromType& type : epromTypes)
        if (name == type.name) return &type;
    return nullptr;
}

// One line: its letter (either case) and a number below the socket's lines.
struct Line {
    char letter;  // 'A' or 'D'
    int number;
};

bool ParseLine(const std::string& text, Line& line)
{
    if (text.size() < 2 || text.size() > 3 || text.find_first_not_of("0123456789", 1) != std::string::npos)
        return false;
    line.letter = Upper(text[0]);
    if (line.letter != 'A' && line.letter != 'D') return false;
    line.number = std::stoi(text.substr(1));
    return true;
}

std::string LineName(char letter, int number) { return letter + std::to_string(number); }

// The swap option already holding the line, or null.
const LineSwap* SwapHolding(const LineSwap* swaps, int count, int number)
{
    for (int i = 0; i < count; ++i)
        if (swaps[i].first == number || swaps[i].second == number) return &swaps[i];
    return nullptr;
}

std::string SwapText(char letter, const LineSwap& swap)
{
    return LineName(letter, swap.first) + "/" + LineName(letter, swap.second);
}

// A swapped address line the type's socket does not have: the swap could not
// be wired.
bool SwapsFitType(const BoardSetup& setup, std::string& error)
{
    if (!setup.type) return true;
    for (int i = 0; i < setup.addressSwapCount; ++i) {
        const LineSwap& swap = setup.addressSwaps[i];
        if (swap.first < setup.type->addressLines && swap.second < setup.type->addressLines) continue;
        error = "a " + EpromTypeName(setup) + " has address lines A0-A" +
                std::to_string(setup.type->addressLines - 1) + ", so " + SwapText('A', swap) + " cannot be swapped";
        return false;
    }
    return true;
}

}  // namespace

bool ParseBoardType(const std::string& text, BoardSetup& setup, std::string& error)
{
    if (setup.type) {
        error = "the EPROM type is already given as type=" + EpromTypeName(setup);
        return false;
    }
    bool withC = false;
    const EpromType* type = FindType(text, withC);
    if (!type) {
        error = "not an EPROM type the board stands in for (" + std::string(TypeList) + ")";
        return false;
    }
    setup.type = type;
    setup.typeWithC = withC;
    return SwapsFitType(setup, error);
}

bool ParseLineSwap(const std::string& lines, BoardSetup& setup, std::string& error)
{
    const size_t colon = lines.find(':');
    Line first{}, second{};
    if (colon == std::string::npos || !ParseLine(lines.substr(0, colon), first) ||
        !ParseLine(lines.substr(colon + 1), second)) {
        error = std::string("expected two address lines or two data lines, ") + SwapForm;
        return false;
    }
    if (first.letter != second.letter) {
        error = "an address line swaps with an address line, a data line with a data line";
        return false;
    }
    const bool address = first.letter == 'A';
    const int lineCount = address ? SocketAddressLines : SocketDataLines;
    if (first.number >= lineCount || second.number >= lineCount) {
        error = address ? "the address lines are A0-A16" : "the data lines are D0-D7";
        return false;
    }
    if (first.number == second.number) {
        error = "a line swaps with another line";
        return false;
    }
    LineSwap* swaps = address ? setup.addressSwaps : setup.dataSwaps;
    int& count = address ? setup.addressSwapCount : setup.dataSwapCount;
    for (const int number : {first.number, second.number}) {
        if (const LineSwap* held = SwapHolding(swaps, count, number)) {
            error = LineName(first.letter, number) + " is already swapped with " +
                    LineName(first.letter, held->first == number ? held->second : held->first);
            return false;
        }
    }
    swaps[count++] = {static_cast<uint8_t>(first.number), static_cast<uint8_t>(second.number)};
    return SwapsFitType(setup, error);
}

namespace {

template <typename Word>
Word SwapBits(Word word, const LineSwap* swaps, int count)
{
    for (int i = 0; i < count; ++i) {
        const Word first = static_cast<Word>(Word{1} << swaps[i].first);
        const Word second = static_cast<Word>(Word{1} << swaps[i].second);
        if (((word & first) != 0) != ((word & second) != 0)) word = static_cast<Word>(word ^ (first | second));
    }
    return word;
}

std::string JoinSwaps(char letter, const LineSwap* swaps, int count, std::string text)
{
    for (int i = 0; i < count; ++i) {
        if (!text.empty()) text += " and ";
        text += SwapText(letter, swaps[i]);
    }
    return text;
}

}  // namespace

const EpromType* SmallestEpromType(uint32_t address)
{
    for (const EpromType& type : epromTypes)
        if (address < type.size) return &type;
    return nullptr;
}

int32_t SwapAddressLines(const BoardSetup& setup, int32_t address)
{
    const auto swapped = SwapBits(static_cast<uint32_t>(address), setup.addressSwaps, setup.addressSwapCount);
    return static_cast<int32_t>(swapped);
}

uint8_t SwapDataLines(const BoardSetup& setup, uint8_t value)
{
    return SwapBits(value, setup.dataSwaps, setup.dataSwapCount);
}

std::string EpromTypeName(const BoardSetup& setup)
{
    if (!setup.type) return {};
    std::string name = setup.type->name;
    if (setup.typeWithC) name.insert(2, 1, CmosLetter);
    return name;
}

std::string DescribeBoardSetup(const BoardSetup& setup)
{
    std::string swaps = JoinSwaps('A', setup.addressSwaps, setup.addressSwapCount, {});
    swaps = JoinSwaps('D', setup.dataSwaps, setup.dataSwapCount, swaps);
    std::string text = setup.type ? "a " + EpromTypeName(setup) : "";
    if (!swaps.empty()) text += (text.empty() ? "" : "; ") + swaps + " swapped";
    return text;
}
