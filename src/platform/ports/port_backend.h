// SPDX-License-Identifier: GPL-2.0-or-later
// The narrow interface every printer-port backend implements. Registers are
// numbered from the port base: 0 data, 1 status, 2 control.
#pragma once
#include "platform/ports/board_setup.h"
#include "platform/ports/port_registers.h"

#include <cstddef>
#include <cstdint>

// One register write of a run. settle: the delay units its sender waits
// after it when the writes go one by one; of no use to a backend handed the
// whole run, which takes every change at once.
struct PortWrite {
    uint8_t reg;
    uint8_t value;
    uint8_t settle;
};

struct PortBackend {
    const char* name;
    void (*write)(void* context, int reg, uint8_t value);
    uint8_t (*read)(void* context, int reg);
    void (*close)(void* context);
    // The backend takes every line change at once (a simulated board), so a
    // settle delay need not wait.
    bool latchesAtOnce = false;
    // Why the port stopped answering during the run; null while it works.
    const char* (*failure)(void* context) = nullptr;
    // Told the length of every settle delay on this port, whether or not it
    // was waited for. Null: not told.
    void (*settled)(void* context, unsigned long long nanoseconds) = nullptr;
    // Takes a run of writes in one call, in order, as if each were written
    // on its own. Only used where no settle wait can fall between two of
    // them and nothing is traced. Null: one call a write.
    void (*writeMany)(void* context, const PortWrite* writes, int count) = nullptr;
};

// LPT1 to LPT3, as the BIOS data area lists them.
constexpr int PortCount = 3;
// Ports one backend can hold open at once (LPT1-3, and spares for tests).
constexpr int MaxPorts = 8;
// What a read gives where nothing drives the status lines.
constexpr uint8_t FloatingBus = 0xFF;
// The settle-delay unit when ROMUX_DELAY_NS does not say otherwise.
constexpr unsigned DefaultDelayUnit = 500;
// Room for a failure reason, its terminating zero included.
constexpr size_t FailureReasonSize = 256;

// Installs a backend as LPTn (1..3) with the given base word; the platform
// routes PortOut/PortIn to it. Used by PlatformStart and by tests that record
// or fake port traffic. A null backend removes the port (base word 0).
void AttachPort(int lpt, uint16_t base, const PortBackend* backend, void* context);
// The port form behind LPTn as the known-contents record is kept for it (its
// device, io:0x378 or "board file PATH"); set after AttachPort, which clears
// it. Empty for a port that was attached without one.
void NameAttachedPort(int lpt, const char* form);
const char* AttachedPortForm(int lpt);
// How the board on LPTn is set up (the type, the lines its wiring swaps); set
// after AttachPort, which clears it.
void SetAttachedBoardSetup(int lpt, const BoardSetup& setup);
const BoardSetup& AttachedBoardSetup(int lpt);
// Counts the changes of what is attached as any LPT (an attach, a detach, a
// new name), so that what was looked up for a port can be kept until then.
unsigned AttachGeneration();
// Delay unit in nanoseconds; 0 makes SettleDelay return at once.
void SetDelayUnit(unsigned nanoseconds);
unsigned DelayUnit();
// Called for every SettleDelay (after the wait); for recording tests and the
// trace writer. Null: none.
void SetDelayObserver(void (*observer)(unsigned units));
// Base word of the port attached as LPTn, 0 when none is.
uint16_t AttachedBase(int lpt);
// Closes every attached port (last first) and removes it. Each is first
// parked (SetPortPark; through its normal traffic, traced), then left at the
// resting control value, written straight to its backend (it is no part of
// the program's port traffic, so the trace does not show it). A port
// that failed during the run has its reason passed to report, after it is
// closed. Runs from PlatformStop, possibly in a signal handler: report must
// make system calls only.
void DetachAllPorts(void (*report)(const char* reason) = nullptr);
