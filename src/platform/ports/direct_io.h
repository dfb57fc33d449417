// SPDX-License-Identifier: GPL-2.0-or-later
// A printer port driven by direct port I/O (ioperm + outb/inb).
#pragma once
#include "platform/ports/port_backend.h"

#include <cstdint>
#include <string>

extern const PortBackend directIoBackend;

// Null with a short reason when the kernel refuses access to the registers.
void* OpenDirectPort(uint16_t base, std::string& error);
