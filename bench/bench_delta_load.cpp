// Port accesses of a delta reload against a full load, in one run: a 128 KB
// image goes to the simulated board, 1% of its bytes change in 10 places,
// and the image is loaded again with -d. On a real port each access takes
// about 1 us, so the count is what a user waits for.
#include "app/command_line.h"
#include "link/known_contents.h"
#include "platform/console/headless.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"
#include "state/settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t ImageBytes = 0x20000;
constexpr size_t ChangedBytes = ImageBytes / 100;
constexpr int ChangedPlaces = 10;
constexpr uint16_t Base = 0x378;
constexpr double SecondsPerAccess = 1e-6;
constexpr double GoalShare = 0.02;
constexpr double GoalSeconds = 0.5;

struct CountingPort {
    void* board = nullptr;
    long long accesses = 0;
};
CountingPort port;

void CountedWrite(void* context, int reg, uint8_t value)
{
    ++port.accesses;
    simBoardBackend.write(context, reg, value);
}
uint8_t CountedRead(void* context, int reg)
{
    ++port.accesses;
    return simBoardBackend.read(context, reg);
}
const PortBackend countingBackend{"counting board", CountedWrite, CountedRead, nullptr, true};

void WriteImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

// Accesses and seconds of one command-line load.
long long Load(const std::vector<std::string>& arguments, double& seconds)
{
    port.accesses = 0;
    const auto start = std::chrono::steady_clock::now();
    RunCommandLine(arguments);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return port.accesses;
}

}  // namespace

int main()
{
    char folder[] = "/tmp/romux-bench-delta-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    SimBoardOptions options;
    options.path = dir + "/board.ram";
    std::string error;
    port.board = OpenSimBoard(options, error);
    if (!port.board) {
        std::fprintf(stderr, "delta_load: %s\n", error.c_str());
        return 1;
    }
    AttachPort(1, Base, &countingBackend, port.board);
    NameAttachedPort(1, ("board file " + options.path).c_str());
    SetDelayUnit(0);
    UseHeadlessConsole();
    ResetSettings();

    std::mt19937 random(11);
    std::vector<uint8_t> image(ImageBytes);
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
    const std::string path = dir + "/image.bin";
    WriteImage(path, image);
    double fullSeconds = 0, deltaSeconds = 0;
    const long long full = Load({path}, fullSeconds);

    // 10 runs of 131 bytes spread over the image.
    const size_t run = ChangedBytes / ChangedPlaces;
    for (int place = 0; place < ChangedPlaces; ++place)
        for (size_t i = 0; i < run; ++i) image[place * (ImageBytes / ChangedPlaces) + i * 3 / 2] ^= 0x5A;
    WriteImage(path, image);
    const long long delta = Load({path, "-d"}, deltaSeconds);

    const double share = static_cast<double>(delta) / static_cast<double>(full);
    const double atOneMicrosecond = static_cast<double>(delta) * SecondsPerAccess;
    std::printf("128 KB image, %zu bytes changed in %d places\n", run * ChangedPlaces, ChangedPlaces);
    std::printf("full load:    %10lld port accesses  %7.2f s at 1 us each (%.3f s here)\n", full,
                static_cast<double>(full) * SecondsPerAccess, fullSeconds);
    std::printf("delta reload: %10lld port accesses  %7.3f s at 1 us each (%.3f s here)\n", delta,
                atOneMicrosecond, deltaSeconds);
    std::printf("delta / full: %.2f %%   goal: at most %.0f %%   %s\n", share * 100, GoalShare * 100,
                share <= GoalShare ? "met" : "NOT MET");
    std::printf("delta time at 1 us: %.3f s   goal: at most %.1f s   %s\n", atOneMicrosecond, GoalSeconds,
                atOneMicrosecond <= GoalSeconds ? "met" : "NOT MET");

    CloseKnownContents();
    DetachAllPorts();
    simBoardBackend.close(port.board);
    std::filesystem::remove_all(dir);
    return share <= GoalShare && atOneMicrosecond <= GoalSeconds ? 0 : 1;
}
