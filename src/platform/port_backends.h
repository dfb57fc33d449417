// Opening the real printer-port backends. Each returns the backend's context
// or null with a short reason (the caller names the port and device).
#pragma once
#include "platform/port_backend.h"

#include <cstdint>
#include <string>

// Ports one backend can hold open at once (LPT1-3, and spares for tests).
constexpr int MaxPorts = 8;

extern const PortBackend ppdevBackend;
extern const PortBackend directIoBackend;

void* OpenPpdevPort(const std::string& device, std::string& error);
void* OpenDirectPort(uint16_t base, std::string& error);
// An ioctl of a claimed port failed; the port has been dropped since.
bool PpdevPortFailed(void* context);

// The system calls ppdev goes through; tests put a fake parport device here.
struct PpdevSystem {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*close)(int fd);
};
// Null restores the real system calls.
void SetPpdevSystem(const PpdevSystem* system);
