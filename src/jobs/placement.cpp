// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/placement.h"

#include "link/link.h"
#include "images/image_types.h"

#include <cstdio>

namespace {

// With 18 address lines this is 262144 cells, so the taken bitmap is 4096 words of 64 bits.
constexpr std::size_t BoardCells = std::size_t{1} << LinkAddressLines;
constexpr unsigned BitsPerWord = 64;

// Runs told one by one before the rest of a kind is summed up in a line.
constexpr std::size_t ToldRuns = 8;

// Lengthens the last run only when both addresses carry straight on from it; anything else opens a
// new run. With offset 0, bytes meant for 40000h and 40001h that land at 00000h and 00001h make
// one run of 2, and a next one meant for 40010h starts another. Earlier runs are not searched, so
// bytes that come in descending order get a run each.
void Note(PlacedSpan& span, uint32_t meant, uint32_t landed)
{
    ++span.count;
    if (!span.runs.empty()) {
        PlacedRun& last = span.runs.back();
        if (meant == last.meant + last.count && landed == last.landed + last.count) {
            ++last.count;
            return;
        }
    }
    span.runs.push_back({1, meant, landed});
}

// The empty test covers the time before the first byte is placed, when there is no bitmap yet.
// Cell 70 is bit 6 of word 1. The caller masks the cell first, as the index is not checked here.
bool Taken(const Placement& placement, uint32_t cell)
{
    return !placement.taken.empty() && (placement.taken[cell / BitsPerWord] >> (cell % BitsPerWord) & 1) != 0;
}

void Take(Placement& placement, uint32_t cell, uint8_t value, uint32_t source)
{
    // The three tables are made together at the first byte placed, so a set bit in taken also
    // means that values and sources can be indexed.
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
    // The mask gives the cell the address lines really select: with 18 of them, 40005h and 00005h
    // are the same cell.
    const uint32_t cell = static_cast<uint32_t>(byte.address) & LinkAddressMask;
    if (!Taken(placement, cell) || placement.values[cell] == byte.value) return Status::Ok;
    // Filled in the order of AddressConflict's fields, the leading true being found. The meant
    // address has the offset taken off but not yet the base added back; ConflictWords does that.
    placement.conflict = {true,          byte.imageAddress - placement.offset, cell, byte.source, byte.value,
                          placement.sources[cell], placement.values[cell]};
    return Status::AddressConflict;
}

// After the covered sink took the byte: its cell is this load's now.
void Placed(Placement& placement, const ImageByte& byte)
{
    const uint32_t cell = static_cast<uint32_t>(byte.address) & LinkAddressMask;
    // A cell given the same value again keeps its first source, so a later conflict names the
    // place in the file that filled it first. The repeated byte still counts in placed.
    if (!Taken(placement, cell)) Take(placement, cell, byte.value, byte.source);
    ++placement.placed;
    // Only the byte at the next file position is kept, so head is always an unbroken start of the
    // file; a byte that comes out of turn is passed over.
    if (placement.guessing && byte.source == placement.headCount && placement.headCount < sizeof placement.head)
        placement.head[placement.headCount++] = byte.value;
    const uint32_t meant = byte.imageAddress - placement.offset;
    if (cell != byte.imageAddress) Note(placement.wrapped, meant, cell);
    // The two tests are independent and a byte can be in both lists: image address 60000h coming
    // down on cell 20000h has wrapped and also lies above 1FFFFh.
    if (cell > static_cast<uint32_t>(MemoryTop)) Note(placement.aboveTop, meant, cell);
}

// Checks first, writes second and records last, so a byte the covered sink refuses leaves its cell
// free and is not counted.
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
    // Looks only at cells taken before this run, as the run's own bytes are marked after the sink
    // has taken them. On a conflict, clear is the index of the byte that caused it and so the
    // number of bytes before it.
    for (; clear < run.count; ++clear)
        if ((stop = Check(placement, RunByte(run, clear))) != Status::Ok) break;
    ImageRun part = run;
    part.count = clear;
    // With a conflict on the very first byte the covered sink is not called at all, rather than
    // being given an empty run.
    RunTaken taken = clear == 0 ? RunTaken{0, Status::Ok} : SinkWriteRun(placement.cover.covered, part);
    for (unsigned i = 0; i < taken.count; ++i) Placed(placement, RunByte(run, i));
    // The conflict is told only when the sink took everything before it. In a run of 16 with a
    // conflict at index 5, a sink that takes 5 gives 5 and AddressConflict; one that stops after 3
    // keeps its own status.
    if (taken.count == clear && clear < run.count) taken.status = stop;
    return taken;
}

std::string SourceWords(const Placement& placement, uint32_t source) { return FileSourceWords(placement.lines, source); }

const char* Bytes(unsigned long count) { return count == 1 ? "byte" : "bytes"; }

// "00010h-0001Fh", or "00010h" for one address.
std::string Range(uint32_t first, unsigned long count)
{
    char text[32];
    if (count == 1)
        std::snprintf(text, sizeof text, "%05Xh", first);
    else
        std::snprintf(text, sizeof text, "%05Xh-%05Xh", first, static_cast<uint32_t>(first + count - 1));
    return text;
}

// "file addresses", or "file address" for one.
std::string MeantWords(const Placement& placement, unsigned long count)
{
    std::string words = placement.meantWords;
    if (count == 1 && words.ends_with("es")) words.resize(words.size() - 2);
    return words;
}

// The runs of a kind after the first few, in one line.
void AddRest(std::vector<std::string>& lines, const PlacedSpan& span, const char* what)
{
    // Picks up where the loops in PlacementLines stop. With 11 runs, the first 8 have their own
    // lines and the last 3, say of 2, 5 and 1 bytes, become "and 8 more bytes" in "3 more places".
    if (span.runs.size() <= ToldRuns) return;
    unsigned long bytes = 0;
    for (std::size_t i = ToldRuns; i < span.runs.size(); ++i) bytes += span.runs[i].count;
    lines.push_back("and " + std::to_string(bytes) + " more " + Bytes(bytes) + " " + what + ", in " +
                    std::to_string(span.runs.size() - ToldRuns) + " more places");
}

}  // namespace

std::string FileSourceWords(bool lines, uint32_t source)
{
    char text[40];
    if (lines)
        std::snprintf(text, sizeof text, "line %u", static_cast<unsigned>(source));
    else
        std::snprintf(text, sizeof text, "file position %Xh", static_cast<unsigned>(source));
    return text;
}

// Covering is handed only the cover member, while the two callbacks cast their context to
// Placement, so cover has to stay the first member. The placement must outlive the sink returned.
// Cells, runs and counts are not cleared here: each load needs a fresh Placement, or it would
// conflict with the one before.
ImageSink CheckingPlacement(Placement& placement, uint32_t offset, bool lines, const ImageSink& covered)
{
    placement.cover.covered = covered;
    placement.offset = offset;
    placement.lines = lines;
    return Covering(placement.cover, WritePlaced, WriteRunPlaced);
}

// Gives no lines when nothing wrapped or landed high. The base is added back to the meant
// addresses so that they read as in the file: with a base of 8000h, a run meant for 40000h is told
// as 48000h.
std::vector<std::string> PlacementLines(const Placement& placement)
{
    std::vector<std::string> lines;
    const std::vector<PlacedRun>& wrapped = placement.wrapped.runs;
    for (std::size_t i = 0; i < wrapped.size() && i < ToldRuns; ++i) {
        const PlacedRun& run = wrapped[i];
        lines.push_back(std::to_string(run.count) + " " + Bytes(run.count) + " wrapped round: " +
                        MeantWords(placement, run.count) + " " + Range(run.meant + placement.base, run.count) +
                        " landed at " + Range(run.landed, run.count));
    }
    AddRest(lines, placement.wrapped, "wrapped round");
    const std::vector<PlacedRun>& above = placement.aboveTop.runs;
    for (std::size_t i = 0; i < above.size() && i < ToldRuns; ++i) {
        const PlacedRun& run = above[i];
        lines.push_back(std::to_string(run.count) + " " + Bytes(run.count) + " landed at " +
                        Range(run.landed, run.count) + ", above 1FFFFh where no EPROM reads");
    }
    AddRest(lines, placement.aboveTop, "above 1FFFFh");
    return lines;
}

std::string ConflictWords(const Placement& placement)
{
    const AddressConflict& conflict = placement.conflict;
    char text[200];
    // The strings from SourceWords are temporaries that live until this call ends, so their c_str
    // pointers may be used here but not kept.
    std::snprintf(text, sizeof text, "address conflict: %05Xh (%s, %02Xh) lands on %05Xh, which %s gave %02Xh",
                  conflict.meant + placement.base, SourceWords(placement, conflict.source).c_str(), conflict.value,
                  conflict.landed, SourceWords(placement, conflict.firstSource).c_str(), conflict.firstValue);
    return text;
}
