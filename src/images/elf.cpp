// SPDX-License-Identifier: GPL-2.0-or-later
// An ELF file needs random access (the program header table says where the
// segments are, the section header table at the end which of their bytes
// are image), so the file is read into memory first, as far as the tables
// and the loaded segments reach. Everything is checked before the first
// byte goes out, so a file that is not a sound image leaves the board as it
// was.
//
// A linker puts the file's own headers into the first segment when there is
// room below the first section, and pads up to it: those bytes are no part
// of the image (objcopy leaves them out of a binary or hex file, and -z
// would take their address for the image's base). So a segment gives only
// the bytes that its allocated sections hold; a file without section headers
// gives its segments whole.
#include "images/elf.h"

#include "platform/files.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t Magic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t IdentBytes = 16;
constexpr std::size_t ClassAt = 4;
constexpr std::size_t DataOrderAt = 5;
constexpr std::size_t IdentVersionAt = 6;
constexpr uint8_t Class32 = 1;
constexpr uint8_t Class64 = 2;
constexpr uint8_t LittleEndian = 1;
constexpr uint8_t BigEndian = 2;
constexpr uint32_t CurrentVersion = 1;
constexpr std::size_t VersionAt = 20;  // e_version, in both classes
constexpr unsigned VersionBytes = 4;
constexpr unsigned HalfBytes = 2;  // e_phentsize, e_phnum, e_shentsize, e_shnum
constexpr unsigned TypeBytes = 4;  // p_type, sh_type
constexpr std::size_t SectionTypeAt = 4;  // after sh_name, in both classes
constexpr uint32_t LoadSegment = 1;     // PT_LOAD
constexpr uint32_t NoBitsSection = 8;   // SHT_NOBITS: .bss, no bytes in the file
constexpr uint64_t AllocatedFlag = 2;   // SHF_ALLOC: the section is in memory
// e_phnum's mark that the real count is kept in section 0 (and e_shnum 0
// with a table): no image a linker writes for a ROM comes near it.
constexpr uint64_t ExtendedCount = 0xFFFF;
// What the sink's addresses hold: a segment must lie below 4 GB.
constexpr uint64_t AddressSpace = uint64_t{1} << 32;
// Reads of the file, and runs handed to the sink: a stop and the progress
// are looked at between them.
constexpr uint16_t ReadBlock = 0x8000;
constexpr unsigned RunBytes = 512;

// Where a class keeps the fields the loader reads.
struct ElfLayout {
    std::size_t headerBytes;
    unsigned wordBytes;  // of offsets, addresses and sizes
    // The header: e_phoff, e_phentsize, e_phnum, e_shoff, e_shentsize, e_shnum.
    std::size_t segmentTableAt, segmentEntrySizeAt, segmentCountAt;
    std::size_t sectionTableAt, sectionEntrySizeAt, sectionCountAt;
    // A program header: p_offset, p_paddr, p_filesz, p_memsz.
    uint64_t segmentEntryBytes;
    std::size_t offsetAt, physicalAt, fileSizeAt, memorySizeAt;
    // A section header: sh_flags, sh_offset, sh_size.
    uint64_t sectionEntryBytes;
    std::size_t flagsAt, sectionOffsetAt, sectionSizeAt;
};

constexpr ElfLayout Elf32Layout{52, 4, 28, 42, 44, 32, 46, 48, 32, 4, 12, 16, 20, 40, 8, 16, 20};
constexpr ElfLayout Elf64Layout{64, 8, 32, 54, 56, 40, 58, 60, 56, 8, 24, 32, 40, 64, 8, 24, 32};

// The file as far as it has been read.
struct ElfFile {
    DosFile file;
    uint64_t length = 0;  // of a regular file; 0 for a stream
    std::vector<uint8_t> bytes;
    bool ended = false;
    const ElfLayout* layout = &Elf32Layout;
    bool bigEndian = false;
};

// A range of file bytes.
struct FileRange {
    uint64_t at;
    uint64_t end;
};

// The bytes of a segment that the file holds, and where they go.
struct Segment {
    FileRange bytes;
    uint32_t address;
};

// A table of entries in the file.
struct Table {
    uint64_t at = 0;
    uint64_t count = 0;
    uint64_t entryBytes = 0;
    uint64_t Entry(uint64_t i) const { return at + i * entryBytes; }
};

// An unsigned field of width bytes at at, in the file's byte order; the
// caller has made sure the file holds it.
uint64_t Field(const ElfFile& elf, uint64_t at, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const uint8_t byte = elf.bytes[at + (elf.bigEndian ? i : width - 1 - i)];
        value = value << 8 | byte;
    }
    return value;
}

uint64_t Word(const ElfFile& elf, uint64_t at) { return Field(elf, at, elf.layout->wordBytes); }

// at + count, false when it does not fit in 64 bits.
bool EndOf(uint64_t at, uint64_t count, uint64_t& end)
{
    end = at + count;
    return end >= at;
}

// Reads until the file holds its first needed bytes; gives Ok, InvalidFile
// when the file is shorter, the read error, or LoadStopped.
Status ReadUpTo(ElfFile& elf, uint64_t needed, const ImageSink& sink)
{
    if (elf.length != 0 && needed > elf.length) return Status::InvalidFile;
    if (elf.length != 0) elf.bytes.reserve(static_cast<std::size_t>(needed));
    while (elf.bytes.size() < needed && !elf.ended) {
        const std::size_t had = elf.bytes.size();
        const auto want = static_cast<uint16_t>(std::min<uint64_t>(needed - had, ReadBlock));
        elf.bytes.resize(had + want);
        uint16_t done = 0;
        const uint8_t code = FileRead(elf.file, elf.bytes.data() + had, want, done);
        elf.bytes.resize(had + done);
        if (code != 0) return StatusOfCode(code);
        if (done == 0) elf.ended = true;
        if (SinkStopWanted(sink)) return Status::LoadStopped;
    }
    return elf.bytes.size() >= needed ? Status::Ok : Status::InvalidFile;
}

// The identification and the header: magic, class, byte order, version.
Status ReadHeader(ElfFile& elf, const ImageSink& sink)
{
    if (const Status status = ReadUpTo(elf, IdentBytes, sink); status != Status::Ok) return status;
    if (!StartsAsElf(elf.bytes.data(), elf.bytes.size())) return Status::InvalidFile;
    const uint8_t elfClass = elf.bytes[ClassAt], order = elf.bytes[DataOrderAt];
    if (elfClass != Class32 && elfClass != Class64) return Status::InvalidFile;
    if (order != LittleEndian && order != BigEndian) return Status::InvalidFile;
    if (elf.bytes[IdentVersionAt] != CurrentVersion) return Status::InvalidFile;
    elf.layout = elfClass == Class32 ? &Elf32Layout : &Elf64Layout;
    elf.bigEndian = order == BigEndian;
    if (const Status status = ReadUpTo(elf, elf.layout->headerBytes, sink); status != Status::Ok) return status;
    return Field(elf, VersionAt, VersionBytes) == CurrentVersion ? Status::Ok : Status::InvalidFile;
}

// A table the header names: entries of the class's size, fewer than the
// extended count, inside the file. An empty one is sound (count 0).
Status ReadTable(ElfFile& elf, const ImageSink& sink, std::size_t at, std::size_t sizeAt, std::size_t countAt,
                 uint64_t entryBytes, Table& table)
{
    table = {Word(elf, at), Field(elf, countAt, HalfBytes), entryBytes};
    if (table.count == ExtendedCount) return Status::InvalidFile;
    if (table.count == 0) return Status::Ok;
    if (Field(elf, sizeAt, HalfBytes) != entryBytes) return Status::InvalidFile;
    uint64_t end = 0;
    if (!EndOf(table.at, table.count * entryBytes, end)) return Status::InvalidFile;
    return ReadUpTo(elf, end, sink);
}

Status ReadTables(ElfFile& elf, const ImageSink& sink, Table& segments, Table& sections)
{
    const ElfLayout& l = *elf.layout;
    Status status = ReadTable(elf, sink, l.segmentTableAt, l.segmentEntrySizeAt, l.segmentCountAt,
                              l.segmentEntryBytes, segments);
    if (status != Status::Ok) return status;
    // No program header table (a relocatable object) is no image to load.
    if (segments.count == 0) return Status::NoLoadableSegment;
    // A count of 0 with a table is the extended count.
    if (Field(elf, l.sectionCountAt, HalfBytes) == 0 && Word(elf, l.sectionTableAt) != 0) return Status::InvalidFile;
    return ReadTable(elf, sink, l.sectionTableAt, l.sectionEntrySizeAt, l.sectionCountAt, l.sectionEntryBytes,
                     sections);
}

// The file bytes of the allocated sections that have bytes in the file,
// sorted and merged; InvalidFile when one would end past 2^64. needed
// grows to the end of each.
Status ImageRanges(const ElfFile& elf, const Table& sections, std::vector<FileRange>& ranges, uint64_t& needed)
{
    const ElfLayout& l = *elf.layout;
    for (uint64_t i = 0; i < sections.count; ++i) {
        const uint64_t entry = sections.Entry(i);
        const uint64_t size = Word(elf, entry + l.sectionSizeAt);
        if (Field(elf, entry + SectionTypeAt, TypeBytes) == NoBitsSection) continue;
        if ((Word(elf, entry + l.flagsAt) & AllocatedFlag) == 0 || size == 0) continue;
        FileRange range{Word(elf, entry + l.sectionOffsetAt), 0};
        if (!EndOf(range.at, size, range.end)) return Status::InvalidFile;
        ranges.push_back(range);
        needed = std::max(needed, range.end);
    }
    std::sort(ranges.begin(), ranges.end(), [](const FileRange& a, const FileRange& b) { return a.at < b.at; });
    std::vector<FileRange> merged;
    for (const FileRange& range : ranges) {
        if (!merged.empty() && range.at <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
    return Status::Ok;
}

// Each loaded segment with bytes in the file: its file bytes within the
// file and no more than its size in memory, its place below 4 GB. A file
// without any loaded segment (a core file, say) has no image at all.
Status LoadedSegments(const ElfFile& elf, const Table& table, std::vector<Segment>& segments, uint64_t& needed)
{
    const ElfLayout& l = *elf.layout;
    bool anyLoaded = false;
    for (uint64_t i = 0; i < table.count; ++i) {
        const uint64_t entry = table.Entry(i);
        if (Field(elf, entry, TypeBytes) != LoadSegment) continue;
        anyLoaded = true;
        const uint64_t fileSize = Word(elf, entry + l.fileSizeAt);
        if (fileSize == 0) continue;  // all of it .bss: nothing to write
        const uint64_t at = Word(elf, entry + l.offsetAt);
        const uint64_t address = Word(elf, entry + l.physicalAt);
        uint64_t end = 0, top = 0;
        if (fileSize > Word(elf, entry + l.memorySizeAt)) return Status::InvalidFile;
        if (!EndOf(at, fileSize, end) || !EndOf(address, fileSize, top) || top > AddressSpace)
            return Status::InvalidFile;
        segments.push_back({{at, end}, static_cast<uint32_t>(address)});
        needed = std::max(needed, end);
    }
    return anyLoaded ? Status::Ok : Status::NoLoadableSegment;
}

// A segment's bytes that the image ranges hold; all of them without
// ranges (no section headers).
std::vector<FileRange> ImagePieces(const Segment& segment, const std::vector<FileRange>& ranges, bool sectioned)
{
    if (!sectioned) return {segment.bytes};
    std::vector<FileRange> pieces;
    auto range = std::upper_bound(ranges.begin(), ranges.end(), segment.bytes.at,
                                  [](uint64_t at, const FileRange& r) { return at < r.end; });
    for (; range != ranges.end() && range->at < segment.bytes.end; ++range)
        pieces.push_back({std::max(range->at, segment.bytes.at), std::min(range->end, segment.bytes.end)});
    return pieces;
}

// What goes to the sink: pieces of file bytes and their addresses.
struct Piece {
    FileRange bytes;
    uint32_t address;
};

Status ReadImage(ElfFile& elf, const ImageSink& sink, std::vector<Piece>& pieces)
{
    Table segmentTable, sectionTable;
    if (const Status status = ReadHeader(elf, sink); status != Status::Ok) return status;
    if (const Status status = ReadTables(elf, sink, segmentTable, sectionTable); status != Status::Ok) return status;
    std::vector<Segment> segments;
    uint64_t needed = 0;
    std::vector<FileRange> ranges;
    if (const Status status = LoadedSegments(elf, segmentTable, segments, needed); status != Status::Ok)
        return status;
    if (const Status status = ImageRanges(elf, sectionTable, ranges, needed); status != Status::Ok) return status;
    if (const Status status = ReadUpTo(elf, needed, sink); status != Status::Ok) return status;
    for (const Segment& segment : segments) {
        for (const FileRange& piece : ImagePieces(segment, ranges, sectionTable.count != 0))
            pieces.push_back({piece, static_cast<uint32_t>(segment.address + (piece.at - segment.bytes.at))});
    }
    return Status::Ok;
}

uint64_t TotalBytes(const std::vector<Piece>& pieces)
{
    uint64_t total = 0;
    for (const Piece& piece : pieces) total += piece.bytes.end - piece.bytes.at;
    return total;
}

// The pieces to the sink in the program header table's order, a run at a
// time; gives Ok or what the sink refused a byte with.
Status HandPieces(const ElfFile& elf, const std::vector<Piece>& pieces, int32_t offset, const ImageSink& sink,
                  Outcome& outcome)
{
    const uint64_t total = TotalBytes(pieces);
    uint64_t handed = 0;
    for (const Piece& piece : pieces) {
        const uint32_t start = piece.address + static_cast<uint32_t>(offset);
        if (!outcome.placed) {
            outcome.placed = true;
            outcome.start = static_cast<int32_t>(start);
        }
        outcome.changed = true;
        const uint64_t length = piece.bytes.end - piece.bytes.at;
        for (uint64_t done = 0; done < length;) {
            const auto count = static_cast<unsigned>(std::min<uint64_t>(length - done, RunBytes));
            const auto first = static_cast<uint32_t>(start + done);
            handed += count;
            SinkProgress(sink, handed, total);
            const uint64_t at = piece.bytes.at + done;
            const ImageRun run{static_cast<int32_t>(first), first, elf.bytes.data() + at, count,
                               static_cast<uint32_t>(at), true};
            if (const RunTaken taken = SinkWriteRun(sink, run); taken.count != count) return taken.status;
            done += count;
        }
    }
    return Status::Ok;
}

}  // namespace

Outcome LoadElf(const std::string& fileName, int32_t offset, const ImageSink& sink)
{
    Outcome outcome;
    ElfFile elf;
    outcome.status = StatusOfCode(FileOpenRead(elf.file, fileName));
    if (outcome.status != Status::Ok) return outcome;
    outcome.opened = true;
    elf.length = FileLength(elf.file);
    SinkBegin(sink);
    std::vector<Piece> pieces;
    outcome.status = ReadImage(elf, sink, pieces);
    FileClose(elf.file);
    if (outcome.status == Status::Ok) outcome.status = HandPieces(elf, pieces, offset, sink, outcome);
    // A stop that came while a read waited ends the load too.
    if (!Stopped(outcome.status) && SinkStopWanted(sink)) outcome.status = Status::LoadStopped;
    SinkFinish(sink, outcome.status);
    return outcome;
}

bool StartsAsElf(const uint8_t* bytes, std::size_t count)
{
    return count >= sizeof Magic && std::equal(std::begin(Magic), std::end(Magic), bytes);
}
