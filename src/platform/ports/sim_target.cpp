// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/sim_target.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keeps the reset state of a simulated target across runs in an append-only log. Opening reads the
// last line back, turns that state into the port's level bits and appends a line for it; LogTarget
// then adds one line per call through the descriptor handed back.
constexpr const char* HeldWord = "held";
constexpr const char* RunningWord = "running";
constexpr size_t TailSize = 64;  // more than one line
constexpr long MicrosecondsPerSecond = 1000000;
constexpr long NanosecondsPerMicrosecond = 1000;

// The last line of the log says held or running; a new log says nothing.
bool LastSaysHeld(int fd, bool& held)
{
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size <= 0) return false;
    char tail[TailSize + 1] = {};
    // Only the tail is read: a log of 100 bytes is read from 36, a shorter one from 0.
    const off_t from = size > static_cast<off_t>(TailSize) ? size - static_cast<off_t>(TailSize) : 0;
    const ssize_t got = pread(fd, tail, TailSize, from);
    if (got <= 0) return false;
    const std::string text(tail, static_cast<size_t>(got));
    // Skipping the closing newline first keeps the search below from finding an empty last line:
    // "5 held\n9 running\n" gives "9 running".
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return false;
    const size_t start = text.find_last_of('\n', end);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    const std::string last = text.substr(first, end + 1 - first);
    held = last.find(HeldWord) != std::string::npos;
    return true;
}

// Digits of value into at, backwards from its end; gives the first digit.
char* PutDecimal(char* end, unsigned long long value)
{
    // The loop body runs before the test so that zero still gets a digit.
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

}  // namespace

int OpenTargetLog(const std::string& boardPath, ResetLine line, uint8_t& level, std::string& error)
{
    const std::string path = boardPath + TargetLogSuffix;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    bool held = false;
    // Without an earlier line the reset line counts as low, which leaves a target running if high
    // holds it and held otherwise.
    const Target target = LastSaysHeld(fd, held) ? (held ? Target::Held : Target::Running)
                                                 : (line.holdsHigh ? Target::Running : Target::Held);
    level = ResetLevelBits(line, target);
    LogTarget(fd, target);
    return fd;
}

void LogTarget(int fd, Target target)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto microseconds = static_cast<unsigned long long>(now.tv_sec) * MicrosecondsPerSecond +
                              static_cast<unsigned long long>(now.tv_nsec / NanosecondsPerMicrosecond);
    // Filled from the back, so the number's length need not be known: newline, word of at most 7,
    // space and up to 20 digits take 29 bytes.
    char line[48];
    char* end = line + sizeof line;
    const char* word = target == Target::Held ? HeldWord : RunningWord;
    const size_t wordLength = std::strlen(word);
    *--end = '\n';
    end -= wordLength;
    std::memcpy(end, word, wordLength);
    *--end = ' ';
    char* start = PutDecimal(end, microseconds);
    // One write carries the whole line, and O_APPEND puts it at the end wherever the descriptor
    // stood.
    const ssize_t written = write(fd, start, static_cast<size_t>(line + sizeof line - start));
    (void)written;  // a log that cannot be written loses a line, not the run
}
