// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the ELF loader: no crash, no read outside the file, a refusal with
// no byte handed over, and otherwise exactly the bytes, addresses and file
// positions that a plain reading of the file gives, byte by byte. The first input byte picks
// the offset; the rest is the file.
#include "images/elf.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Loads each input twice and aborts on a difference: once with LoadElf, whose sink callbacks
// collect into one global recorder, and once with Reference, which works out the expected status
// and writes from the same bytes. The entry point puts the input into an in-memory file, clears
// the recorder, runs both and compares the begin and finish counts, then the status, then the
// writes in order. Reference reads multi-byte fields through Reader, which needs its byte order
// set first.
constexpr int32_t offsets[4] = {0, 0x1000, -0x10, 0x7FFFFFFF};

struct Write {
    uint32_t address;
    uint32_t imageAddress;
    uint8_t value;
    uint32_t source;  // the byte's file position
    bool operator==(const Write&) const = default;
};

struct Recorder {
    std::vector<Write> writes;
    int begins = 0;
    int finishes = 0;
};

// The callbacks ignore their void* argument and use this global, so it has to be cleared before
// each load.
Recorder recorder;

Status RecordWrite(void*, const ImageByte& byte)
{
    recorder.writes.push_back({static_cast<uint32_t>(byte.address), byte.imageAddress, byte.value, byte.source});
    return Status::Ok;
}

// ------------------------------------------------------------ reference

// The file with every field read checked against its end.
struct Reader {
    const std::vector<uint8_t>& file;
    bool big = false;
    bool sound = true;

    uint64_t Get(uint64_t at, unsigned width)
    {
        // Compared by subtraction because at + width could wrap for a 64-bit offset taken from the
        // file.
        if (at > file.size() || width > file.size() - at) {
            sound = false;
            return 0;
        }
        uint64_t value = 0;
        // The most significant byte is taken first: bytes 01 02 give 0x0102 when big, else 0x0201.
        for (unsigned i = 0; i < width; ++i) value = value << 8 | file[at + (big ? i : width - 1 - i)];
        return value;
    }
    // Whether count bytes from at lie inside the file.
    bool Inside(uint64_t at, uint64_t count) const { return at <= file.size() && count <= file.size() - at; }
};

struct Expected {
    Status status = Status::Ok;
    std::vector<Write> writes;
};

// A refusal expects no writes, so a byte delivered before a late failure shows up as a difference.
Expected Refusal(Status status = Status::InvalidFile) { return {status, {}}; }

Expected Reference(const std::vector<uint8_t>& file, int32_t offset)
{
    Reader r{file};
    if (file.size() < 16 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') return Refusal();
    if ((file[4] != 1 && file[4] != 2) || (file[5] != 1 && file[5] != 2) || file[6] != 1) return Refusal();
    const bool wide = file[4] == 2;
    r.big = file[5] == 2;
    const unsigned word = wide ? 8 : 4;
    if (file.size() < (wide ? 64u : 52u) || r.Get(20, 4) != 1) return Refusal();
    const uint64_t phoff = r.Get(wide ? 32 : 28, word), phentsize = r.Get(wide ? 54 : 42, 2),
                   phnum = r.Get(wide ? 56 : 44, 2);
    const uint64_t shoff = r.Get(wide ? 40 : 32, word), shentsize = r.Get(wide ? 58 : 46, 2),
                   shnum = r.Get(wide ? 60 : 48, 2);
    const uint64_t phBytes = wide ? 56 : 32, shBytes = wide ? 64 : 40;
    // Comes before the table checks, so a file with no program headers gets this status even when
    // its entry size is wrong.
    if (phnum == 0) return Refusal(Status::NoLoadableSegment);
    if (phnum == 0xFFFF || phentsize != phBytes || !r.Inside(phoff, phnum * phBytes)) return Refusal();
    // In ELF, a zero count with a table offset means the real count stands in the first section
    // header; such files are refused.
    if (shnum == 0xFFFF || (shnum == 0 && shoff != 0)) return Refusal();
    if (shnum != 0 && (shentsize != shBytes || !r.Inside(shoff, shnum * shBytes))) return Refusal();
    bool anyLoaded = false;
    for (uint64_t i = 0; i < phnum; ++i) anyLoaded = anyLoaded || r.Get(phoff + i * phBytes, 4) == 1;
    if (!anyLoaded) return Refusal(Status::NoLoadableSegment);

    struct Range {
        uint64_t at, count;
    };
    std::vector<Range> sections;
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint64_t entry = shoff + i * shBytes;
        const uint64_t type = r.Get(entry + 4, 4), flags = r.Get(entry + 8, word);
        const uint64_t at = r.Get(entry + (wide ? 24 : 16), word), size = r.Get(entry + (wide ? 32 : 20), word);
        // Type 8 (NOBITS) holds no file bytes and flag 2 is ALLOC; sections skipped here may have
        // a range outside the file without a refusal.
        if (type == 8 || (flags & 2) == 0 || size == 0) continue;
        if (!r.Inside(at, size)) return Refusal();
        sections.push_back({at, size});
    }
    Expected expected;
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint64_t entry = phoff + i * phBytes;
        if (r.Get(entry, 4) != 1) continue;
        const uint64_t at = r.Get(entry + (wide ? 8 : 4), word), paddr = r.Get(entry + (wide ? 24 : 12), word);
        const uint64_t filesz = r.Get(entry + (wide ? 32 : 16), word), memsz = r.Get(entry + (wide ? 40 : 20), word);
        if (filesz == 0) continue;
        // filesz is bounded first so the subtraction cannot wrap: paddr 0xFFFFFFF0 passes with
        // 0x10 bytes and fails with 0x11.
        if (filesz > memsz || !r.Inside(at, filesz) || filesz > (uint64_t{1} << 32) || paddr > (uint64_t{1} << 32) - filesz)
            return Refusal();
        for (uint64_t p = 0; p < filesz; ++p) {
            // Without a section table every file byte of the segment counts; with one, only bytes
            // inside a collected section do, so padding between sections is not expected.
            bool image = shnum == 0;
            for (const Range& s : sections) image = image || (at + p >= s.at && at + p - s.at < s.count);
            if (!image) continue;
            // The sum is cut to 32 bits, so offset -0x10 takes 0x1000 to 0xFF0.
            const auto address = static_cast<uint32_t>(paddr + p + static_cast<uint32_t>(offset));
            expected.writes.push_back({address, address, file[at + p], static_cast<uint32_t>(at + p)});
        }
    }
    if (!r.sound) std::abort();  // every field read above lies in a checked part
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static std::string path;
    if (path.empty()) {
        // A file in memory, named through /proc: nothing is left behind
        // however the fuzzer ends.
        const int fd = memfd_create("romux-fuzz-elf", 0);
        if (fd < 0) std::abort();
        // The descriptor stays open, since the path reused by later inputs goes through its
        // number.
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    const int32_t offset = offsets[data[0] & 3];
    const std::vector<uint8_t> file(data + 1, data + size);
    // Opening with "wb" truncates, so a shorter input keeps no tail of the one before.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    recorder = Recorder{};
    ImageSink sink;
    sink.write = RecordWrite;
    sink.begin = [](void*) { ++recorder.begins; };
    sink.finish = [](void*, Status) { ++recorder.finishes; };
    const Outcome outcome = LoadElf(path, offset, sink);

    const Expected expected = Reference(file, offset);
    // Both calls are due exactly once, for refused files too.
    if (recorder.begins != 1 || recorder.finishes != 1) std::abort();
    if (outcome.status != expected.status) {
        std::fprintf(stderr, "status %u, expected %u\n", CodeOf(outcome.status), CodeOf(expected.status));
        std::abort();
    }
    if (recorder.writes != expected.writes) {
        std::fprintf(stderr, "writes differ: %zu made, %zu expected\n", recorder.writes.size(),
                     expected.writes.size());
        std::abort();
    }
    return 0;
}
