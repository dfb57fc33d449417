// Shared harness of the two hex loader fuzz targets. The first input byte
// picks verify and the offset; the rest is the file. A small board behind
// the port decodes every write the link clocks out, so each written address
// is compared with the writes a plain reading of the records gives.
#pragma once
#include "images/hex_loader.h"
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/ports/port_backend.h"
#include "screen/hex_text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hexfuzz {

struct Write {
    uint32_t address;
    uint8_t value;
    bool operator==(const Write&) const = default;
};

constexpr uint32_t BoardMask = 0x3FFFF;   // the 18 address bits the link sends
constexpr uint16_t PortBase = 0x378;
constexpr uint8_t Erased = 0xFF;
constexpr int32_t offsets[8] = {0, 0x1000, 0x10020, -0x10, 0x1FFFF, 0x7FFFFFFF, 0x20000, 0x100};

// Writes to 1200h-12FFh are dropped, so verify has something to find.
inline bool Stuck(uint32_t address) { return (address & 0x1FF00) == 0x1200; }

struct Board {
    uint8_t ram[BoardMask + 1];
    uint8_t data = 0;
    uint8_t byteBits[24];
    int byteClocks = 0;
    uint8_t highBits = 0;
    int highClocks = 0;
    uint32_t readAddress = 0;
    int readBit = 0;
    std::vector<Write> writes;
};

inline Board board;

inline uint8_t ShiftedByte(int first)
{
    uint8_t value = 0;
    for (int i = first; i < first + 8; ++i) value = static_cast<uint8_t>(value << 1 | (~board.byteBits[i] & 1));
    return value;
}

inline uint32_t ClockedAddress()
{
    uint32_t high = ~board.highBits & 3u;
    return high << 16 | uint32_t{ShiftedByte(0)} << 8 | ShiftedByte(8);
}

inline void BoardControl(uint8_t value)
{
    switch (value) {
    case 0x03:
        if (board.byteClocks == 24) board.byteClocks = board.highClocks = 0;
        board.byteBits[board.byteClocks++] = board.data;
        break;
    case 0x01:
        if (board.highClocks++ == 0) board.highBits = board.data;
        break;
    case 0x04: {
        uint32_t address = ClockedAddress();
        uint8_t value = ShiftedByte(16);
        board.writes.push_back({address, value});
        if (!Stuck(address)) board.ram[address] = value;
        break;
    }
    case 0x0A:
        board.readAddress = ClockedAddress();
        board.readBit = 0;
        break;
    case 0x09:
        ++board.readBit;
        break;
    default:
        break;
    }
}

inline void BoardWrite(void*, int reg, uint8_t value)
{
    if (reg == DataRegister) board.data = value;
    if (reg == ControlRegister) BoardControl(value);
}

inline uint8_t BoardRead(void*, int reg)
{
    if (reg != StatusRegister || board.readBit > 7) return 0;
    return (board.ram[board.readAddress] >> (7 - board.readBit) & 1) ? 0x80 : 0x00;
}

inline const PortBackend boardBackend{"fuzz board", BoardWrite, BoardRead, nullptr};

// ------------------------------------------------------------ reference

struct Expected {
    std::vector<Write> writes;
    bool failed = false;
};

inline std::string Field(const std::string& line, std::size_t at, std::size_t width)
{
    return at < line.size() ? line.substr(at, width) : std::string();
}

inline uint32_t LongField(const std::string& line, std::size_t at, std::size_t width)
{
    int32_t value = 0;
    HexToLong(Field(line, at, width), value);
    return static_cast<uint32_t>(value);
}

// The file's lines as the loaders must see them.
inline std::vector<std::string> Lines(std::string text)
{
    text = text.substr(0, text.find('\x1A'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size();
        char ch = end ? '\n' : text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (!line.empty()) lines.push_back(line.substr(0, 255));
            line.clear();
        } else {
            line.push_back(ch);
        }
    }
    return lines;
}

// Adds the writes of count data bytes from field position at; false when
// verify stops the load.
inline bool ExpectData(Expected& expected, const std::string& line, std::size_t at, uint32_t address,
                       unsigned count, bool verify)
{
    for (unsigned i = 0; i < count; ++i) {
        auto value = static_cast<uint8_t>(HexToWord(Field(line, at + 2 * i, 2)));
        uint32_t target = (address + i) & BoardMask;
        expected.writes.push_back({target, value});
        if (verify && Stuck(target) && value != Erased) {
            expected.failed = true;
            return false;
        }
    }
    return true;
}

// Loads the input with loader and checks the board's writes against
// reference (which reads the same text, offset and verify flag).
inline int RunOne(const uint8_t* input, std::size_t size,
                  void (*loader)(const std::string&, int32_t, uint8_t&),
                  Expected (*reference)(const std::string&, int32_t, bool))
{
    if (size == 0) return 0;
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/romux-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
        UseHeadlessConsole();
        SetDelayUnit(0);
        AttachPort(1, PortBase, &boardBackend, nullptr);
        SelectPort(PortBase);
    }
    bool verify = input[0] & 1;
    int32_t offset = offsets[(input[0] >> 1) & 7];
    std::string text(reinterpret_cast<const char*>(input + 1), size - 1);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    static bool erased = false;
    if (!erased) std::fill(std::begin(board.ram), std::end(board.ram), Erased);
    erased = true;
    for (const Write& w : board.writes) board.ram[w.address] = Erased;  // undo the last input
    board.writes.clear();
    board.byteClocks = board.highClocks = 0;
    ResetConsole();
    settings.verify = verify;
    uint8_t result = 77;
    loader(path, offset, result);

    Expected expected = reference(text, offset, verify);
    if (result != 0 || loadFailed != expected.failed) std::abort();
    if (board.writes != expected.writes) {
        std::fprintf(stderr, "writes differ: %zu made, %zu expected\n", board.writes.size(),
                     expected.writes.size());
        for (std::size_t i = 0; i < board.writes.size() || i < expected.writes.size(); ++i) {
            if (i < board.writes.size() && i < expected.writes.size() && board.writes[i] == expected.writes[i])
                continue;
            if (i < board.writes.size())
                std::fprintf(stderr, "made %05X=%02X ", board.writes[i].address, board.writes[i].value);
            if (i < expected.writes.size())
                std::fprintf(stderr, "expected %05X=%02X", expected.writes[i].address, expected.writes[i].value);
            std::fprintf(stderr, "\n");
            break;
        }
        std::abort();
    }
    return 0;
}

}  // namespace hexfuzz
