// The narrow interface every printer-port backend implements. Registers are
// numbered from the port base: 0 data, 1 status, 2 control.
#pragma once
#include "platform/ports/port_registers.h"

#include <cstdint>
#include <string>

struct PortBackend {
    const char* name;
    void (*write)(void* context, int reg, uint8_t value);
    uint8_t (*read)(void* context, int reg);
    void (*close)(void* context);
};

// LPT1 to LPT3, as the BIOS data area lists them.
constexpr int PortCount = 3;
// Ports one backend can hold open at once (LPT1-3, and spares for tests).
constexpr int MaxPorts = 8;
// What a read gives where nothing drives the status lines.
constexpr uint8_t FloatingBus = 0xFF;

// The settle-delay unit when ROMUX_DELAY_NS does not say otherwise.
constexpr unsigned DefaultDelayUnit = 500;

// Installs a backend as LPTn (1..3) with the given base word; the platform
// routes PortOut/PortIn to it. Used by PlatformStart and by tests that record
// or fake port traffic. A null backend removes the port (base word 0).
void AttachPort(int lpt, uint16_t base, const PortBackend* backend, void* context);
// Delay unit in nanoseconds; 0 makes SettleDelay return at once.
void SetDelayUnit(unsigned nanoseconds);
// Called for every SettleDelay (after the wait); for recording tests and the
// trace writer. Null: none.
void SetDelayObserver(void (*observer)(unsigned units));
// Base word of the port attached as LPTn, 0 when none is.
uint16_t AttachedBase(int lpt);
// Closes every attached port (last first) and removes it.
void DetachAllPorts();
