// SPDX-License-Identifier: GPL-2.0-or-later
// The file behind the known-contents record of one board: what the program
// last wrote to or read from each of the board's 256 KB, which of those bytes
// it knows at all, and which of them it read back from the board (rather
// than only sent). The file is mapped shared, so everything put in it is on
// disk even when the program is killed; its space is taken when it is made,
// so that a full disk cannot fault a write into the mapping.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The board's 18 address lines.
constexpr size_t KnownBoardSize = 0x40000;

// The file, in fixed places:
//       0  the magic line, then the board's key and a zero (within 4096)
//    4096  the integrity block: a checksum (8 bytes) of the board tag, the
//          profile block and every value and bit below, then the board
//          tag (8 bytes)
//    4160  free for further blocks of the header
//    8176  the profile block (KnownProfile), 16 bytes
//    8192  the values, then the known bits, then the read bits
// A record whose checksum does not hold (damaged, or changed outside the
// program) starts over with nothing known.
struct KnownStore {
    uint8_t* values = nullptr;     // KnownBoardSize bytes
    uint8_t* knownBits = nullptr;  // one bit a byte, least significant first
    uint8_t* readBits = nullptr;   // the same: the value was read from the board
    uint64_t* checksum = nullptr;
    uint64_t* tag = nullptr;       // what the board's own tag should read; 0: none
    void* mapping = nullptr;
    int fd = -1;                   // kept open, to see the file change under us
};

// What the calibration (-a) found of the board, kept in the record's
// header: a record that starts over holds none.
struct KnownProfile {
    bool calibrated = false;
    bool keepsHighWord = false;  // the board keeps its high-address word between operations
    unsigned delayUnit = 0;      // the settle-delay unit it advised, in nanoseconds
};
KnownProfile ReadKnownProfile(const KnownStore& store);
void WriteKnownProfile(KnownStore& store, const KnownProfile& profile);

// What names the board behind a port form, however the form was typed: a
// board file by its device and inode ("board file 803:1234"), a device by
// its device number ("device 99:0"); any other form, or one that names
// nothing there now, as it is.
std::string KnownRecordKey(const char* form);

// Maps the record of the board behind the port form (beside the default
// board file), making it when there is none; making one also removes the
// records beside it that have not been used for a long time. A file that
// names another board, or is damaged, starts over with nothing known; when
// its checksum did not hold, dropped says so in words for a line. False
// when no record can be kept (the folder or the file cannot be made, or
// there is no room for it); why, when that is worth a line, in whyNot.
bool OpenKnownStore(const char* form, KnownStore& store, std::string* whyNot = nullptr,
                    std::string* dropped = nullptr);
// Safe on a store that is not open; may run in a signal handler.
void CloseKnownStore(KnownStore& store);
// A fault at address within a record's mapping (its file was cut short
// under it): the mapping becomes memory of the program's own, zeroed, so
// that the access goes on and the record knows nothing, until it is checked
// again (KnownStoreChange) and opened anew. Lock-free, for the fault's
// handler; false for any other address.
bool KnownStoreTakesFault(const void* address);

// The file at path is a record the program keeps (by its device and inode,
// whatever name reaches it; a new name by its folder and form).
bool IsKnownRecordFile(const std::string& path);

// What the record says of the cell at (below KnownBoardSize), the checksum
// kept with it.
void SetKnownCell(KnownStore& store, uint32_t at, uint8_t value, bool known, bool read);
// Nothing known of any cell; the tag stays.
void ForgetKnownCells(KnownStore& store);
void SetKnownTag(KnownStore& store, uint64_t tag);

// The file under the mapping is still the record of form: the same file
// under its name, of its whole length, its checksum holding. Empty when it
// is; otherwise what became of it, in words for a line.
std::string KnownStoreChange(const KnownStore& store, const char* form);
