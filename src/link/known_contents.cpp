// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/known_contents.h"

#include "link/board_tag.h"
#include "platform/cleanup.h"
#include "platform/known_store.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t AddressMask = KnownBoardSize - 1;

}  // namespace

// The record open for each LPT, and the form it was opened for: a port that
// now names another form (the platform was started again) gets its own.
struct KnownRecord {
    std::string form;
    KnownStore store;
    bool tried = false;  // opened, or found that none can be kept
    unsigned generation = 0;  // of the ports when it was last looked up
    // Its profile as it was opened or last set: every operation asks.
    KnownProfile profile;
    bool landedOnTag = false;  // this run wrote the board where its tag lives
};

namespace {

KnownRecord records[PortCount];
bool cleanupPushed = false;
bool paused = false;
bool tagging = false;  // the bytes sent now are the tag itself

void Open(KnownRecord& record, const char* form)
{
    record.form = form;
    record.tried = true;
    std::string whyNot, dropped;
    if (!OpenKnownStore(form, record.store, &whyNot, &dropped) && !whyNot.empty()) {
        WriteStderrLine({ProgramName().c_str(), ": ", whyNot.c_str(), "; going on without it"});
        NoteStartupWarning();  // the menu program lets it be read before it takes the screen
    }
    if (!dropped.empty()) {
        WriteStderrLine({ProgramName().c_str(), ": ", dropped.c_str()});
        NoteStartupWarning();
    }
    record.profile = ReadKnownProfile(record.store);
    if (record.store.mapping && !cleanupPushed) {
        PushCleanup(CloseKnownContents);
        cleanupPushed = true;
    }
}

KnownStore* StoreOf(const Board& board)
{
    KnownRecord* record = board.record;
    return record && record->store.mapping ? &record->store : nullptr;
}

bool BitOf(const uint8_t* bits, uint32_t at) { return (bits[at / 8] >> (at % 8)) & 1u; }

void Note(const Board& board, int32_t address, uint8_t value, bool known, bool read)
{
    if (paused) return;
    KnownStore* store = StoreOf(board);
    if (!store) return;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    // A write of anyone's but the tag's own where the tag lives: the board
    // no longer shows the tag the record names.
    if (!read && !tagging && at >= BoardTagArea) {
        board.record->landedOnTag = true;
        SetKnownTag(*store, TagLost);
    }
    SetKnownCell(*store, at, value, known, read);
}

}  // namespace

KnownRecord* KnownRecordOfLpt(int lpt)
{
    if (lpt < 1 || lpt > PortCount || BiosPrinterBase(lpt) == 0) return nullptr;
    const char* form = PortFormOf(lpt);
    if (*form == '\0') return nullptr;
    KnownRecord& record = records[lpt - 1];
    // The form is compared again only after something was attached or
    // renamed.
    const unsigned generation = AttachGeneration();
    if (!record.tried || record.generation != generation) {
        if (!record.tried || record.form != form) Open(record, form);
        record.generation = generation;
    }
    return record.store.mapping ? &record : nullptr;
}

void NoteSentByte(const Board& board, int32_t address, uint8_t value) { Note(board, address, value, true, false); }

void NoteReadByte(const Board& board, int32_t address, uint8_t value) { Note(board, address, value, true, true); }

void ForgetKnownByte(const Board& board, int32_t address) { Note(board, address, 0, false, false); }

void PauseKnownRecord(bool pause) { paused = pause; }

uint64_t RecordTagOf(const Board& board)
{
    const KnownStore* store = StoreOf(board);
    return store ? *store->tag : NoTag;
}

void SetRecordTag(const Board& board, uint64_t tag)
{
    if (KnownStore* store = StoreOf(board)) SetKnownTag(*store, tag);
}

bool LandedOnTag(const Board& board) { return board.record && board.record->landedOnTag; }

void NoteTagging(bool sendingTag) { tagging = sendingTag; }

bool KnownByte(const Board& board, int32_t address, uint8_t& value, bool& read)
{
    const KnownStore* store = StoreOf(board);
    if (!store) return false;
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    if (!BitOf(store->knownBits, at)) return false;
    value = store->values[at];
    read = BitOf(store->readBits, at);
    return true;
}

bool KnownByte(const Board& board, int32_t address, uint8_t& value)
{
    bool read = false;
    return KnownByte(board, address, value, read);
}

void ForgetKnownContents(const Board& board)
{
    if (KnownStore* store = StoreOf(board)) ForgetKnownCells(*store);
}

void CheckKnownRecord(const Board& board)
{
    KnownRecord* record = board.record;
    if (!record || !record->store.mapping) return;
    const std::string change = KnownStoreChange(record->store, record->form.c_str());
    if (change.empty()) return;
    WriteStderrLine({ProgramName().c_str(), ": ", change.c_str()});
    CloseKnownStore(record->store);
    const std::string form = record->form;
    Open(*record, form.c_str());
}

KnownProfile BoardProfile(const Board& board)
{
    return StoreOf(board) ? board.record->profile : KnownProfile{};
}

bool SetBoardProfile(const Board& board, const KnownProfile& profile)
{
    KnownStore* store = StoreOf(board);
    if (!store) return false;
    WriteKnownProfile(*store, profile);
    board.record->profile = ReadKnownProfile(*store);
    return true;
}

bool KeepsHighWord(const Board& board) { return board.record && board.record->profile.keepsHighWord; }

void CloseKnownContents()
{
    for (KnownRecord& record : records) {
        CloseKnownStore(record.store);
        record.profile = {};
        record.tried = false;
    }
    cleanupPushed = false;
}
