// SPDX-License-Identifier: GPL-2.0-or-later
// One hex or S-record load as a whole process, for bench/hex_peers.sh to
// time beside objcopy and srec_cat: the file goes through the loader into a
// sink that keeps the bytes in memory, as a converter builds its image
// before it writes it out. The bit-serial link (a load to
// a board, or a compare with -c, which reads the board back) would
// otherwise be nearly all of the time.
//
//   hex_sink_load -h|-s|-f FILE [IMAGE]   prints the number of data bytes
//                                         the load took; exit 1 if it failed
//                                         (-f: an ELF file, for elf_load.sh)
//
// The sink is a 256 KB image, the board's address space: bytes land at
// their image address modulo 256 KB, the last one at an address wins. With
// IMAGE, that image is written to the file after the load, to be checked.
#include "state/settings.h"
#include "images/elf.h"
#include "images/hex_loader.h"
#include "platform/console/headless.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Plain stores, so the sink adds no chain of its own from byte to byte.
constexpr uint32_t ImageMask = 0x3FFFF;

struct Sink {
    uint8_t image[ImageMask + 1];
    unsigned long long taken;
};

Sink sink;

Status TakeByte(void*, const ImageByte& byte)
{
    sink.image[byte.imageAddress & ImageMask] = byte.value;
    ++sink.taken;
    return Status::Ok;
}

// A record at a time, as a converter copies it into its image.
RunTaken TakeRun(void*, const ImageRun& run)
{
    uint32_t at = run.imageAddress & ImageMask;
    if (at + run.count > ImageMask + 1) {
        for (unsigned i = 0; i < run.count; ++i) TakeByte(nullptr, RunByte(run, i));
        return {run.count, Status::Ok};
    }
    std::memcpy(sink.image + at, run.values, run.count);
    sink.taken += run.count;
    return {run.count, Status::Ok};
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view format = argc == 3 || argc == 4 ? argv[1] : "";
    if (format != "-h" && format != "-s" && format != "-f") {
        std::fprintf(stderr, "usage: hex_sink_load -h|-s|-f FILE [IMAGE]\n");
        return 2;
    }
    // Touched before the load, so that its page faults are start-up.
    std::memset(&sink, 0, sizeof sink);
    UseHeadlessConsole();
    settings.verify = 0;
    ImageSink taking;
    taking.write = TakeByte;
    taking.writeRun = TakeRun;
    const Outcome outcome = format == "-f" ? LoadElf(argv[2], 0, taking)
                            : (format == "-h" ? LoadIntelHex : LoadMotorolaS)(argv[2], 0, taking);
    if (outcome.status != Status::Ok) {
        std::fprintf(stderr, "hex_sink_load: %s did not load (code %u)\n", argv[2], CodeOf(outcome.status));
        return 1;
    }
    if (argc == 4) {
        FILE* out = std::fopen(argv[3], "wb");
        if (!out || std::fwrite(sink.image, 1, sizeof sink.image, out) != sizeof sink.image || std::fclose(out) != 0) {
            std::fprintf(stderr, "hex_sink_load: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    std::printf("%llu\n", sink.taken);
    return 0;
}
