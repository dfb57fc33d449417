// SPDX-License-Identifier: GPL-2.0-or-later
// The ELF loader on files made here, for what the toolchains on this
// machine do not write: ELF64 big-endian, a file without section headers,
// a segment only partly held by sections; and what a load does with a stop
// and a byte the sink refuses.
#include "images/elf.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct SegmentSpec {
    uint64_t offset;
    uint64_t paddr;
    uint64_t filesz;
    uint64_t memsz;
};

struct SectionSpec {
    uint32_t type;  // 1 PROGBITS, 8 NOBITS
    uint64_t flags; // 2 ALLOC
    uint64_t offset;
    uint64_t size;
};

// An ELF file of the class and byte order: the header, the program header
// table right after it, the section header table at sectionsAt (when there
// are sections), every other byte its file position's low byte.
struct ElfSpec {
    bool wide;
    bool big;
    std::vector<SegmentSpec> segments;
    std::vector<SectionSpec> sections;
    std::size_t length = 0x400;
    std::size_t sectionsAt = 0x300;
};

void Put(Bytes& file, std::size_t at, uint64_t value, unsigned width, bool big)
{
    for (unsigned i = 0; i < width; ++i)
        file[at + (big ? width - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes MakeElf(const ElfSpec& spec)
{
    Bytes file(spec.length);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
    const unsigned word = spec.wide ? 8 : 4;
    const std::size_t header = spec.wide ? 64 : 52, phBytes = spec.wide ? 56 : 32, shBytes = spec.wide ? 64 : 40;
    auto put = [&](std::size_t at, uint64_t value, unsigned width) { Put(file, at, value, width, spec.big); };
    std::fill(file.begin(), file.begin() + static_cast<long>(header), 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', static_cast<uint8_t>(spec.wide ? 2 : 1),
                             static_cast<uint8_t>(spec.big ? 2 : 1), 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    put(16, 2, 2);  // ET_EXEC
    put(20, 1, 4);
    put(spec.wide ? 32 : 28, header, word);
    put(spec.wide ? 54 : 42, phBytes, 2);
    put(spec.wide ? 56 : 44, spec.segments.size(), 2);
    if (!spec.sections.empty()) {
        put(spec.wide ? 40 : 32, spec.sectionsAt, word);
        put(spec.wide ? 58 : 46, shBytes, 2);
        put(spec.wide ? 60 : 48, spec.sections.size(), 2);
    }
    for (std::size_t i = 0; i < spec.segments.size(); ++i) {
        const SegmentSpec& s = spec.segments[i];
        const std::size_t at = header + i * phBytes;
        std::fill(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + phBytes), 0);
        put(at, 1, 4);  // PT_LOAD
        put(at + (spec.wide ? 8 : 4), s.offset, word);
        put(at + (spec.wide ? 24 : 12), s.paddr, word);
        put(at + (spec.wide ? 32 : 16), s.filesz, word);
        put(at + (spec.wide ? 40 : 20), s.memsz, word);
    }
    for (std::size_t i = 0; i < spec.sections.size(); ++i) {
        const SectionSpec& s = spec.sections[i];
        const std::size_t at = spec.sectionsAt + i * shBytes;
        std::fill(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + shBytes), 0);
        put(at + 4, s.type, 4);
        put(at + 8, s.flags, word);
        put(at + (spec.wide ? 24 : 16), s.offset, word);
        put(at + (spec.wide ? 32 : 20), s.size, word);
    }
    return file;
}

struct Written {
    int32_t address;
    uint32_t imageAddress;
    uint8_t value;
    bool operator==(const Written&) const = default;
};

void PrintTo(const Written& w, std::ostream* out) { *out << std::hex << w.address << "=" << int(w.value); }

// A sink that keeps every byte; it refuses the byte at refuseAt, and asks
// for a stop when told to.
struct Recording {
    std::vector<Written> bytes;
    std::optional<int32_t> refuseAt;  // unset: every address is taken, FFFFFFFFh too
    bool stop = false;
};

ImageSink RecordingSink(Recording& recording)
{
    ImageSink sink;
    sink.context = &recording;
    sink.write = [](void* context, const ImageByte& byte) {
        auto& r = *static_cast<Recording*>(context);
        if (byte.address == r.refuseAt) return Status::VerifyDifference;
        r.bytes.push_back({byte.address, byte.imageAddress, byte.value});
        return Status::Ok;
    };
    sink.stopWanted = [](void* context) { return static_cast<Recording*>(context)->stop; };
    return sink;
}

// The bytes the file holds from at, count of them, placed from address.
std::vector<Written> Expect(const Bytes& file, std::size_t at, std::size_t count, uint32_t address)
{
    std::vector<Written> bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back({static_cast<int32_t>(address + i), static_cast<uint32_t>(address + i), file[at + i]});
    return bytes;
}

std::vector<Written> Joined(std::vector<Written> a, const std::vector<Written>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ElfLoaderTest : public testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-elf"};

    std::string Write(const Bytes& file)
    {
        const std::string path = scratch / "image.elf";
        testkit::WriteFile(path, file);
        return path;
    }
};

TEST_F(ElfLoaderTest, EachClassAndByteOrderGivesTheSegmentsAtTheirLoadAddresses)
{
    for (bool wide : {false, true}) {
        for (bool big : {false, true}) {
            // Segment 2 before segment 1 in memory: the table's order is kept.
            const ElfSpec spec{wide, big, {{0x100, 0xFC0000, 0x40, 0x80}, {0x180, 0x8000, 0x10, 0x10}}, {}};
            const Bytes file = MakeElf(spec);
            Recording recording;
            const Outcome outcome = LoadElf(Write(file), 0x20, RecordingSink(recording));
            EXPECT_EQ(outcome.status, Status::Ok) << wide << big;
            EXPECT_TRUE(outcome.placed && outcome.changed);
            EXPECT_EQ(outcome.start, 0xFC0020);
            EXPECT_EQ(recording.bytes, Joined(Expect(file, 0x100, 0x40, 0xFC0020), Expect(file, 0x180, 0x10, 0x8020)))
                << "wide " << wide << " big " << big;
        }
    }
}

TEST_F(ElfLoaderTest, SectionsChooseTheSegmentBytesThatAreImage)
{
    // One segment from the file's start (its headers) to 200h; the code
    // section at 100h-13Fh, a constants section at 180h-1BFh, a .bss and a
    // section not in memory (symbols) inside the same range.
    const ElfSpec spec{true, true, {{0, 0x7000, 0x200, 0x300}},
                       {{1, 6, 0x100, 0x40}, {1, 2, 0x180, 0x40}, {8, 3, 0x1C0, 0x100}, {2, 0, 0x140, 0x40}}};
    const Bytes file = MakeElf(spec);
    Recording recording;
    EXPECT_EQ(LoadElf(Write(file), 0, RecordingSink(recording)).status, Status::Ok);
    EXPECT_EQ(recording.bytes, Joined(Expect(file, 0x100, 0x40, 0x7100), Expect(file, 0x180, 0x40, 0x7180)));
}

TEST_F(ElfLoaderTest, WithoutSectionHeadersTheSegmentsGoWhole)
{
    const ElfSpec spec{false, false, {{0, 0x0, 0x120, 0x120}}, {}};
    const Bytes file = MakeElf(spec);
    Recording recording;
    EXPECT_EQ(LoadElf(Write(file), 0x1000, RecordingSink(recording)).status, Status::Ok);
    EXPECT_EQ(recording.bytes, Expect(file, 0, 0x120, 0x1000));
}

TEST_F(ElfLoaderTest, AStopOrARefusedByteEndsTheLoadThere)
{
    const ElfSpec spec{false, true, {{0x100, 0x2000, 0x200, 0x200}}, {}};
    const Bytes file = MakeElf(spec);
    const std::string path = Write(file);

    Recording stopped;
    stopped.stop = true;
    EXPECT_EQ(LoadElf(path, 0, RecordingSink(stopped)).status, Status::LoadStopped);
    EXPECT_TRUE(stopped.bytes.empty());

    Recording refused;
    refused.refuseAt = 0x2123;
    EXPECT_EQ(LoadElf(path, 0, RecordingSink(refused)).status, Status::VerifyDifference);
    EXPECT_EQ(refused.bytes, Expect(file, 0x100, 0x123, 0x2000));
}

// Each bound at its edge: a segment may end exactly at 4 GB (an x86 reset
// vector at FFFFFFF0h-FFFFFFFFh), one byte more is refused; a section
// table far past the end of the file is refused before anything is read
// or set aside for it.
TEST_F(ElfLoaderTest, BoundsHoldAtTheirEdges)
{
    constexpr std::size_t SectionTableAt64 = 40;
    const struct {
        const char* name;
        ElfSpec spec;
        uint64_t sectionTableAt;  // written over the header's; 0: as made
        Status status;
    } cases[] = {
        {"ELF32 ending at 4 GB", {false, false, {{0x100, 0xFFFFFFF0, 0x10, 0x10}}, {}}, 0, Status::Ok},
        {"ELF64 ending at 4 GB", {true, true, {{0x100, 0xFFFFFFF0, 0x10, 0x10}}, {}}, 0, Status::Ok},
        {"one byte past 4 GB", {false, false, {{0x100, 0xFFFFFFF1, 0x10, 0x10}}, {}}, 0, Status::InvalidFile},
        {"section table at 2^62", {true, false, {{0x100, 0x1000, 0x10, 0x10}}, {{1, 2, 0x100, 0x10}}},
         uint64_t{1} << 62, Status::InvalidFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MakeElf(c.spec);
        if (c.sectionTableAt) Put(file, SectionTableAt64, c.sectionTableAt, 8, c.spec.big);
        Recording recording;
        EXPECT_EQ(LoadElf(Write(file), 0, RecordingSink(recording)).status, c.status);
        if (c.status == Status::Ok) EXPECT_EQ(recording.bytes, Expect(file, 0x100, 0x10, 0xFFFFFFF0));
        else EXPECT_TRUE(recording.bytes.empty());
    }
}

}  // namespace
