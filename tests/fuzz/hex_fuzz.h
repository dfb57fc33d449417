// SPDX-License-Identifier: GPL-2.0-or-later
// Shared harness of the two hex loader fuzz targets. The first input byte
// picks verify and the offset; the rest is the file. The loader's image
// writer is replaced by one that records every byte, so each write (emulator
// and image address, value) is compared with the writes a plain reading of
// the records gives.
#pragma once
#include "images/hex_loader.h"
#include "images/image_sink.h"
#include "tools/load_dialog.h"
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"
#include "screen/hex_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hexfuzz {

struct Write {
    uint32_t address;
    uint32_t imageAddress;
    uint8_t value;
    bool operator==(const Write&) const = default;
};

constexpr uint8_t Erased = 0xFF;
constexpr uint32_t MemoryMask = 0x1FFFF;
constexpr int32_t offsets[8] = {0, 0x1000, 0x10020, -0x10, 0x1FFFF, 0x7FFFFFFF, 0x20000, 0x100};

// A block of the board that keeps its erased bytes, so verify has something
// to find: 1200h-12FFh of each 128 KB.
inline bool Stuck(uint32_t address) { return (address & 0x1FF00) == 0x1200; }

struct Recorder {
    std::vector<Write> writes;
    int begins = 0;
    int finishes = 0;
    bool complete = false;
};

inline Recorder recorder;

inline void RecordBegin(void*) { ++recorder.begins; }

// The verify read of a stuck byte gives the erased value.
inline Status RecordWrite(void*, const ImageByte& byte)
{
    auto address = static_cast<uint32_t>(byte.address);
    recorder.writes.push_back({address, byte.imageAddress, byte.value});
    const bool same = !settings.verify || !Stuck(address) || byte.value == Erased;
    return same ? Status::Ok : Status::VerifyDifference;
}

inline void RecordFinish(void*, Status status)
{
    ++recorder.finishes;
    recorder.complete = status == Status::Ok;
}

inline ImageSink RecordingSink()
{
    ImageSink sink;
    sink.write = RecordWrite;
    sink.begin = RecordBegin;
    sink.finish = RecordFinish;
    return sink;
}

// ------------------------------------------------------------ reference

constexpr const char* InvalidText = "Invalid file type";

struct Expected {
    std::vector<Write> writes;
    bool failed = false;
    std::string message;  // what follows " Loading..." on the progress line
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

// The file's lines as the loaders must see them, numbered from 1 with the
// empty ones counted (and left for the caller to skip).
struct Line {
    unsigned number;
    std::string text;
};

inline std::vector<Line> Lines(std::string text)
{
    text = text.substr(0, text.find('\x1A'));
    std::vector<Line> lines;
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size();
        char ch = end ? '\n' : text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (!end || !line.empty()) lines.push_back({static_cast<unsigned>(lines.size() + 1), line});
            line.clear();
        } else {
            line.push_back(ch);
        }
    }
    return lines;
}

inline bool Refuse(Expected& expected, std::string message)
{
    expected.failed = true;
    expected.message = std::move(message);
    return false;
}

// A record's frame: from at, pairs byte fields of two hex digits each whose
// low byte of the sum is sum, then blanks at most.
inline bool ExpectFrame(Expected& expected, const Line& line, std::size_t at, unsigned pairs, uint8_t sum)
{
    std::size_t end = at + 2 * std::size_t{pairs};
    if (line.text.size() < end) return Refuse(expected, InvalidText);
    for (std::size_t i = end; i < line.text.size(); ++i)
        if (line.text[i] != ' ' && line.text[i] != '\t') return Refuse(expected, InvalidText);
    for (std::size_t i = at; i < end; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line.text[i]))) return Refuse(expected, InvalidText);
    unsigned total = 0;
    for (unsigned i = 0; i < pairs; ++i) total += HexToWord(Field(line.text, at + 2 * i, 2));
    if ((total & 0xFF) != sum) return Refuse(expected, "Checksum error in line " + std::to_string(line.number));
    return true;
}

// Adds the writes of count data bytes from field position at, to address
// up and image address up; false when verify stops the load.
inline bool ExpectData(Expected& expected, const std::string& line, std::size_t at, uint32_t address,
                       uint32_t imageAddress, unsigned count, bool verify)
{
    for (unsigned i = 0; i < count; ++i) {
        auto value = static_cast<uint8_t>(HexToWord(Field(line, at + 2 * i, 2)));
        uint32_t target = address + i;
        expected.writes.push_back({target, imageAddress + i, value});
        if (verify && Stuck(target) && value != Erased) return Refuse(expected, "Writing ROMUX error...");
    }
    return true;
}

// What stands behind " Loading..." on the progress line (row 2).
inline std::string ProgressMessage(std::size_t length)
{
    const uint16_t* cells = VideoMemory(ColourSegment);
    std::string text;
    for (std::size_t x = 11; x < 11 + length && x < std::size_t{ScreenColumns}; ++x)
        text.push_back(static_cast<char>(cells[ScreenColumns + x] & 0xFF));
    return text;
}

// Loads the input with loader and checks the writer's bytes against
// reference (which reads the same text, offset and verify flag).
inline int RunOne(const uint8_t* input, std::size_t size,
                  FileType loader,
                  Expected (*reference)(const std::string&, int32_t, bool))
{
    if (size == 0) return 0;
    static std::string path;
    if (path.empty()) {
        // A file in memory, named through /proc: nothing is left behind
        // however the fuzzer ends.
        const int fd = memfd_create("romux-fuzz", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
        UseHeadlessConsole();
    }
    bool verify = input[0] & 1;
    int32_t offset = offsets[(input[0] >> 1) & 7];
    std::string text(reinterpret_cast<const char*>(input + 1), size - 1);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    recorder = Recorder{};
    ResetConsole();
    settings.verify = verify;
    const Outcome outcome = LoadIntoMemory({path, loader, All, offset}, RecordingSink());
    const bool failed = outcome.status != Status::Ok;

    Expected expected = reference(text, offset, verify);
    if (!outcome.opened || failed != expected.failed) std::abort();
    if (recorder.begins != 1 || recorder.finishes != 1 || recorder.complete == failed) std::abort();
    if (ProgressMessage(expected.message.size()) != expected.message) {
        std::fprintf(stderr, "progress line says \"%s\", expected \"%s\"\n",
                     ProgressMessage(expected.message.size()).c_str(), expected.message.c_str());
        std::abort();
    }
    const std::vector<Write>& made = recorder.writes;
    if (made != expected.writes) {
        std::fprintf(stderr, "writes differ: %zu made, %zu expected\n", made.size(), expected.writes.size());
        for (std::size_t i = 0; i < made.size() || i < expected.writes.size(); ++i) {
            if (i < made.size() && i < expected.writes.size() && made[i] == expected.writes[i]) continue;
            if (i < made.size())
                std::fprintf(stderr, "made %05X (%08X)=%02X ", made[i].address, made[i].imageAddress, made[i].value);
            if (i < expected.writes.size())
                std::fprintf(stderr, "expected %05X (%08X)=%02X", expected.writes[i].address,
                             expected.writes[i].imageAddress, expected.writes[i].value);
            std::fprintf(stderr, "\n");
            break;
        }
        std::abort();
    }
    return 0;
}

}  // namespace hexfuzz
