// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/motorola_s.h"


namespace {

constexpr std::size_t CountAt = 2;
constexpr unsigned CountBytes = 1;  // the address follows it in the frame
// The count and every byte it counts add up to FFh in a sound record: the
// checksum is the complement of the rest.
constexpr uint8_t FrameSum = 0xFF;

// Address bytes of S0 to S9 (S4 is reserved and has none we know of).
constexpr unsigned addressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// A count record tells how many data records came before it. srec_cat ends
// a file with one and no termination record: a count that matches shows the
// file whole; one that does not, a file that lost or gained records.
void CheckRecordCount(HexLoad& load, uint32_t said)
{
    if (said == load.dataRecords) {
        load.endRecord = true;
        return;
    }
    load.outcome.status = Status::CountMismatch;
    load.outcome.line = load.lineNumber;
    load.outcome.countSaid = said;
    load.outcome.countFound = load.dataRecords;
}

}  // namespace

void HandleSRecord(HexLoad& load)
{
    if (load.line[0] != 'S') {
        RefuseLine(load);
        return;
    }
    // A lone "S", or one whose type is not a digit, is a damaged record
    // whose data would be lost without a word.
    char type = load.line.size() > 1 ? load.line[1] : '\0';
    if (type < '0' || type > '9') {
        RefuseLine(load);
        return;
    }
    load.next = CountAt;
    unsigned count = TakeHexField(load, ByteField);
    unsigned width = addressBytes[type - '0'];
    // The count covers address, data and checksum; one too small for them
    // is not an S-record.
    if (count < width + 1) {
        RefuseLine(load);
        return;
    }
    if (!CheckFrame(load, CountAt, CountBytes + count, FrameSum)) return;
    uint32_t offset = static_cast<uint32_t>(load.offset);
    uint32_t imageStart = 0;
    uint32_t start = 0;
    switch (type) {
    case '1':
        imageStart = TakeHexField(load, WordField) + offset;
        start = WrappedAddress(imageStart);
        break;
    case '2':
        start = imageStart = TakeHexField(load, Address24Field) + offset;
        break;
    case '3':
        start = imageStart = TakeHexField(load, Address32Field) + offset;
        break;
    case '5':
    case '6':
        CheckRecordCount(load, TakeHexField(load, static_cast<int>(width) * ByteField));
        return;
    case '7':
    case '8':
    case '9':
        load.endRecord = true;
        return;
    default:
        return;  // the header carries no data
    }
    ++load.dataRecords;
    TakeFirstRecord(load, start);
    if (WriteRecordBytes(load, CountBytes + width, imageStart, start, count - width - 1)) load.outcome.changed = true;
}
