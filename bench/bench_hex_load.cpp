// Parse-and-load throughput of a 128 KB image in Intel hex and S-record
// text: the loader's own work, without the link. The loads go to an image
// writer that only sums the bytes; the bit-serial link would otherwise be
// 99% of the time. ROMUX_BENCH_HEX names an Intel
// hex file to use instead of the generated one (bench/hex_load.sh passes
// objcopy's output).
#include "state/settings.h"
#include "images/hex_loader.h"
#include "images/image_writer.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ImageBytes = 0x20000;
constexpr int RecordBytes = 16;

struct Sink {
    uint64_t byteSum = 0;   // keeps the writes observable
    uint64_t bytesWritten = 0;
};

bool WriteToSink(void* context, const ImageByte& byte)
{
    auto& sink = *static_cast<Sink*>(context);
    sink.byteSum += static_cast<uint32_t>(byte.address) ^ byte.value;
    ++sink.bytesWritten;
    return true;
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The layout objcopy writes: 16 bytes a record, a segment record at each
// 64 KB, CR LF line ends.
std::string IntelText(const std::string& image)
{
    std::string text;
    for (std::size_t at = 0; at < image.size(); at += RecordBytes) {
        if (at % 0x10000 == 0 && at != 0) text += ":02000002" + Hex(static_cast<unsigned>(at >> 4), 4) + "00\r\n";
        text += ":10" + Hex(at & 0xFFFF, 4) + "00";
        for (int i = 0; i < RecordBytes; ++i) text += Hex(static_cast<uint8_t>(image[at + i]), 2);
        text += "00\r\n";
    }
    return text + ":00000001FF\r\n";
}

std::string SRecordText(const std::string& image)
{
    std::string text = "S00600004844521B\r\n";
    for (std::size_t at = 0; at < image.size(); at += RecordBytes) {
        text += "S214" + Hex(static_cast<unsigned>(at), 6);
        for (int i = 0; i < RecordBytes; ++i) text += Hex(static_cast<uint8_t>(image[at + i]), 2);
        text += "00\r\n";
    }
    return text + "S804000000FB\r\n";
}

// The files written go when the benchmark ends.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles()
    {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

std::string WriteTemp(const std::string& text, const char* suffix)
{
    static TempFiles written;
    std::string path = "/tmp/romux-bench-" + std::to_string(getpid()) + suffix;
    std::ofstream(path, std::ios::binary) << text;
    written.paths.push_back(path);
    return path;
}

struct Files {
    std::string intel, srec;
    std::size_t intelBytes = 0, srecBytes = 0;
};

const Files& BenchFiles()
{
    static Files files = [] {
        std::mt19937 random(1);
        std::string image(ImageBytes, '\0');
        for (char& b : image) b = static_cast<char>(random());
        Files f;
        std::string intel = IntelText(image);
        if (const char* given = std::getenv("ROMUX_BENCH_HEX")) {
            std::ifstream in(given, std::ios::binary);
            intel.assign(std::istreambuf_iterator<char>(in), {});
        }
        f.intel = WriteTemp(intel, ".hex");
        f.intelBytes = intel.size();
        std::string srec = SRecordText(image);
        f.srec = WriteTemp(srec, ".s28");
        f.srecBytes = srec.size();
        return f;
    }();
    return files;
}

void RunLoader(benchmark::State& state, void (*loader)(const std::string&, int32_t, uint8_t&),
               const std::string& path, std::size_t bytes)
{
    UseHeadlessConsole();
    settings.verify = 0;
    Sink sink;
    UseImageWriter({nullptr, WriteToSink, nullptr, &sink});
    for (auto _ : state) {
        ResetConsole();
        sink.bytesWritten = 0;
        uint8_t result = 0;
        loader(path, 0, result);
        if (result != 0 || loadFailed || sink.bytesWritten != ImageBytes) state.SkipWithError("load failed");
    }
    UseLinkWriter();
    benchmark::DoNotOptimize(sink.byteSum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoadIntelHex128K(benchmark::State& state)
{
    RunLoader(state, LoadIntelHex, BenchFiles().intel, BenchFiles().intelBytes);
}

void BM_LoadMotorolaS128K(benchmark::State& state)
{
    RunLoader(state, LoadMotorolaS, BenchFiles().srec, BenchFiles().srecBytes);
}

}  // namespace

BENCHMARK(BM_LoadIntelHex128K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMotorolaS128K)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
