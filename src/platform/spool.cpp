// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/spool.h"

#include "platform/files.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

uint8_t SpoolStream(const std::string& name, Spool& spool)
{
    DosFile stream;
    if (const uint8_t code = FileOpenRead(stream, name); code != 0) return code;
    spool.fd = memfd_create("romux-image", MFD_CLOEXEC);
    if (spool.fd < 0) {
        FileClose(stream);
        return DosErrorCode(errno, false);
    }
    DosFile copy{spool.fd};
    uint8_t block[FileBlockSize];
    uint8_t code = 0;
    for (;;) {
        uint16_t count = 0, put = 0;
        if ((code = FileRead(stream, block, FileBlockSize, count)) != 0 || count == 0) break;
        if ((code = FileWrite(copy, block, count, put)) != 0) break;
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
