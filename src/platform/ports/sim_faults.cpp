// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/sim_faults.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Turns fault options into fields of SimFaults, then works out what those faults do to an address,
// a byte, a repeated read or a clock. ParseSimFault picks a parser by prefix and fills one fault
// per call, so repeated calls on the same struct combine different faults. The remaining functions
// keep no state: the caller passes in the faults and, for a flaky cell, the read count.
constexpr const char* AddressOption = "addr=";
constexpr const char* DataOption = "data=";
constexpr const char* SlowOption = "slow=";
constexpr const char* FlakyOption = "flaky=";
constexpr int Hexadecimal = 16;
constexpr uint32_t BoardAddresses = uint32_t{1} << 18;
constexpr int AddressLines = 18;
constexpr int DataLines = 8;
constexpr int Decimal = 10;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "A12:0": the line's letter (either case), its number below lines, a colon
// and the level.
bool ParseStuckLine(const std::string& text, char letter, int lines, int& line, bool& level)
{
    if (text.size() < 4 || (text[0] != letter && text[0] != letter - 'A' + 'a')) return false;
    const size_t colon = text.find(':');
    // Exactly one character may follow the colon: in "A12:0" it stands at 3 and the size is 5.
    if (colon == std::string::npos || colon + 2 != text.size() || (text[colon + 1] != '0' && text[colon + 1] != '1'))
        return false;
    const std::string number = text.substr(1, colon - 1);
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::atoi(number.c_str());
    // Line and level are stored only after this last check, so a refused "A18:0" leaves the fault
    // as it was.
    if (n >= lines) return false;
    line = n;
    level = text[colon + 1] == '1';
    return true;
}

bool ParseSlow(const std::string& text, unsigned long long& nanoseconds)
{
    // Digits only, because strtoull would also take leading blanks and a sign.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and never clears it, so an older error would refuse
    // a good number.
    errno = 0;
    nanoseconds = std::strtoull(text.c_str(), &end, Decimal);
    return errno == 0 && *end == '\0';
}

// A board address in at most five hex digits.
bool ParseFlaky(const std::string& text, int32_t& address)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, Hexadecimal);
    // Five digits reach FFFFF but the board ends at 3FFFF; the bound also keeps the address clear
    // of the negative "none".
    if (value >= BoardAddresses) return false;
    address = static_cast<int32_t>(value);
    return true;
}

template <typename Word>
Word Stuck(Word word, int line, bool level)
{
    if (line < 0) return word;
    const Word bit = static_cast<Word>(Word{1} << line);
    return static_cast<Word>(level ? word | bit : word & ~bit);
}

}  // namespace

bool ParseSimFault(const std::string& option, SimFaults& faults)
{
    if (StartsWith(option, AddressOption))
        return ParseStuckLine(option.substr(std::strlen(AddressOption)), 'A', AddressLines, faults.addressLine,
                              faults.addressLevel);
    if (StartsWith(option, DataOption))
        return ParseStuckLine(option.substr(std::strlen(DataOption)), 'D', DataLines, faults.dataLine,
                              faults.dataLevel);
    if (StartsWith(option, SlowOption)) return ParseSlow(option.substr(std::strlen(SlowOption)), faults.slowNanoseconds);
    if (StartsWith(option, FlakyOption)) return ParseFlaky(option.substr(std::strlen(FlakyOption)), faults.flakyAddress);
    return false;
}

uint32_t FaultyAddress(const SimFaults& faults, uint32_t address)
{
    return Stuck(address, faults.addressLine, faults.addressLevel);
}

uint8_t FaultyData(const SimFaults& faults, uint8_t value) { return Stuck(value, faults.dataLine, faults.dataLevel); }

uint8_t FlakyData(const SimFaults& faults, uint32_t address, unsigned long long reads, uint8_t value)
{
    // Reads count from 1, so the first gives the true byte and the second the flipped one.
    if (faults.flakyAddress < 0 || address != static_cast<uint32_t>(faults.flakyAddress) || reads % 2 != 0)
        return value;
    // Every bit flips, so no value of the cell reads back the same twice.
    return static_cast<uint8_t>(~value);
}

bool ClockTooShort(const SimFaults& faults, unsigned long long nanoseconds)
{
    // Strictly less: under "slow=300" 299 is too short and 300 is enough, while 0 lets every clock
    // pass.
    return nanoseconds < faults.slowNanoseconds;
}
