// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <climits>
#include <ctime>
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

// One writer at a time. A lock-free flag rather than a mutex, because a
// fault's handler closes the trace too.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
// This thread holds the flag or is about to take it: a fault's handler that
// interrupted it must not wait for itself. Set before the flag is taken and
// cleared after it is given back, so that no moment is left where the
// handler would wait on this thread.
thread_local volatile bool holding = false;
// Set in a fault's handler: the flag is tried once, never waited for.
volatile sig_atomic_t mustNotWait = 0;

// A pipe is written whole lines at a time and without blocking, so that a
// stop that comes while the reader keeps the pipe full cuts the trace there
// rather than waiting for it; the line that says so gets room of its own.
bool toPipe = false;
volatile sig_atomic_t stopComing = 0;
constexpr char CutLine[] = "cut: the program was stopped while the trace could not be written\n";
constexpr long RoomWaitNs = 5'000'000;

// How long the end of the program waits for another thread to finish its
// line before it takes the buffer over.
constexpr auto TakeOverAfter = std::chrono::milliseconds(200);

bool Acquire()
{
    if (holding) return false;
    holding = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    while (writing.test_and_set(std::memory_order_acquire)) {
        if (mustNotWait) {
            holding = false;
            return false;
        }
        sched_yield();
    }
    return true;
}

void Release(bool acquired)
{
    if (!acquired) return;
    writing.clear(std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    holding = false;
}

// A pipe whose reader left takes no more: the trace is off from here on,
// and the loss is told at the end with the others.
void StopOnBrokenPipe()
{
    traceOn = false;
    close(traceFd);
    traceFd = -1;
}

// The longest run of whole lines from at, of at most limit bytes.
size_t WholeLines(const char* at, size_t limit)
{
    size_t length = limit;
    while (length > 0 && at[length - 1] != '\n') --length;
    return length;
}

// A full pipe is made a page larger for the line.
void CutTrace()
{
    const size_t length = sizeof CutLine - 1;
    if (write(traceFd, CutLine, length) < 0 && errno == EAGAIN) {
        const int capacity = fcntl(traceFd, F_GETPIPE_SZ);
        if (capacity > 0 && fcntl(traceFd, F_SETPIPE_SZ, capacity + PIPE_BUF) > capacity)
            if (write(traceFd, CutLine, length) < 0 && firstWriteError == 0) firstWriteError = errno;
    }
    traceOn = false;
    close(traceFd);
    traceFd = -1;
}

// A write of up to PIPE_BUF bytes goes whole or not at all, so the pipe
// holds whole lines only.
void FlushToPipe()
{
    while (flushed < used) {
        const size_t piece = WholeLines(buffer + flushed, std::min<size_t>(used - flushed, PIPE_BUF));
        if (piece == 0) break;
        const ssize_t n = write(traceFd, buffer + flushed, piece);
        if (n > 0) {
            flushed += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            if (firstWriteError == 0) firstWriteError = EPIPE;
            StopOnBrokenPipe();
            break;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (firstWriteError == 0) firstWriteError = errno;
            break;
        }
        if (stopComing || mustNotWait) {
            CutTrace();
            break;
        }
        const timespec wait{0, RoomWaitNs};
        nanosleep(&wait, nullptr);
    }
}

void Flush()
{
    if (toPipe) {
        FlushToPipe();
        used = 0;
        flushed = 0;
        return;
    }
    while (flushed < used) {
        ssize_t n = write(traceFd, buffer + flushed, used - flushed);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk loses the rest of the trace, not the run; the
            // loss is told at the end.
            const int error = n < 0 ? errno : ENOSPC;
            if (firstWriteError == 0) firstWriteError = error;
            if (error == EPIPE) StopOnBrokenPipe();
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
    // Not waiting: a pipe that nobody reads must not hold the start for
    // ever. Once open, writes wait again, so that a slow reader gets it all.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? "a pipe that nobody reads" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool pipe = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    // A pipe keeps O_NONBLOCK: its flush waits for room itself.
    if (!pipe)
        if (const int flags = fcntl(fd, F_GETFL); flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const bool acquired = Acquire();
    traceFd = fd;
    toPipe = pipe;
    Release(acquired);
    traceOn = true;
    return true;
}

void CloseTrace()
{
    if (traceFd < 0) return;  // also after the end took the buffer over
    const bool acquired = Acquire();
    if (traceFd >= 0) {
        traceOn = false;
        Flush();
        close(traceFd);
        traceFd = -1;
    }
    Release(acquired);
}

void TraceMustNotWait() { mustNotWait = 1; }

void TraceStopComing() { stopComing = 1; }

void CloseTraceForEnd()
{
    if (traceFd < 0) return;
    // Another thread's line is done in a moment; a thread parked in a
    // handler never gives the flag back, and then what it left whole is
    // written without it.
    const auto deadline = std::chrono::steady_clock::now() + TakeOverAfter;
    bool acquired = true;
    while (writing.test_and_set(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            acquired = false;
            break;
        }
        sched_yield();
    }
    if (traceFd >= 0) {
        traceOn = false;
        // A reader that keeps the pipe full must not keep the program.
        stopComing = 1;
        if (const int flags = fcntl(traceFd, F_GETFL); flags != -1) fcntl(traceFd, F_SETFL, flags | O_NONBLOCK);
        Flush();
        if (traceFd >= 0) close(traceFd);
        traceFd = -1;
    }
    if (acquired) writing.clear(std::memory_order_release);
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
