// One hex or S-record load as a whole process, for bench/hex_peers.sh to
// time beside objcopy and srec_cat: the file goes through the loader into a
// sink that keeps them in memory, since the bit-serial
// link would otherwise be nearly all of the time.
//
//   hex_sink_load -h|-s|-f FILE prints "BYTES SUM" (bytes at distinct places
//                               of a 256 KB image); exit 1 if the load failed
//                               (-f: an ELF file, for bench/elf_load.sh)
#include "state/settings.h"
#include "images/elf.h"
#include "images/hex_loader.h"
#include "platform/console/headless.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The bytes land in an image, as a converter's do before it writes them
// out; plain stores, so the sink adds no chain of its own from byte to byte.
constexpr uint32_t ImageMask = 0x3FFFF;  // the largest bench image, 256 KB

struct Sink {
    uint8_t image[ImageMask + 1];
    uint8_t taken[ImageMask + 1];
};

Sink sink;

Status TakeByte(void*, const ImageByte& byte)
{
    sink.image[byte.imageAddress & ImageMask] = byte.value;
    sink.taken[byte.imageAddress & ImageMask] = 1;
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
    std::memset(sink.taken + at, 1, run.count);
    return {run.count, Status::Ok};
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view format = argc == 3 ? argv[1] : "";
    if (format != "-h" && format != "-s" && format != "-f") {
        std::fprintf(stderr, "usage: hex_sink_load -h|-s|-f FILE\n");
        return 2;
    }
    // Touched before the load, so that its page faults are start-up, paid
    // by the one-record run as much as by the big one.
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
    unsigned long long bytes = 0, sum = 0;
    for (uint32_t a = 0; a <= ImageMask; ++a) {
        bytes += sink.taken[a];
        sum += sink.image[a];
    }
    std::printf("%llu %llu\n", bytes, sum);
    return 0;
}
