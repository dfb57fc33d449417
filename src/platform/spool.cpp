// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/spool.h"

#include "platform/files.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace

uint8_t SpoolStream(const std::string& name, Spool& spool)
{
    DosFile stream;
    if (const uint8_t code = FileOpenRead(stream, name); code != 0) return code;
    spool.fd = memfd_create("romux-image", MFD_CLOEXEC);
    if (spool.fd < 0) {
        FileClose(stream);
        return DosErrorCode(errno, false);
    }
    uint8_t block[FileBlockSize];
    uint8_t code = 0;
    for (;;) {
        uint16_t count = 0;
        if ((code = FileRead(stream, block, FileBlockSize, count)) != 0 || count == 0) break;
        if (!WriteAll(spool.fd, block, count)) {
            code = DosErrorCode(errno, false);
            break;
        }
    }
    FileClose(stream);
    spool.name = "/proc/self/fd/" + std::to_string(spool.fd);
    return code;
}

void EndSpool(Spool& spool)
{
    if (spool.fd >= 0) close(spool.fd);
    spool = Spool{};
}
