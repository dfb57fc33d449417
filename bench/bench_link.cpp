// SPDX-License-Identifier: GPL-2.0-or-later
// The link's own cost per byte, on a port that does nothing: what is left is
// the protocol code, the port routing and the settle calls.
//
// With no settle wait (a delay unit of 0) the settle calls are skipped, so
// that figure is the code alone. At the default unit each call waits, and
// the link's own cost is the time beyond the waits it asked for: the byte's
// time less its units times the unit, which leaves the calls themselves and
// any overshoot of the wait. The units a byte asks for are counted in a pass
// of their own, so that counting costs nothing in the timed ones.
//
// The port time is what a real port takes for the byte's accesses, about
// 1 us each, waits not counted (so the share is the larger of the two ways
// to put it). The do-nothing port's own calls are counted as the link's.
#include "bench_kit.h"

#include "images/image_types.h"
#include "link/link.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"
#include "platform/ports/sim_board.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr uint16_t Base = 0x378;
constexpr double PortAccessNanoseconds = 1000.0;
constexpr int Rounds = 31;
constexpr int BytesUnwaited = 4096;  // a round: about a millisecond or two
constexpr int BytesWaited = 256;     // at 50 us of waits a byte, about 13 ms
constexpr double GoalUnwaitedPermille = 2;
constexpr double GoalWaitedPercent = 1;

unsigned long accesses = 0;
unsigned long long askedUnits = 0;

void Nothing(void*, int, uint8_t) { ++accesses; }
uint8_t Floating(void*, int)
{
    ++accesses;
    return 0xFF;
}
void CountUnits(unsigned units) { askedUnits += units; }

const PortBackend idle{"idle", Nothing, Floating, nullptr};

void UsePort(const PortBackend* backend, void* context, unsigned unit)
{
    AttachPort(1, Base, backend, context);
    SetDelayUnit(unit);
    SetDelayObserver(nullptr);
}

using ByteOperation = void (*)(int32_t address);

void WriteOne(int32_t address) { LinkWriteByte(BoardOfLpt(1), address, static_cast<uint8_t>(address)); }
void ReadOne(int32_t address)
{
    volatile uint8_t value = LinkReadValue(BoardOfLpt(1), address);
    (void)value;
}

// Nanoseconds a byte of count bytes from address 0 on.
double TimePerByte(ByteOperation operation, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t address = 0; address < count; ++address) operation(address & MemoryTop);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / count;
}

struct PerByte {
    double accesses = 0;
    double units = 0;
};

// What the operation does per byte, over the bytes a round takes.
PerByte CountPerByte(ByteOperation operation, int count)
{
    UsePort(&idle, nullptr, 0);
    SetDelayObserver(CountUnits);
    accesses = 0;
    askedUnits = 0;
    for (int32_t address = 0; address < count; ++address) operation(address & MemoryTop);
    SetDelayObserver(nullptr);
    return {static_cast<double>(accesses) / count, static_cast<double>(askedUnits) / count};
}

struct Figure {
    const char* name;
    ByteOperation operation;
    unsigned unit;
    int bytes;
    PerByte per;
    std::vector<double> own;  // ns a byte beyond the waits asked for
};

void Round(Figure& f)
{
    UsePort(&idle, nullptr, f.unit);
    f.own.push_back(TimePerByte(f.operation, f.bytes) - f.per.units * f.unit);
}

// A write and its verify read on the simulated board, as `romux -v` does.
bool VerifiedBytesOnSimBoard(std::vector<double>& perByte)
{
    char folder[] = "/tmp/bench_link_XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string path = std::string(folder) + "/board.ram";
    std::string error;
    void* board = OpenSimBoard(SimBoardOptions{path}, error);
    if (!board) {
        std::fprintf(stderr, "bench_link: %s\n", error.c_str());
        rmdir(folder);
        return false;
    }
    UsePort(&simBoardBackend, board, 0);
    for (int round = 0; round < Rounds; ++round) {
        perByte.push_back(TimePerByte(
            [](int32_t address) {
                WriteOne(address);
                ReadOne(address);
            },
            BytesUnwaited));
    }
    DetachAllPorts();
    simBoardBackend.close(board);
    std::remove(path.c_str());
    rmdir(folder);
    return true;
}

}  // namespace

int main()
{
    const std::string where = bench::PinToBenchCpu();
    std::vector<Figure> figures = {
        {"write, no settle wait", WriteOne, 0, BytesUnwaited, {}, {}},
        {"read, no settle wait", ReadOne, 0, BytesUnwaited, {}, {}},
        {"write, default unit", WriteOne, DefaultDelayUnit, BytesWaited, {}, {}},
        {"read, default unit", ReadOne, DefaultDelayUnit, BytesWaited, {}, {}},
    };
    std::vector<std::function<void()>> rounds;
    for (Figure& f : figures) {
        f.per = CountPerByte(f.operation, f.bytes);
        rounds.push_back([&f] { Round(f); });
    }
    bench::ShuffledRounds(Rounds, rounds);

    std::printf("the link's own cost per byte on a do-nothing port, %d shuffled rounds, %s\n", Rounds, where.c_str());
    std::printf("port time: 1 us an access, waits not counted; the default unit is %u ns\n", DefaultDelayUnit);
    bool met = true;
    for (const Figure& f : figures) {
        const double portNanoseconds = f.per.accesses * PortAccessNanoseconds;
        const bench::Spread own = bench::SpreadOf(f.own);
        std::printf("\n%s: %.0f accesses, %.0f settle units (%.0f ns of waits) a byte\n", f.name, f.per.accesses,
                    f.per.units, f.per.units * f.unit);
        const bool unwaited = f.unit == 0;
        const double goal = unwaited ? GoalUnwaitedPermille : GoalWaitedPercent;
        const double perShare = (unwaited ? 1000.0 : 100.0) / portNanoseconds;
        const bench::Spread share = bench::Scaled(own, perShare);
        const auto meets = [&](double value) { return unwaited ? value <= goal : value < goal; };
        char nanosecondsGoal[64];
        char shareGoal[64];
        std::snprintf(nanosecondsGoal, sizeof nanosecondsGoal, "%s %.0f ns", unwaited ? "<=" : "<", goal / perShare);
        std::snprintf(shareGoal, sizeof shareGoal, unwaited ? "<= %.0f permille" : "< %.0f %%", goal);
        bench::PrintFigureHeader();
        bench::PrintJudged("own time beyond the waits", own, "ns/byte", nanosecondsGoal,
                           [&](double nanoseconds) { return meets(nanoseconds * perShare); });
        met = bench::PrintJudged("share of the port time", share, unwaited ? "permille" : "%", shareGoal, meets) && met;
    }
    std::vector<double> verified;
    if (VerifiedBytesOnSimBoard(verified)) {
        std::printf("\nfor reference, a write and its verify read on the simulated board (sim_load.sh holds the "
                    "goal of a whole load):\n");
        bench::PrintFigureHeader();
        bench::PrintFigure("written and verified byte", bench::SpreadOf(verified), "ns/byte", nullptr, true);
    } else {
        met = false;
    }
    return bench::ExitStatus(met);
}
