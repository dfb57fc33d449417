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

// The high-word trial: A16 and A17 of each run of operations, so that the
// runs go once from every value to every other (a circuit through the 12
// changes); within a run the word stays, and the short form leaves it out.
// The low words of a value's runs are those of every other value's, so
// that a high line that does not reach the RAM makes two cells one.
constexpr uint8_t HighRuns[] = {0, 1, 2, 3, 0, 2, 0, 3, 2, 1, 3, 1};
constexpr int HighRunCount = sizeof HighRuns;
constexpr int RunCells = 128;
constexpr int LowStep = 0x3A5B;  // odd: the low words of one value's runs all differ
constexpr int HighWordShift = 16;
constexpr uint32_t LowWord = 0xFFFF;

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

int32_t TrialAddress(int i)
{
    const int run = i / RunCells;
    const uint32_t high = HighRuns[run % HighRunCount];
    int earlierRuns = 0;  // of the same value
    for (int r = 0; r < run; ++r) earlierRuns += HighRuns[r % HighRunCount] == high;
    const int cell = earlierRuns * RunCells + i % RunCells;
    return static_cast<int32_t>(high << HighWordShift | (static_cast<uint32_t>(cell * LowStep) & LowWord));
}

// Errors of the trial's cells read back against the pass's bytes.
int ReadBackErrors(HighWordForm form, unsigned pass)
{
    UseHighWordForm(form);
    int errors = 0;
    for (int i = 0; i < PatternBytes; ++i)
        if (LinkReadValue(CurrentBoard(), TrialAddress(i)) != PatternByte(i, pass)) ++errors;
    return errors;
}

// Every change of operation that the short form meets, each with the word
// left out: writes after writes (read back with the whole sequence), reads
// after reads, and a read after each write with a write after each read.
int HighWordErrors()
{
    const unsigned first = ++passNumber;
    UseHighWordForm(HighWordForm::Short);
    for (int i = 0; i < PatternBytes; ++i) LinkWriteByte(CurrentBoard(), TrialAddress(i), PatternByte(i, first));
    int errors = ReadBackErrors(HighWordForm::Full, first) + ReadBackErrors(HighWordForm::Short, first);
    const unsigned second = ++passNumber;
    UseHighWordForm(HighWordForm::Short);
    for (int i = 0; i < PatternBytes; ++i) {
        LinkWriteByte(CurrentBoard(), TrialAddress(i), PatternByte(i, second));
        if (LinkReadValue(CurrentBoard(), TrialAddress(i)) != PatternByte(i, second)) ++errors;
    }
    errors += ReadBackErrors(HighWordForm::Full, second);
    UseHighWordForm(HighWordForm::AsRecorded);
    return errors;
}

// At the unit advised; the answer goes into the board's record.
void FindHighWord(unsigned unit)
{
    SetDelayUnit(unit);
    const bool kept = HighWordErrors() == 0;
    const Board board = CurrentBoard();
    if (!SetBoardProfile(board, KnownProfile{true, kept, unit}))
        WriteLine("No record of the board can be kept, so later operations cannot use what was found");
    WriteLine(HighWordAnswer(board));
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

// Consecutive addresses, as a load goes, in the form the board's record now
// gives every operation.
void ReportLoadTime(unsigned unit)
{
    const ByteCost write = Measure([](int i) { LinkWriteByte(CurrentBoard(), i, PatternByte(i, passNumber)); });
    const ByteCost read = Measure([](int i) { LinkReadValue(CurrentBoard(), i); });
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
    FindHighWord(setting);
    ReportLoadTime(setting);
}

int Calibrate()
{
    const unsigned longest = calibrationUnits[calibrationUnitCount - 1];
    if (!UnitWorks(longest)) {
        WriteLine("The board gives errors even with " + std::to_string(longest) + " ns units; test the lines with " +
                  ProgramName() + " -t");
        SetBoardProfile(CurrentBoard(), KnownProfile{});
        return ExitFailed;
    }
    ReportFound(calibrationUnits[ShortestWorkingUnit()]);
    return ExitFound;
}

// The trials run at delays the board may not take, and in a form it may
// not take: what they write may land at any address, so nothing of the
// board is known once they begin (a stop during the trials ends the program
// with the record so), and nothing is noted while they run. What was found
// before goes too: until the end, the board has not been found to keep its
// high word.
void BeginTrials()
{
    const Board board = CurrentBoard();
    ForgetKnownContents(board);
    SetBoardProfile(board, KnownProfile{});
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

std::string HighWordAnswer(const Board& board)
{
    return std::string("high address kept between operations: ") + (KeepsHighWord(board) ? "yes" : "no");
}

const unsigned calibrationUnits[] = {10, 20, 30, 50, 75, 100, 150, 200, 300, 500, 750, 1000, 1500, 2000, 3000, 5000};
const int calibrationUnitCount = sizeof calibrationUnits / sizeof calibrationUnits[0];

int RunCalibration(int lpt)
{
    if (!SelectBoardPort(lpt)) return ExitFailed;
    WriteLine("Settle-delay calibration on " + BoardPortName(lpt));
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
