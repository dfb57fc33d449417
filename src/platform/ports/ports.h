// SPDX-License-Identifier: GPL-2.0-or-later
// Printer-port register access as the link sees it: PC I/O addresses.
// A port address is routed to the backend of the LPT whose base it falls in
// (base, base + 1, base + 2); an address outside every configured port is
// dropped on write and reads FFh.
#pragma once
#include "platform/ports/port_backend.h"
#include "platform/ports/reset_line.h"
#include "platform/ports/trace.h"

#include <atomic>
#include <cstdint>

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);
// True when the port at base stopped answering during the run, so that
// what was sent after that point never reached it.
bool PortFailed(uint16_t base);
// Its one-line reason then (the device and what failed); null while it works.
const char* PortFailure(uint16_t base);

// One port, resolved once from its base word for a run of accesses (a byte
// operation of the link). Each caller holds its own, so two threads can
// drive two ports at once with nothing shared between them. A base where no
// port is attached gets a handle that drops writes and reads FFh, traced
// like any other.
struct PortHandle {
    uint16_t base = 0;  // the data register's address, for the trace
    void (*write)(void* context, int reg, uint8_t value) = nullptr;
    uint8_t (*read)(void* context, int reg) = nullptr;
    void* context = nullptr;
    const PortBackend* backend = nullptr;
    bool traced = false;   // the trace was on when it was resolved
    bool settles = false;  // a settle delay is waited for, told or recorded
    std::atomic<uint32_t>* note = nullptr;  // the port's chain note; null for no port
    // The target's reset line at its level when the handle was resolved:
    // every write of the data register carries it. 0 without a line.
    uint8_t resetBits = 0;
    // What the data and control registers were last written with (see
    // HeldValue); null for no port.
    std::atomic<uint16_t>* held = nullptr;
    const BoardSetup* swaps = nullptr;  // the lines the board's wiring swaps; null when none are
    // Set only where no settle wait is waited for, told or recorded and
    // nothing is traced: then a run of writes may be handed over at once.
    void (*writeMany)(void* context, const PortWrite* writes, int count) = nullptr;
};

PortHandle PortHandleOf(uint16_t base);

// The target's reset line of LPTn (1..3); set after AttachPort, which
// removes it.
void WireResetLine(int lpt, ResetLine line);
// The line of the port at base; not wired for a base with no port.
ResetLine ResetLineOf(uint16_t base);
// Puts the line of the port at base where it holds or lets the target run,
// in one write of the data register that leaves the link's own lines as
// they are (read back first); no write when the line is there already. The
// level is then carried by every later write of the register. Nothing on a
// port without a line.
void DriveTarget(uint16_t base, Target target);
// Takes the line's level from the data register (read back) as the level
// that every later write carries, and gives where it puts the target.
// Running without a line.
Target SenseTarget(uint16_t base);
// Where the line of the port at base puts the target; Running without one.
Target TargetOnPort(uint16_t base);

// Out of line: only for a handle that settles.
void SettlePort(const PortHandle& port, unsigned units);

// The value a written register of the port holds, kept per port from every
// write through a handle (and from the link after a run of writes); a write
// that would leave it so changes no line. NotHeld until the port's first
// write since it was attached: the program never knows what it held before.
constexpr uint16_t NotHeld = 0x100;
constexpr int HeldSlot(PortRegister reg) { return reg == ControlRegister ? 1 : 0; }
inline uint16_t HeldValue(const PortHandle& port, PortRegister reg)
{
    return port.held ? port.held[HeldSlot(reg)].load(std::memory_order_relaxed) : NotHeld;
}
inline void NoteHeld(const PortHandle& port, PortRegister reg, uint16_t value)
{
    if (port.held) port.held[HeldSlot(reg)].store(value, std::memory_order_relaxed);
}

inline void PortOut(const PortHandle& port, PortRegister reg, uint8_t value)
{
    if (port.traced) TraceOut(static_cast<uint16_t>(port.base + reg), value);
    port.write(port.context, reg, value);
    NoteHeld(port, reg, value);
}

inline uint8_t PortIn(const PortHandle& port, PortRegister reg)
{
    const uint8_t value = port.read(port.context, reg);
    if (port.traced) TraceIn(static_cast<uint16_t>(port.base + reg), value);
    return value;
}

// A backend that takes every change at once, with no trace and no observer,
// costs no call.
inline void SettleDelay(const PortHandle& port, unsigned units)
{
    if (port.settles) SettlePort(port, units);
}

// What the link last left in the board's shift chain, in its own words (one
// word, so that a signal never finds half of it). The port layer only keeps
// it, per port, and hands it to the park procedure when the port is released.
inline void NoteChain(const PortHandle& port, uint32_t note)
{
    if (port.note) port.note->store(note, std::memory_order_relaxed);
}
inline uint32_t ChainNote(const PortHandle& port)
{
    return port.note ? port.note->load(std::memory_order_relaxed) : 0;
}
// Run by DetachAllPorts on each port, before its resting value is written,
// with the port's last note: through the port's normal traffic, so the
// trace shows it. Possibly in a signal handler: port traffic only. A port
// never noted has note 0.
void SetPortPark(void (*park)(const PortHandle& port, uint32_t note));
