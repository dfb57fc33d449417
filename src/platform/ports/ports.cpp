#include "platform/ports/ports.h"

#include "platform/ports/port_backend.h"
#include "platform/ports/trace.h"

#include <cstring>
#include <ctime>

namespace {

constexpr long NanosecondsPerSecond = 1000000000L;
constexpr size_t FormNameSize = 4096 + 16;  // a path and the form's label

struct AttachedPort {
    uint16_t base = 0;
    const PortBackend* backend = nullptr;
    void* context = nullptr;
    char form[FormNameSize] = {};
};

AttachedPort ports[PortCount];
// The port the link drove last: the one a settle delay is for.
const AttachedPort* current = nullptr;
unsigned delayUnit = DefaultDelayUnit;
void (*delayObserver)(unsigned) = nullptr;

// The link drives one port for a whole byte, so the last one is tried first.
inline const AttachedPort* Route(uint16_t address, int& reg)
{
    if (current && static_cast<uint16_t>(address - current->base) < PortRegisterCount) [[likely]] {
        reg = address - current->base;
        return current;
    }
    for (const AttachedPort& port : ports) {
        if (port.backend && static_cast<uint16_t>(address - port.base) < PortRegisterCount) {
            reg = address - port.base;
            current = &port;
            return current;
        }
    }
    return nullptr;
}

const char* Failure(const AttachedPort& port)
{
    return port.backend->failure ? port.backend->failure(port.context) : nullptr;
}

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * NanosecondsPerSecond + t.tv_nsec;
}

void BusyWait(unsigned long long nanoseconds)
{
    const long long end = Now() + static_cast<long long>(nanoseconds);
    while (Now() < end) {
    }
}

}  // namespace

void PortOut(uint16_t port, uint8_t value)
{
    if (TraceOn()) TraceOut(port, value);
    int reg = 0;
    if (const AttachedPort* p = Route(port, reg)) p->backend->write(p->context, reg, value);
}

uint8_t PortIn(uint16_t port)
{
    int reg = 0;
    const AttachedPort* p = Route(port, reg);
    const uint8_t value = p ? p->backend->read(p->context, reg) : FloatingBus;
    if (TraceOn()) TraceIn(port, value);
    return value;
}

void SettleDelay(unsigned units)
{
    const unsigned long long nanoseconds = static_cast<unsigned long long>(units) * delayUnit;
    if (nanoseconds != 0 && !(current && current->backend->latchesAtOnce)) BusyWait(nanoseconds);
    if (current && current->backend->settled) current->backend->settled(current->context, nanoseconds);
    if (TraceOn()) TraceDelay(units);
    if (delayObserver) delayObserver(units);
}

void AttachPort(int lpt, uint16_t base, const PortBackend* backend, void* context)
{
    if (lpt < 1 || lpt > PortCount) return;
    AttachedPort& port = ports[lpt - 1];
    if (current == &port) current = nullptr;
    port.base = backend ? base : 0;
    port.backend = backend;
    port.context = context;
    port.form[0] = '\0';
}

void NameAttachedPort(int lpt, const char* form)
{
    if (lpt < 1 || lpt > PortCount || !ports[lpt - 1].backend) return;
    std::strncpy(ports[lpt - 1].form, form, FormNameSize - 1);
}

const char* AttachedPortForm(int lpt) { return lpt >= 1 && lpt <= PortCount ? ports[lpt - 1].form : ""; }

void SetDelayUnit(unsigned nanoseconds) { delayUnit = nanoseconds; }

unsigned DelayUnit() { return delayUnit; }

void SetDelayObserver(void (*observer)(unsigned)) { delayObserver = observer; }

bool PortFailed(uint16_t base) { return PortFailure(base) != nullptr; }

const char* PortFailure(uint16_t base)
{
    for (const AttachedPort& port : ports)
        if (port.backend && port.base == base) return Failure(port);
    return nullptr;
}

uint16_t AttachedBase(int lpt) { return lpt >= 1 && lpt <= PortCount ? ports[lpt - 1].base : 0; }

void DetachAllPorts(void (*report)(const char* reason))
{
    for (int lpt = PortCount; lpt >= 1; --lpt) {
        const AttachedPort port = ports[lpt - 1];
        AttachPort(lpt, 0, nullptr, nullptr);
        if (!port.backend) continue;
        // Copied first: the close may let the backend forget it, and the
        // resting value is no part of the run it reports on.
        char reason[FailureReasonSize] = {};
        if (const char* failure = Failure(port)) std::strncpy(reason, failure, sizeof reason - 1);
        port.backend->write(port.context, ControlRegister, ControlResting);
        if (port.backend->close) port.backend->close(port.context);
        if (reason[0] && report) report(reason);
    }
}
