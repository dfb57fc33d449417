// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/known_contents.h"

#include "platform/cleanup.h"
#include "platform/known_store.h"
#include "platform/messages.h"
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
bool paused = false;

void Open(Record& record, const char* form)
{
    record.form = form;
    record.tried = true;
    std::string whyNot;
    if (!OpenKnownStore(form, record.store, &whyNot) && !whyNot.empty()) {
        WriteStderrLine({ProgramName().c_str(), ": ", whyNot.c_str(), "; going on without it"});
        NoteStartupWarning();  // the menu program lets it be read before it takes the screen
    }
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

void SetBit(uint8_t* bits, uint32_t at, bool set)
{
    const auto mask = static_cast<uint8_t>(1u << (at % 8));
    bits[at / 8] = static_cast<uint8_t>(set ? bits[at / 8] | mask : bits[at / 8] & ~mask);
}

bool BitOf(const uint8_t* bits, uint32_t at) { return (bits[at / 8] >> (at % 8)) & 1u; }

void Note(uint16_t portBase, int32_t address, uint8_t value, bool known, bool read)
{
    if (paused) return;
    KnownStore* store = StoreFor(portBase);
    if (!store) return;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    store->values[at] = value;
    SetBit(store->knownBits, at, known);
    SetBit(store->readBits, at, read);
}

}  // namespace

void NoteSentByte(uint16_t portBase, int32_t address, uint8_t value) { Note(portBase, address, value, true, false); }

void NoteReadByte(uint16_t portBase, int32_t address, uint8_t value) { Note(portBase, address, value, true, true); }

void ForgetKnownByte(uint16_t portBase, int32_t address) { Note(portBase, address, 0, false, false); }

void PauseKnownRecord(bool pause) { paused = pause; }

bool KnownByte(uint16_t portBase, int32_t address, uint8_t& value, bool& read)
{
    const KnownStore* store = StoreFor(portBase);
    if (!store) return false;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    if (!BitOf(store->knownBits, at)) return false;
    value = store->values[at];
    read = BitOf(store->readBits, at);
    return true;
}

bool KnownByte(uint16_t portBase, int32_t address, uint8_t& value)
{
    bool read = false;
    return KnownByte(portBase, address, value, read);
}

bool HasKnownRecord(uint16_t portBase) { return StoreFor(portBase) != nullptr; }

void ForgetKnownContents(uint16_t portBase)
{
    if (KnownStore* store = StoreFor(portBase)) {
        std::memset(store->knownBits, 0, KnownBoardSize / 8);
        std::memset(store->readBits, 0, KnownBoardSize / 8);
    }
}

void CloseKnownContents()
{
    for (Record& record : records) {
        CloseKnownStore(record.store);
        record.tried = false;
    }
    cleanupPushed = false;
}
