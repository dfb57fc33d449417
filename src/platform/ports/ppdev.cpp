// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/ppdev.h"
#include "platform/ports/port_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int Forward = 0;  // PPDATADIR: the PC drives the data lines

int RealOpen(const char* path, int flags) { return open(path, flags); }
int RealIoctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }
int RealClose(int fd) { return close(fd); }

constexpr PpdevSystem realSystem{RealOpen, RealIoctl, RealClose};
const PpdevSystem* sys = &realSystem;

struct PpdevPort {
    bool inUse = false;
    int fd = -1;
    bool claimed = false;
    bool failed = false;  // an ioctl failed while running: the port is dropped
    std::string device;
    char failure[FailureReasonSize] = {};
};

PpdevPort ppdevPorts[MaxPorts];

const char* Cause(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return "no such device (module ppdev or parport_pc not loaded?)";
    case EACCES:
    case EPERM:
        return "permission denied (user not in group lp?)";
    case EBUSY:
        return "busy (another driver such as lp holds it)";
    default:
        return std::strerror(error);
    }
}

std::string Failure(const char* step, int error) { return std::string("cannot ") + step + ": " + Cause(error); }

// The kernel refuses an exclusive claim with ENXIO both when the port
// behind the device is gone and when another driver has registered on it;
// the second is by far the usual one (lp loaded at boot).
std::string ClaimFailure(int error)
{
    if (error == ENXIO)
        return "cannot claim: busy or no such port (another driver such as lp holds it, or parport_pc not "
               "loaded?)";
    return Failure("claim", error);
}

// A port that stops answering mid-run cannot be reported then (the screen
// may be in use): it is dropped, and whoever closes it reports the reason.
void RunFailed(PpdevPort& p, const char* request)
{
    if (p.failed) return;
    p.failed = true;
    std::snprintf(p.failure, sizeof p.failure, "%s: printer port stopped working (%s: %s)", p.device.c_str(),
                  request, std::strerror(errno));
}

void PpdevWrite(void* context, int reg, uint8_t value)
{
    PpdevPort& p = *static_cast<PpdevPort*>(context);
    if (p.failed) return;
    unsigned char byte = value;
    if (reg == DataRegister && sys->ioctl(p.fd, PPWDATA, &byte) != 0) RunFailed(p, "PPWDATA");
    if (reg == ControlRegister && sys->ioctl(p.fd, PPWCONTROL, &byte) != 0) RunFailed(p, "PPWCONTROL");
}

uint8_t PpdevRead(void* context, int reg)
{
    PpdevPort& p = *static_cast<PpdevPort*>(context);
    if (p.failed) return FloatingBus;
    static constexpr unsigned long Requests[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    static constexpr const char* Names[] = {"PPRDATA", "PPRSTATUS", "PPRCONTROL"};
    unsigned char byte = FloatingBus;
    if (sys->ioctl(p.fd, Requests[reg], &byte) != 0) {
        RunFailed(p, Names[reg]);
        return FloatingBus;
    }
    return byte;
}

// Runs from PlatformStop, possibly in a signal handler: system calls only.
void PpdevClose(void* context)
{
    PpdevPort& p = *static_cast<PpdevPort*>(context);
    if (p.claimed) sys->ioctl(p.fd, PPRELEASE, nullptr);
    if (p.fd >= 0) sys->close(p.fd);
    p.fd = -1;
    p.claimed = false;
    p.failed = false;
    p.inUse = false;
}

PpdevPort* FreePort()
{
    for (PpdevPort& p : ppdevPorts)
        if (!p.inUse) return &p;
    return nullptr;
}

bool Claim(PpdevPort& p, std::string& error)
{
    if (sys->ioctl(p.fd, PPEXCL, nullptr) != 0 || sys->ioctl(p.fd, PPCLAIM, nullptr) != 0) {
        error = ClaimFailure(errno);
        return false;
    }
    p.claimed = true;
    int direction = Forward;
    if (sys->ioctl(p.fd, PPDATADIR, &direction) != 0) {
        error = Failure("set data lines forward", errno);
        return false;
    }
    return true;
}

const char* PpdevFailure(void* context)
{
    const PpdevPort& p = *static_cast<PpdevPort*>(context);
    return p.failed ? p.failure : nullptr;
}

}  // namespace

const PortBackend ppdevBackend{"ppdev", PpdevWrite, PpdevRead, PpdevClose, false, PpdevFailure};

void SetPpdevSystem(const PpdevSystem* system) { sys = system ? system : &realSystem; }

void* OpenPpdevPort(const std::string& device, std::string& error)
{
    PpdevPort* p = FreePort();
    if (!p) {
        error = "too many printer ports";
        return nullptr;
    }
    *p = PpdevPort{};
    p->inUse = true;
    p->device = device;
    p->fd = sys->open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (p->fd < 0) {
        error = Failure("open", errno);
        p->inUse = false;
        return nullptr;
    }
    if (!Claim(*p, error)) {
        PpdevClose(p);
        return nullptr;
    }
    return p;
}
