// SPDX-License-Identifier: GPL-2.0-or-later
// Delta loads: only the bytes that the known-contents record says the board
// does not hold yet go over the link. The record is trusted only after a
// sample of the bytes it would pass over has been read back from the board;
// without a record, or when the sample differs, every byte is written. A
// verified delta load trusts only what was read from the board: a byte the
// record holds as only sent is read back before it is passed over, and
// written when it differs.
#pragma once
#include "images/image_sink.h"
#include "jobs/board_writer.h"
#include "jobs/image_file.h"
#include "link/link.h"

#include <cstdint>
#include <string>
#include <vector>

// Stream: the file is a pipe or a device, which cannot be read a second
// time for the load itself. NoneMatch: the record holds other values at
// every address of the image that it holds at all. TagDiffers: the board
// does not show the tag its record names, so the record is not this
// board's as it is now.
enum class DeltaTrust { Trusted, NoRecord, Differs, Stream, NoneMatch, TagDiffers };

struct DeltaLoad {
    DeltaTrust trust = DeltaTrust::NoRecord;
    int32_t differsAt = 0;   // the first sampled address that differed
    uint32_t checked = 0;    // bytes read back to be passed over: the sample, and those only sent
    uint32_t total = 0;      // bytes the load handed over
    uint32_t written = 0;    // of them, the ones that went to the link
};

// Reads the image once on its own, finds the bytes the record says the
// board holds and reads a sample of them back: at least 32 spread over
// them, the first and the last among them. A stream is not read here at
// all: every byte is written.
void PrepareDeltaLoad(const ImageFile& image, const Board& board, DeltaLoad& delta);
// The image as a load would leave it on a board: the last value given for
// each board address (bits 18 and up do not reach the board).
struct DeltaImage {
    std::vector<uint8_t> values;
    std::vector<bool> present;
    uint32_t bytes = 0;  // handed over, each time an address came again too
};
DeltaImage EmptyDeltaImage();
void AddDeltaImageByte(DeltaImage& image, int32_t address, uint8_t value);
// A sink that collects an image into a DeltaImage.
ImageSink CollectingDeltaImage(DeltaImage& image);
// The same decision for an image already at hand, on the board: what
// PrepareDeltaLoad does once it has read the file.
void TrustKnownRecord(const Board& board, const DeltaImage& image, DeltaLoad& delta);
// What a trusted record says of value at address: the board holds it (as
// read, or as sent and trusted so), it holds it as sent but that must be
// read back first, or it may not hold it.
enum class DeltaStanding { Holds, SentOnly, Unknown };
DeltaStanding DeltaStandingOf(const DeltaLoad& delta, const Board& board, int32_t address, uint8_t value,
                              bool verify);

// A sink over the board's own: while delta is trusted, a byte the board is
// known to hold is passed over. It counts into delta. With writes false
// (the covered sink only reads the board) every byte goes on and none
// counts as written. With the target's verify, a byte only sent is read
// back first (after the target's stop check, as a write would be).
struct DeltaWriter {
    CoveringSink cover;
    DeltaLoad* delta = nullptr;
    BoardTarget target;
    bool writes = true;
};
ImageSink PassingOverKnown(DeltaWriter& writer, DeltaLoad& delta, const BoardTarget& target, bool writes,
                           const ImageSink& covered);

// "No record of what this board holds: writing every byte" and the like;
// empty when the record is trusted.
std::string DeltaTrustText(const DeltaLoad& delta);
// The same in a few words for a line of its own: "no record".
std::string DeltaTrustWords(const DeltaLoad& delta);
// "1311 of 131072 bytes written, 34 checked".
std::string DeltaCountText(const DeltaLoad& delta);
