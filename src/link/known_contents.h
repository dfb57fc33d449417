// SPDX-License-Identifier: GPL-2.0-or-later
// What the program knows each board holds: every byte written to it or read
// from it through a port, in any mode, kept for the board behind the port
// (one record per board file or device, however it is named) from run to
// run. A byte read from the board is known as read; a byte written is known
// only as sent until it is read back, since a board may not take a write.
// A port that is not installed keeps no record. Delta loads trust it only
// after a sample.
#pragma once
#include "link/link.h"
#include "platform/known_store.h"

#include <cstdint>

// The record of the board on LPTn, opened (or made) the first time it is
// asked for and kept for the run; null when the port keeps none (not
// installed, or no record can be kept). A board carries its record, so
// that the link notes each byte straight into it.
KnownRecord* KnownRecordOfLpt(int lpt);

// The link tells it every byte on its way to or from the board.
void NoteSentByte(const Board& board, int32_t address, uint8_t value);
void NoteReadByte(const Board& board, int32_t address, uint8_t value);
// Nothing is known of the cell any more (what went to it may not have
// arrived, or was sent at a delay the board may not take).
void ForgetKnownByte(const Board& board, int32_t address);
// The value the board is known to hold at address (bits 18 and up do not
// reach the board); false when it is not known.
bool KnownByte(const Board& board, int32_t address, uint8_t& value);
// The same, and read: whether that value was read from the board since it
// was last written, rather than only sent.
bool KnownByte(const Board& board, int32_t address, uint8_t& value, bool& read);
// True when the board keeps a record at all.
inline bool HasKnownRecord(const Board& board) { return board.record != nullptr; }
// Nothing of the board is known any more (it was found to differ).
void ForgetKnownContents(const Board& board);
// Before a job that trusts the record: a record file that was cut short,
// replaced, removed or changed since it was opened is let go (said in one
// line on standard error) and opened anew, so that nothing is taken from
// it, nor written into a file that is no longer there.
void CheckKnownRecord(const Board& board);
// The board tag the record names (board_tag.h): NoTag, TagLost or a tag.
uint64_t RecordTagOf(const Board& board);
void SetRecordTag(const Board& board, uint64_t tag);
// This run wrote the board within the tag's area, other than the tag.
bool LandedOnTag(const Board& board);
// While set, bytes sent to the tag's area are the tag itself.
void NoteTagging(bool sendingTag);
// While paused, the link's traffic notes nothing: it runs at settle delays
// the board may not take, so what it sent or read says nothing of the board.
void PauseKnownRecord(bool paused);
// What -a found of the board, kept with its record (a board without a
// record was never calibrated). Setting it needs a record.
KnownProfile BoardProfile(const Board& board);
bool SetBoardProfile(const Board& board, const KnownProfile& profile);
// True when -a found that the board keeps its high-address word between
// operations, so that a later operation may leave it out.
bool KeepsHighWord(const Board& board);
// Lets go of every record; they are on disk already. Run at exit.
void CloseKnownContents();
