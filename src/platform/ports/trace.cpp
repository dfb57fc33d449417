#include "platform/ports/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t TraceBufferSize = 64 * 1024;
constexpr size_t LongestLine = 32;
constexpr char HexDigits[] = "0123456789abcdef";

int traceFd = -1;
char buffer[TraceBufferSize];
size_t used = 0;
int firstWriteError = 0;

void Flush()
{
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(traceFd, buffer + done, used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk loses the rest of the trace, not the run; the
            // loss is told at the end.
            if (firstWriteError == 0) firstWriteError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    used = 0;
}

void Put(const char* text, size_t length)
{
    std::memcpy(buffer + used, text, length);
    used += length;
}

// Hexadecimal without prefix or leading zeros, at least minDigits digits.
void PutHex(unsigned value, int minDigits)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0 || n < minDigits);
    while (n > 0) buffer[used++] = digits[--n];
}

void PutAccess(const char* verb, size_t verbLength, uint16_t port, uint8_t value)
{
    if (used + LongestLine > TraceBufferSize) Flush();
    Put(verb, verbLength);
    PutHex(port, 1);
    buffer[used++] = ' ';
    PutHex(value, 2);
    buffer[used++] = '\n';
}

}  // namespace

bool traceOn = false;

bool OpenTrace(const char* path, std::string& error)
{
    CloseTrace();
    firstWriteError = 0;
    traceFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (traceFd < 0) {
        error = std::strerror(errno);
        return false;
    }
    traceOn = true;
    return true;
}

void CloseTrace()
{
    if (traceFd < 0) return;
    traceOn = false;
    Flush();
    close(traceFd);
    traceFd = -1;
}

void DropTrace()
{
    used = 0;
    CloseTrace();
}

bool TraceIsFile(dev_t device, ino_t inode)
{
    struct stat st {};
    return traceFd >= 0 && fstat(traceFd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

int TraceWriteError() { return firstWriteError; }

void TraceOut(uint16_t port, uint8_t value) { PutAccess("out ", 4, port, value); }

void TraceIn(uint16_t port, uint8_t value) { PutAccess("in ", 3, port, value); }

void TraceDelay(unsigned units)
{
    if (used + LongestLine > TraceBufferSize) Flush();
    Put("delay ", 6);
    PutHex(units, 1);
    buffer[used++] = '\n';
}
