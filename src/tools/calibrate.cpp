// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/calibrate.h"

#include "link/known_contents.h"
#include "link/link.h"
#include "link/target_reset.h"
#include "platform/console/console.h"
#include "platform/messages.h"
#include "platform/ports/port_backend.h"
#include "tools/board_port.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int ExitFound = 0;
constexpr int ExitFailed = 1;
// 2 KB of addresses spread over all 18 lines, each pass with other bytes.
constexpr int PatternBytes = 2048;
constexpr int PassesPerUnit = 3;
constexpr int32_t AddressStep = 0x2A5B3;  // odd: no address repeats
constexpr unsigned RoundStep = 0x9D;      // odd: no two passes alike in 256
// Neighbouring addresses get unlike bytes, and each 256 a new run of them.
constexpr int ByteStep = 0x3B;
constexpr int RunShift = 8;
constexpr unsigned MarginPercent = 50;
constexpr unsigned Percent = 100;
constexpr unsigned RoundTo = 10;
constexpr int32_t LargestEprom = 0x20000;  // 27010, 128 KB
constexpr double NanosecondsPerSecond = 1e9;

unsigned passNumber = 0;  // every pass writes bytes no earlier pass wrote there
unsigned long long observedUnits = 0;

int32_t PatternAddress(int i) { return (i * AddressStep) & LinkAddressMask; }

uint8_t PatternByte(int i, unsigned pass) { return static_cast<uint8_t>(i * ByteStep + (i >> RunShift) + pass * RoundStep); }

// Errors of one pass: the pattern written, then read back.
int Pass(unsigned pass)
{
    for (int i = 0; i < PatternBytes; ++i) LinkWriteByte(CurrentBoard(), PatternAddress(i), PatternByte(i, pass));
    int errors = 0;
    for (int i = 0; i < PatternBytes; ++i)
        if (LinkReadValue(CurrentBoard(), PatternAddress(i)) != PatternByte(i, pass)) ++errors;
    return errors;
}

bool UnitWorks(unsigned unit)
{
    SetDelayUnit(unit);
    int errors = 0;
    for (int pass = 0; pass < PassesPerUnit && errors == 0; ++pass) errors = Pass(++passNumber);
    char text[64];
    if (errors == 0)
        std::snprintf(text, sizeof text, "  %5u ns: no errors", unit);
    else
        std::snprintf(text, sizeof text, "  %5u ns: %d of %d bytes wrong", unit, errors, PatternBytes);
    WriteLine(text);
    return errors == 0;
}

// The shortest unit that works, by halving, once the longest is known to
// work: a board that takes a unit takes every longer one.
int ShortestWorkingUnit()
{
    int lo = 0, hi = calibrationUnitCount - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (UnitWorks(calibrationUnits[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

unsigned WithMargin(unsigned unit)
{
    const unsigned widened = unit + (unit * MarginPercent + Percent - 1) / Percent;
    return (widened + RoundTo - 1) / RoundTo * RoundTo;
}

void CountUnits(unsigned units) { observedUnits += units; }

// Nanoseconds per byte for the port accesses alone (no settle waits) and the
// settle units each byte takes, from a timed pass.
struct ByteCost {
    double accessNanoseconds;
    double units;
};

template <typename Operation>
ByteCost Measure(Operation operation)
{
    SetDelayUnit(0);
    observedUnits = 0;
    SetDelayObserver(CountUnits);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PatternBytes; ++i) operation(i);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    SetDelayObserver(nullptr);
    return {elapsed.count() / PatternBytes, static_cast<double>(observedUnits) / PatternBytes};
}

double Seconds(const ByteCost& cost, unsigned unit)
{
    return LargestEprom * (cost.accessNanoseconds + cost.units * unit) / NanosecondsPerSecond;
}

void ReportLoadTime(unsigned unit)
{
    const ByteCost write = Measure([](int i) { LinkWriteByte(CurrentBoard(), PatternAddress(i), PatternByte(i, passNumber)); });
    const ByteCost read = Measure([](int i) { LinkReadValue(CurrentBoard(), PatternAddress(i)); });
    char text[96];
    std::snprintf(text, sizeof text, "Loading 128 KB takes about %.1f s at that setting (%.1f s with verify)",
                  Seconds(write, unit), Seconds(write, unit) + Seconds(read, unit));
    WriteLine(text);
}

void ReportFound(unsigned shortest)
{
    const unsigned setting = WithMargin(shortest);
    WriteLine("Shortest unit without errors: " + std::to_string(shortest) + " ns");
    WriteLine("Use ROMUX_DELAY_NS=" + std::to_string(setting) + " for " + ProgramName() + " (" +
              std::to_string(MarginPercent) + "% added for safety)");
    ReportLoadTime(setting);
}

int Calibrate()
{
    const unsigned longest = calibrationUnits[calibrationUnitCount - 1];
    if (!UnitWorks(longest)) {
        WriteLine("The board gives errors even with " + std::to_string(longest) + " ns units; test the lines with " +
                  ProgramName() + " -t");
        return ExitFailed;
    }
    ReportFound(calibrationUnits[ShortestWorkingUnit()]);
    return ExitFound;
}

// The trials run at delays the board may not take: what they write or read
// says nothing of the cells, so their record is cleared before the first
// one (a stop during the trials ends the program with the record as it is
// then) and nothing is noted while they run.
void BeginTrials()
{
    const Board board = CurrentBoard();
    for (int i = 0; i < PatternBytes; ++i) ForgetKnownByte(board, PatternAddress(i));
    PauseKnownRecord(true);
}

// The last cell is read once more at the longest unit, which a board that
// answers at all takes, and the unit stays so: the port is parked with the
// value the cell holds when it is let go, even when the unit in use before
// was too short for the board (the reason to calibrate).
void EndTrials()
{
    PauseKnownRecord(false);
    SetDelayUnit(calibrationUnits[calibrationUnitCount - 1]);
    LinkReadValue(CurrentBoard(), PatternAddress(PatternBytes - 1));
}

}  // namespace

const unsigned calibrationUnits[] = {10, 20, 30, 50, 75, 100, 150, 200, 300, 500, 750, 1000, 1500, 2000, 3000, 5000};
const int calibrationUnitCount = sizeof calibrationUnits / sizeof calibrationUnits[0];

int RunCalibration(int lpt)
{
    if (!SelectBoardPort(lpt)) return ExitFailed;
    WriteLine("Settle-delay calibration on LPT" + std::to_string(lpt));
    WriteLine("This overwrites the board's memory.");
    // The patterns are no image for the target to run, before, during and
    // after the trials.
    HoldTarget(CurrentBoard());
    BeginTrials();
    const int status = Calibrate();
    EndTrials();
    TellTargetHeld(CurrentBoard(), "the board holds test patterns");
    return status;
}
