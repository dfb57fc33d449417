// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/direct_io.h"
#include "platform/ports/port_backend.h"

#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// Drives a printer port's three registers with x86 port instructions. OpenDirectPort claims an
// entry of a fixed table and hands it out as the context pointer, which the backend's functions
// turn back into the port's base address. An entry stays claimed until its close function clears
// it for reuse.
#define ROMUX_HAVE_PORT_IO 1
#endif

namespace {


struct DirectPort {
    bool inUse = false;
    uint16_t base = 0;
};

DirectPort directPorts[MaxPorts];

#ifdef ROMUX_HAVE_PORT_IO
void DirectWrite(void* context, int reg, uint8_t value)
{
    const DirectPort& p = *static_cast<DirectPort*>(context);
    // The outb of sys/io.h takes the value first and the port second.
    outb(value, static_cast<uint16_t>(p.base + reg));
}

uint8_t DirectRead(void* context, int reg)
{
    const DirectPort& p = *static_cast<DirectPort*>(context);
    return inb(static_cast<uint16_t>(p.base + reg));
}

void DirectClose(void* context)
{
    DirectPort& p = *static_cast<DirectPort*>(context);
    // The permission is withdrawn while the base is still known; the next line clears it and frees
    // the entry.
    ioperm(p.base, PortRegisterCount, 0);
    p = DirectPort{};
}
#else
void DirectWrite(void*, int, uint8_t) {}
uint8_t DirectRead(void*, int) { return 0xFF; }
void DirectClose(void* context) { *static_cast<DirectPort*>(context) = DirectPort{}; }
#endif

const char* Cause(int error)
{
    if (error == EPERM) return "permission denied (direct port I/O needs root)";
    if (error == ENOSYS) return "direct port I/O is not available on this system";
    return std::strerror(error);
}

// Only finds an entry; the caller marks it in use.
DirectPort* FreePort()
{
    for (DirectPort& p : directPorts)
        if (!p.inUse) return &p;
    return nullptr;
}

}  // namespace

const PortBackend directIoBackend{"io", DirectWrite, DirectRead, DirectClose};

void* OpenDirectPort(uint16_t base, std::string& error)
{
#ifdef ROMUX_HAVE_PORT_IO
    DirectPort* p = FreePort();
    if (!p) {
        error = "too many printer ports";
        return nullptr;
    }
    if (ioperm(base, PortRegisterCount, 1) != 0) {
        error = std::string("cannot get port access: ") + Cause(errno);
        return nullptr;
    }
    // Claimed only once ioperm has succeeded, so a refusal leaves the entry free.
    p->inUse = true;
    p->base = base;
    return p;
#else
    (void)base;
    (void)FreePort;
    (void)Cause;
    error = "direct port I/O exists only on x86";
    return nullptr;
#endif
}
