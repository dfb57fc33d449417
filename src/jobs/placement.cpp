// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/placement.h"

#include "link/link.h"
#include "images/image_types.h"

#include <cstdio>

namespace {

constexpr std::size_t BoardCells = std::size_t{1} << LinkAddressLines;
constexpr unsigned BitsPerWord = 64;

void Note(PlacedSpan& span, uint32_t meant, uint32_t landed)
{
    if (span.count++ == 0) {
        span.lowMeant = span.highMeant = meant;
        span.lowLanded = span.highLanded = landed;
        return;
    }
    if (meant < span.lowMeant) span.lowMeant = meant;
    if (meant > span.highMeant) span.highMeant = meant;
    if (landed < span.lowLanded) span.lowLanded = landed;
    if (landed > span.highLanded) span.highLanded = landed;
}

bool Taken(const Placement& placement, uint32_t cell)
{
    return !placement.taken.empty() && (placement.taken[cell / BitsPerWord] >> (cell % BitsPerWord) & 1) != 0;
}

void Take(Placement& placement, uint32_t cell, uint8_t value, uint32_t source)
{
    if (placement.taken.empty()) {
        placement.taken.assign(BoardCells / BitsPerWord, 0);
        placement.values.assign(BoardCells, 0);
        placement.sources.assign(BoardCells, 0);
    }
    placement.taken[cell / BitsPerWord] |= uint64_t{1} << (cell % BitsPerWord);
    placement.values[cell] = value;
    placement.sources[cell] = source;
}

// Ok when the byte may go on: its cell is free, or already holds the same
// value from this load.
Status Check(Placement& placement, const ImageByte& byte)
{
    const uint32_t cell = static_cast<uint32_t>(byte.address) & LinkAddressMask;
    if (!Taken(placement, cell) || placement.values[cell] == byte.value) return Status::Ok;
    placement.conflict = {true,          byte.imageAddress - placement.offset, cell, byte.source, byte.value,
                          placement.sources[cell], placement.values[cell]};
    return Status::AddressConflict;
}

// After the covered sink took the byte: its cell is this load's now.
void Placed(Placement& placement, const ImageByte& byte)
{
    const uint32_t cell = static_cast<uint32_t>(byte.address) & LinkAddressMask;
    if (!Taken(placement, cell)) Take(placement, cell, byte.value, byte.source);
    ++placement.placed;
    if (placement.guessing && byte.source == placement.headCount && placement.headCount < sizeof placement.head)
        placement.head[placement.headCount++] = byte.value;
    const uint32_t meant = byte.imageAddress - placement.offset;
    if (cell != byte.imageAddress) Note(placement.wrapped, meant, cell);
    if (cell > static_cast<uint32_t>(MemoryTop)) Note(placement.aboveTop, meant, cell);
}

Status WritePlaced(void* context, const ImageByte& byte)
{
    auto& placement = *static_cast<Placement*>(context);
    if (const Status status = Check(placement, byte); status != Status::Ok) return status;
    const Status status = SinkWrite(placement.cover.covered, byte);
    if (status == Status::Ok) Placed(placement, byte);
    return status;
}

// A run goes on whole up to its first conflict, so that a board writer
// behind keeps its own run handling.
RunTaken WriteRunPlaced(void* context, const ImageRun& run)
{
    auto& placement = *static_cast<Placement*>(context);
    unsigned clear = 0;
    Status stop = Status::Ok;
    for (; clear < run.count; ++clear)
        if ((stop = Check(placement, RunByte(run, clear))) != Status::Ok) break;
    ImageRun part = run;
    part.count = clear;
    RunTaken taken = clear == 0 ? RunTaken{0, Status::Ok} : SinkWriteRun(placement.cover.covered, part);
    for (unsigned i = 0; i < taken.count; ++i) Placed(placement, RunByte(run, i));
    if (taken.count == clear && clear < run.count) taken.status = stop;
    return taken;
}

std::string SourceWords(const Placement& placement, uint32_t source)
{
    char text[40];
    if (placement.lines)
        std::snprintf(text, sizeof text, "line %u", static_cast<unsigned>(source));
    else
        std::snprintf(text, sizeof text, "file position %Xh", static_cast<unsigned>(source));
    return text;
}

const char* Bytes(unsigned long count) { return count == 1 ? "byte" : "bytes"; }

}  // namespace

ImageSink CheckingPlacement(Placement& placement, uint32_t offset, bool lines, const ImageSink& covered)
{
    placement.cover.covered = covered;
    placement.offset = offset;
    placement.lines = lines;
    return Covering(placement.cover, WritePlaced, WriteRunPlaced);
}

std::vector<std::string> PlacementLines(const Placement& placement)
{
    std::vector<std::string> lines;
    char text[160];
    if (const PlacedSpan& span = placement.wrapped; span.count != 0) {
        std::snprintf(text, sizeof text, "%lu %s wrapped round: %s %Xh-%Xh landed at %05Xh-%05Xh", span.count,
                      Bytes(span.count), placement.meantWords, span.lowMeant + placement.base,
                      span.highMeant + placement.base, span.lowLanded, span.highLanded);
        lines.push_back(text);
    }
    if (const PlacedSpan& span = placement.aboveTop; span.count != 0) {
        std::snprintf(text, sizeof text, "%lu %s landed at %05Xh-%05Xh, above 1FFFFh where no EPROM reads",
                      span.count, Bytes(span.count), span.lowLanded, span.highLanded);
        lines.push_back(text);
    }
    return lines;
}

std::string ConflictWords(const Placement& placement)
{
    const AddressConflict& conflict = placement.conflict;
    char text[200];
    std::snprintf(text, sizeof text, "address conflict: %Xh (%s, %02Xh) lands on %05Xh, which %s gave %02Xh",
                  conflict.meant + placement.base, SourceWords(placement, conflict.source).c_str(), conflict.value,
                  conflict.landed, SourceWords(placement, conflict.firstSource).c_str(), conflict.firstValue);
    return text;
}
