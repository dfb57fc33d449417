// SPDX-License-Identifier: GPL-2.0-or-later
// A real printer port through the Linux ppdev driver.
#pragma once
#include "platform/ports/port_backend.h"

#include <string>

// Its failure says which ioctl of a claimed port failed; the port has been
// dropped since.
extern const PortBackend ppdevBackend;

// Opens and claims the device exclusively; null with a short reason (the
// caller names the port and device).
void* OpenPpdevPort(const std::string& device, std::string& error);

// The system calls ppdev goes through; tests put a fake parport device here.
struct PpdevSystem {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*close)(int fd);
};
// Null restores the real system calls.
void SetPpdevSystem(const PpdevSystem* system);
