// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/ports.h"

#include "platform/ports/busy_wait.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/trace.h"

#include <cstring>

namespace {

// Holds what is attached as each LPT and carries register traffic, settle delays and reset line
// changes to the backend behind it. AttachPort fills a slot and clears its extras, so the name,
// reset line and board setup have to be given after it. Traffic goes either by address, looked up
// on each access, or through a PortHandle that gathers a port's settings once. DetachAllPorts
// parks, empties and closes the slots at the end.
constexpr size_t FormNameSize = 4096 + 16;  // a path and the form's label

// The link writes a port's chain note at every byte, while every byte
// through any port reads the other ports' bases (the known-contents record
// looks its port up by them): the note has a cache line of its own, so that
// two threads driving two ports share none.
constexpr std::size_t CacheLine = 64;

// A null backend marks an empty slot; the lookups by address and by base skip it.
struct AttachedPort {
    uint16_t base = 0;
    const PortBackend* backend = nullptr;
    void* context = nullptr;
    char form[FormNameSize] = {};
    ResetLine reset;
    std::atomic<uint8_t> resetBits{0};  // the line's level, as data register bits
    BoardSetup setup;
    // Last and aligned: the struct's size is then a whole number of lines,
    // so the next port's fields start on a line of their own.
    alignas(CacheLine) std::atomic<uint32_t> note{0};
    std::atomic<uint16_t> held[2] = {NotHeld, NotHeld};  // data, control
};

AttachedPort ports[PortCount];
std::atomic<unsigned> attachGeneration{0};
unsigned delayUnit = DefaultDelayUnit;
void (*delayObserver)(unsigned) = nullptr;
void (*park)(const PortHandle&, uint32_t) = nullptr;

// A base with nothing attached: what the link sends there goes nowhere.
void Drop(void*, int, uint8_t) {}
uint8_t Float(void*, int) { return FloatingBus; }
// Reports that it latches at once, so a handle on it never waits, and has no close function.
const PortBackend noPort{"none", Drop, Float, nullptr, true};

AttachedPort* PortHolding(uint16_t address, int& reg)
{
    for (AttachedPort& port : ports) {
        // One comparison covers both ends of the range, because an address below the base wraps
        // round: with base 0x378, 0x37A gives 2 and matches, while 0x377 gives 0xFFFF and does
        // not.
        if (port.backend && static_cast<uint16_t>(address - port.base) < PortRegisterCount) {
            reg = address - port.base;
            return &port;
        }
    }
    return nullptr;
}

// The handle is a snapshot: tracing, the delay unit and the observer are looked at now, and a
// later change does not alter the flags of a handle already made.
PortHandle HandleOf(uint16_t base, const PortBackend* backend, void* context, std::atomic<uint32_t>* note,
                    uint8_t resetBits, std::atomic<uint16_t>* held, const BoardSetup* setup = nullptr)
{
    PortHandle handle;
    handle.base = base;
    handle.write = backend->write;
    handle.read = backend->read;
    handle.context = context;
    handle.backend = backend;
    handle.traced = TraceOn();
    const bool waits = !backend->latchesAtOnce && delayUnit != 0;
    // Settle calls matter if somebody waits or somebody is told of them: the backend, the trace or
    // the observer.
    handle.settles = waits || backend->settled || handle.traced || delayObserver;
    handle.note = note;
    handle.resetBits = resetBits;
    handle.held = held;
    if (setup && HasLineSwaps(*setup)) handle.swaps = setup;
    // Runs of writes may go out in one call only if no settle call would have to fall between
    // them; a traced port has settles set and so is excluded too.
    if (!handle.settles && backend->latchesAtOnce) handle.writeMany = backend->writeMany;
    return handle;
}

PortHandle HandleOf(AttachedPort& port)
{
    return HandleOf(port.base, port.backend, port.context, &port.note, port.resetBits.load(std::memory_order_relaxed),
                    port.held, &port.setup);
}

// Matches the base exactly, unlike PortHolding, which takes any of the port's registers. If two
// ports share a base, the lower LPT number wins.
AttachedPort* PortAtBase(uint16_t base)
{
    for (AttachedPort& port : ports)
        if (port.backend && port.base == base) return &port;
    return nullptr;
}

const char* Failure(const PortBackend* backend, void* context)
{
    return backend->failure ? backend->failure(context) : nullptr;
}

}  // namespace

PortHandle PortHandleOf(uint16_t base)
{
    if (AttachedPort* port = PortAtBase(base)) return HandleOf(*port);
    // An unattached base still gets a usable handle: its writes are dropped and its reads give
    // FloatingBus. Its note and held pointers are null.
    return HandleOf(base, &noPort, nullptr, nullptr, 0, nullptr);
}

// Only records the line; the level changes when DriveTarget is called.
void WireResetLine(int lpt, ResetLine line)
{
    if (lpt < 1 || lpt > PortCount || !ports[lpt - 1].backend) return;
    ports[lpt - 1].reset = line;
}

ResetLine ResetLineOf(uint16_t base)
{
    const AttachedPort* port = PortAtBase(base);
    return port ? port->reset : ResetLine{};
}

void DriveTarget(uint16_t base, Target target)
{
    AttachedPort* port = PortAtBase(base);
    if (!port || !IsWired(port->reset)) return;
    const uint8_t bits = ResetLevelBits(port->reset, target);
    // Stored before the handle is made, so that the handle already carries the new level in its
    // resetBits.
    port->resetBits.store(bits, std::memory_order_relaxed);
    const PortHandle handle = HandleOf(*port);
    const uint8_t lines = PortIn(handle, DataRegister);
    // Replaces the reset line's bit and keeps the other data lines: with mask 0x10 and bits 0,
    // 0xFF becomes 0xEF. If nothing changes, no write is made.
    const auto wanted = static_cast<uint8_t>((lines & ~port->reset.mask) | bits);
    if (wanted != lines) PortOut(handle, DataRegister, wanted);
}

// Reads the level back from the data register and remembers it, then lets TargetOnPort judge it. A
// port without a reset line counts as running.
Target SenseTarget(uint16_t base)
{
    AttachedPort* port = PortAtBase(base);
    if (!port || !IsWired(port->reset)) return Target::Running;
    const uint8_t lines = PortIn(HandleOf(*port), DataRegister);
    port->resetBits.store(lines & port->reset.mask, std::memory_order_relaxed);
    return TargetOnPort(base);
}

// Answers from the remembered level without touching the port.
Target TargetOnPort(uint16_t base)
{
    const AttachedPort* port = PortAtBase(base);
    if (!port || !IsWired(port->reset)) return Target::Running;
    const uint8_t bits = port->resetBits.load(std::memory_order_relaxed);
    return bits == ResetLevelBits(port->reset, Target::Held) ? Target::Held : Target::Running;
}

void SettlePort(const PortHandle& port, unsigned units)
{
    // Widened before multiplying, so large counts do not overflow: 3 units of 500 ns are 1500 ns.
    // The unit is the current one, not the one in force when the handle was made.
    const unsigned long long nanoseconds = static_cast<unsigned long long>(units) * delayUnit;
    if (nanoseconds != 0 && !port.backend->latchesAtOnce) BusyWait(nanoseconds);
    // Told even when the wait was skipped, so a backend that latches at once can still follow the
    // time.
    if (port.backend->settled) port.backend->settled(port.context, nanoseconds);
    if (port.traced) TraceDelay(units);
    if (delayObserver) delayObserver(units);
}

// Traced even when no port holds the address; the write itself is then dropped.
void PortOut(uint16_t port, uint8_t value)
{
    if (TraceOn()) TraceOut(port, value);
    int reg = 0;
    if (AttachedPort* p = PortHolding(port, reg)) p->backend->write(p->context, reg, value);
}

uint8_t PortIn(uint16_t port)
{
    int reg = 0;
    AttachedPort* p = PortHolding(port, reg);
    const uint8_t value = p ? p->backend->read(p->context, reg) : FloatingBus;
    // Traced after the read, as the value is not known before.
    if (TraceOn()) TraceIn(port, value);
    return value;
}


// Overwrites the slot without closing the backend that was in it; DetachAllPorts therefore takes
// its own copies of the backend and context before calling this.
void AttachPort(int lpt, uint16_t base, const PortBackend* backend, void* context)
{
    if (lpt < 1 || lpt > PortCount) return;
    AttachedPort& port = ports[lpt - 1];
    port.base = backend ? base : 0;
    port.backend = backend;
    port.context = context;
    port.form[0] = '\0';
    port.reset = ResetLine{};
    port.resetBits.store(0, std::memory_order_relaxed);
    port.setup = BoardSetup{};
    attachGeneration.fetch_add(1, std::memory_order_relaxed);
    port.note.store(0, std::memory_order_relaxed);
    for (std::atomic<uint16_t>& value : port.held) value.store(NotHeld, std::memory_order_relaxed);
    // Calibrated here, before any wait is due, since BusyWait may run in a signal handler and the
    // calibration may not. Backends that latch at once never wait and do not need it.
    if (backend && !backend->latchesAtOnce) PrepareBusyWait();
}

void NameAttachedPort(int lpt, const char* form)
{
    if (lpt < 1 || lpt > PortCount || !ports[lpt - 1].backend) return;
    // The last byte of the array is never written and stays zero, so a form that is too long is
    // cut but still terminated.
    std::strncpy(ports[lpt - 1].form, form, FormNameSize - 1);
    attachGeneration.fetch_add(1, std::memory_order_relaxed);
}

unsigned AttachGeneration() { return attachGeneration.load(std::memory_order_relaxed); }

const char* AttachedPortForm(int lpt) { return lpt >= 1 && lpt <= PortCount ? ports[lpt - 1].form : ""; }

void SetAttachedBoardSetup(int lpt, const BoardSetup& setup)
{
    if (lpt < 1 || lpt > PortCount || !ports[lpt - 1].backend) return;
    ports[lpt - 1].setup = setup;
    attachGeneration.fetch_add(1, std::memory_order_relaxed);
}

const BoardSetup& AttachedBoardSetup(int lpt)
{
    // Static, because the caller gets a reference that has to outlive this call.
    static const BoardSetup none;
    return lpt >= 1 && lpt <= PortCount ? ports[lpt - 1].setup : none;
}

void SetDelayUnit(unsigned nanoseconds) { delayUnit = nanoseconds; }

unsigned DelayUnit() { return delayUnit; }

void SetDelayObserver(void (*observer)(unsigned)) { delayObserver = observer; }

void SetPortPark(void (*procedure)(const PortHandle&, uint32_t)) { park = procedure; }

bool PortFailed(uint16_t base) { return PortFailure(base) != nullptr; }

const char* PortFailure(uint16_t base)
{
    const AttachedPort* port = PortAtBase(base);
    return port ? Failure(port->backend, port->context) : nullptr;
}

uint16_t AttachedBase(int lpt) { return lpt >= 1 && lpt <= PortCount ? ports[lpt - 1].base : 0; }

void DetachAllPorts(void (*report)(const char* reason))
{
    for (int lpt = PortCount; lpt >= 1; --lpt) {
        AttachedPort& slot = ports[lpt - 1];
        if (!slot.backend) continue;
        // Parking needs a working handle, so it comes before the slot is emptied.
        if (park) park(HandleOf(slot), slot.note.load(std::memory_order_relaxed));
        const PortBackend* backend = slot.backend;
        void* context = slot.context;
        // Emptied before the close, so no lookup can reach a backend that is being closed, and a
        // further call skips this port.
        AttachPort(lpt, 0, nullptr, nullptr);
        // Copied first: the close may let the backend forget it, and the
        // resting value is no part of the run it reports on.
        char reason[FailureReasonSize] = {};
        if (const char* failure = Failure(backend, context)) std::strncpy(reason, failure, sizeof reason - 1);
        // Goes to the backend directly, as the slot is already empty and PortOut would no longer
        // find the port.
        backend->write(context, ControlRegister, ControlResting);
        if (backend->close) backend->close(context);
        if (reason[0] && report) report(reason);
    }
}
