// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr size_t TraceBufferSize = 64 * 1024;
constexpr size_t LongestLine = 32;
constexpr char HexDigits[] = "0123456789abcdef";

int traceFd = -1;
char buffer[TraceBufferSize];
size_t used = 0;     // whole lines only
size_t flushed = 0;  // of those, already in the file
int firstWriteError = 0;

// One writer at a time. A lock-free flag rather than a mutex, because the
// close runs in a signal handler too.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
// This thread holds the flag: a signal handler that interrupted it must not
// wait for itself. What it interrupted never resumes (the handler ends the
// process), and a line is only counted once it is whole.
thread_local bool holding = false;

bool Acquire()
{
    if (holding) return false;
    while (writing.test_and_set(std::memory_order_acquire)) sched_yield();
    holding = true;
    return true;
}

void Release(bool acquired)
{
    if (!acquired) return;
    holding = false;
    writing.clear(std::memory_order_release);
}

void Flush()
{
    while (flushed < used) {
        ssize_t n = write(traceFd, buffer + flushed, used - flushed);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk loses the rest of the trace, not the run; the
            // loss is told at the end.
            if (firstWriteError == 0) firstWriteError = n < 0 ? errno : ENOSPC;
            break;
        }
        flushed += static_cast<size_t>(n);
    }
    used = 0;
    flushed = 0;
}

// Hexadecimal without prefix or leading zeros, at least minDigits digits.
size_t PutHex(char* at, unsigned value, int minDigits)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0 || n < minDigits);
    size_t length = 0;
    while (n > 0) at[length++] = digits[--n];
    return length;
}

void Append(const char* line, size_t length)
{
    const bool acquired = Acquire();
    if (traceFd >= 0) {
        if (used + length > TraceBufferSize) Flush();
        std::memcpy(buffer + used, line, length);
        used += length;
    }
    Release(acquired);
}

void PutLine(const char* verb, size_t verbLength, unsigned first, int firstDigits, const uint8_t* value)
{
    char line[LongestLine];
    std::memcpy(line, verb, verbLength);
    size_t length = verbLength + PutHex(line + verbLength, first, firstDigits);
    if (value) {
        line[length++] = ' ';
        length += PutHex(line + length, *value, 2);
    }
    line[length++] = '\n';
    Append(line, length);
}

}  // namespace

std::atomic<bool> traceOn{false};

bool OpenTrace(const char* path, std::string& error)
{
    CloseTrace();
    firstWriteError = 0;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool acquired = Acquire();
    traceFd = fd;
    Release(acquired);
    traceOn = true;
    return true;
}

void CloseTrace()
{
    const bool acquired = Acquire();
    if (traceFd >= 0) {
        traceOn = false;
        Flush();
        close(traceFd);
        traceFd = -1;
    }
    Release(acquired);
}

void DropTrace()
{
    const bool acquired = Acquire();
    used = 0;
    flushed = 0;
    Release(acquired);
    CloseTrace();
}

bool TraceIsFile(dev_t device, ino_t inode)
{
    struct stat st {};
    return traceFd >= 0 && fstat(traceFd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

int TraceWriteError() { return firstWriteError; }

void TraceOut(uint16_t port, uint8_t value) { PutLine("out ", 4, port, 1, &value); }

void TraceIn(uint16_t port, uint8_t value) { PutLine("in ", 3, port, 1, &value); }

void TraceDelay(unsigned units) { PutLine("delay ", 6, units, 1, nullptr); }
