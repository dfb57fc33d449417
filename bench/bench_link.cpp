// The link's own cost per byte: a port that does nothing and no settle wait,
// so what is left is the protocol code and the port routing; and the same
// on the simulated board, which decodes every access.
#include "state/settings.h"
#include "link/link.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr uint16_t Base = 0x378;
constexpr double PortAccessNanoseconds = 1000.0;

unsigned long accesses = 0;

void Nothing(void*, int, uint8_t) { ++accesses; }
uint8_t Floating(void*, int)
{
    ++accesses;
    return 0xFF;
}

const PortBackend idle{"idle", Nothing, Floating, nullptr};

void UsePort(const PortBackend* backend, void* context)
{
    AttachPort(1, Base, backend, context);
    SelectPort(Base);
    SetDelayUnit(0);
    SetDelayObserver(nullptr);
}

// One byte per iteration over consecutive addresses, as a load does.
template <typename Operation>
void RunPerByte(benchmark::State& state, Operation operation)
{
    UsePort(&idle, nullptr);
    accesses = 0;
    int32_t address = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        operation(address);
        address = (address + 1) & MemoryTop;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double nanosecondsPerByte = elapsed.count() / static_cast<double>(state.iterations());
    const double perByte = static_cast<double>(accesses) / static_cast<double>(state.iterations());
    state.counters["accesses/byte"] = benchmark::Counter(perByte);
    // A real port takes about 1 us an access: the link's own work should be
    // lost in that.
    state.counters["own_permille"] = benchmark::Counter(nanosecondsPerByte * 1000.0 / (perByte * PortAccessNanoseconds));
    state.SetLabel("goal: own_permille <= 2 (0.2 % of the port time at 1 us an access)");
    state.SetItemsProcessed(state.iterations());
}

void BM_LinkWriteByte(benchmark::State& state)
{
    RunPerByte(state, [](int32_t address) { LinkWriteByte(CurrentBoard(), address, static_cast<uint8_t>(address)); });
}
BENCHMARK(BM_LinkWriteByte);

void BM_LinkReadByte(benchmark::State& state)
{
    RunPerByte(state, [](int32_t address) { benchmark::DoNotOptimize(LinkReadValue(CurrentBoard(), address)); });
}
BENCHMARK(BM_LinkReadByte);

// A write and its verify read on the simulated board, as `romux -v` does.
void BM_VerifiedByteOnSimBoard(benchmark::State& state)
{
    char folder[] = "/tmp/bench_link_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/board.ram";
    std::string error;
    void* board = OpenSimBoard(SimBoardOptions{path}, error);
    if (!board) {
        state.SkipWithError(error.c_str());
        return;
    }
    UsePort(&simBoardBackend, board);
    int32_t address = 0;
    for (auto _ : state) {
        LinkWriteByte(CurrentBoard(), address, static_cast<uint8_t>(address));
        benchmark::DoNotOptimize(LinkReadValue(CurrentBoard(), address));
        address = (address + 1) & MemoryTop;
    }
    state.SetItemsProcessed(state.iterations());
    DetachAllPorts();
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_VerifiedByteOnSimBoard);

}  // namespace

BENCHMARK_MAIN();
