#include "link/known_contents.h"

#include "platform/cleanup.h"
#include "platform/known_store.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t AddressMask = KnownBoardSize - 1;

// The record open for each LPT, and the form it was opened for: a port that
// now names another form (the platform was started again) gets its own.
struct Record {
    std::string form;
    KnownStore store;
    bool tried = false;  // opened, or found that none can be kept
    unsigned generation = 0;  // of the ports when it was last looked up
};

Record records[PortCount];
bool cleanupPushed = false;

void Open(Record& record, const char* form)
{
    record.form = form;
    record.tried = true;
    OpenKnownStore(form, record.store);
    if (record.store.mapping && !cleanupPushed) {
        PushCleanup(CloseKnownContents);
        cleanupPushed = true;
    }
}

KnownStore* StoreFor(uint16_t portBase)
{
    if (portBase == 0) return nullptr;
    for (int lpt = 1; lpt <= PortCount; ++lpt) {
        if (BiosPrinterBase(lpt) != portBase) continue;
        const char* form = PortFormOf(lpt);
        if (*form == '\0') return nullptr;
        Record& record = records[lpt - 1];
        // Every byte through the port asks: the form is compared again only
        // after something was attached or renamed.
        // Nothing is written on the way, so two threads on two ports share
        // no cache line through it.
        const unsigned generation = AttachGeneration();
        if (!record.tried || record.generation != generation) {
            if (!record.tried || record.form != form) Open(record, form);
            record.generation = generation;
        }
        return record.store.mapping ? &record.store : nullptr;
    }
    return nullptr;
}

}  // namespace

void NoteKnownByte(uint16_t portBase, int32_t address, uint8_t value)
{
    KnownStore* store = StoreFor(portBase);
    if (!store) return;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    store->values[at] = value;
    store->knownBits[at / 8] = static_cast<uint8_t>(store->knownBits[at / 8] | (1u << (at % 8)));
}

bool KnownByte(uint16_t portBase, int32_t address, uint8_t& value)
{
    const KnownStore* store = StoreFor(portBase);
    if (!store) return false;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    if (!(store->knownBits[at / 8] & (1u << (at % 8)))) return false;
    value = store->values[at];
    return true;
}

bool HasKnownRecord(uint16_t portBase) { return StoreFor(portBase) != nullptr; }

void ForgetKnownContents(uint16_t portBase)
{
    if (KnownStore* store = StoreFor(portBase)) std::memset(store->knownBits, 0, KnownBoardSize / 8);
}

void CloseKnownContents()
{
    for (Record& record : records) {
        CloseKnownStore(record.store);
        record.tried = false;
    }
    cleanupPushed = false;
}
