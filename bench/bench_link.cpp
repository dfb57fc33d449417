// The link's own cost per byte: a port that does nothing and no settle wait,
// so what is left is the protocol code and the port routing.
#include "state/settings.h"
#include "link/link.h"
#include "platform/ports/port_backend.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint16_t Base = 0x378;

unsigned long accesses = 0;

void Nothing(void*, int, uint8_t) { ++accesses; }
uint8_t Floating(void*, int)
{
    ++accesses;
    return 0xFF;
}

const PortBackend idle{"idle", Nothing, Floating, nullptr};

void AttachIdlePort()
{
    AttachPort(1, Base, &idle, nullptr);
    SelectPort(Base);
    SetDelayUnit(0);
    SetDelayObserver(nullptr);
}

// One byte per iteration over consecutive addresses, as a load does.
template <typename Operation>
void RunPerByte(benchmark::State& state, Operation operation)
{
    AttachIdlePort();
    accesses = 0;
    int32_t address = 0;
    for (auto _ : state) {
        operation(address);
        address = (address + 1) & MemoryTop;
    }
    state.counters["accesses/byte"] =
        benchmark::Counter(static_cast<double>(accesses) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

void BM_LinkWriteByte(benchmark::State& state)
{
    RunPerByte(state, [](int32_t address) { LinkWriteByte(address, static_cast<uint8_t>(address)); });
}
BENCHMARK(BM_LinkWriteByte);

void BM_LinkReadByte(benchmark::State& state)
{
    RunPerByte(state, [](int32_t address) { benchmark::DoNotOptimize(LinkReadByte(address)); });
}
BENCHMARK(BM_LinkReadByte);

}  // namespace

BENCHMARK_MAIN();
