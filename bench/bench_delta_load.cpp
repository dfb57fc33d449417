// SPDX-License-Identifier: GPL-2.0-or-later
// Port accesses of a delta reload against a full load: a 128 KB image goes
// to the simulated board, 1% of its bytes change in 10 places, and the image
// is loaded again with -d. On a real port each access takes about 1 us, so
// the count is what a user waits for. The counts are the same in every
// round; the rounds give the times here their spread.
#include "bench_kit.h"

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
constexpr int Rounds = 7;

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
    const std::string where = bench::PinToBenchCpu();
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
    // 10 runs of 131 bytes spread over the image.
    std::vector<uint8_t> changed = image;
    const size_t run = ChangedBytes / ChangedPlaces;
    for (int place = 0; place < ChangedPlaces; ++place)
        for (size_t i = 0; i < run; ++i) changed[place * (ImageBytes / ChangedPlaces) + i * 3 / 2] ^= 0x5A;

    // A round: the image in full, then the changed one as a delta of it.
    const std::string path = dir + "/image.bin";
    std::vector<double> fullAccesses, deltaAccesses, fullSeconds, deltaSeconds;
    for (int round = 0; round < Rounds; ++round) {
        double seconds = 0;
        WriteImage(path, image);
        fullAccesses.push_back(static_cast<double>(Load({path}, seconds)));
        fullSeconds.push_back(seconds);
        WriteImage(path, changed);
        deltaAccesses.push_back(static_cast<double>(Load({path, "-d"}, seconds)));
        deltaSeconds.push_back(seconds);
    }
    const bench::Spread full = bench::SpreadOf(fullAccesses), delta = bench::SpreadOf(deltaAccesses);
    std::vector<double> shares;
    for (int round = 0; round < Rounds; ++round) shares.push_back(deltaAccesses[round] / fullAccesses[round] * 100);
    const bench::Spread share = bench::SpreadOf(shares);
    const bench::Spread atOneMicrosecond{delta.min * SecondsPerAccess, delta.median * SecondsPerAccess,
                                         delta.max * SecondsPerAccess};

    std::printf("128 KB image, %zu bytes changed in %d places, %d rounds, %s\n", run * ChangedPlaces, ChangedPlaces,
                Rounds, where.c_str());
    bench::PrintFigureHeader();
    bench::PrintFigure("full load: port accesses", full, "", nullptr, true);
    bench::PrintFigure("delta reload: port accesses", delta, "", nullptr, true);
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= %.0f %%", GoalShare * 100);
    bool met = bench::PrintFigure("delta / full", share, "%", goal, share.median <= GoalShare * 100);
    std::snprintf(goal, sizeof goal, "<= %.1f s", GoalSeconds);
    met = bench::PrintFigure("delta reload at 1 us an access", atOneMicrosecond, "s", goal,
                             atOneMicrosecond.median <= GoalSeconds) &&
          met;
    bench::PrintFigure("full load here (simulated board)", bench::SpreadOf(fullSeconds), "s", nullptr, true);
    bench::PrintFigure("delta reload here (simulated board)", bench::SpreadOf(deltaSeconds), "s", nullptr, true);

    CloseKnownContents();
    DetachAllPorts();
    simBoardBackend.close(port.board);
    std::filesystem::remove_all(dir);
    return bench::ExitStatus(met);
}
