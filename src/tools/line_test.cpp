// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/line_test.h"

#include "link/link.h"
#include "platform/console/console.h"
#include "platform/messages.h"
#include "platform/ports/port_backend.h"
#include "tools/board_port.h"
#include "tools/calibrate.h"

#include <array>
#include <bit>
#include <cstdio>
#include <string>

namespace {

constexpr int ExitPassed = 0;
constexpr int ExitFailed = 1;
constexpr int DataLines = 8;
constexpr int32_t DataTestAddress = 0;
// Where the patterns go again when every one of them read back alike at
// DataTestAddress: a cell apart from the address test's, so that one dead
// cell there is not taken for no board at all.
constexpr int32_t SpareDataTestAddress = 0x0AAAA;
// Address 0 and one address for each line: 1, 2, 4 ... 20000h.
constexpr int TestCells = LinkAddressLines + 1;
constexpr uint8_t AllDataLines = 0xFF;
constexpr uint8_t FixedPatterns[] = {0x00, 0xFF, 0x55, 0xAA};
constexpr int DataPatterns = sizeof FixedPatterns + DataLines;  // and walking ones

struct DataResult {
    uint8_t written[DataPatterns];
    uint8_t read[DataPatterns];
};

int32_t CellAddress(int cell) { return cell == 0 ? 0 : int32_t{1} << (cell - 1); }

std::string AddressName(int32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05Xh", static_cast<unsigned>(address));
    return text;
}

std::string ByteName(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// Bytes of even weight other than 00h and FFh: any two differ in at least two
// bits, so they stay distinct when one data line is faulty and masked off.
std::array<uint8_t, TestCells> CellValues()
{
    std::array<uint8_t, TestCells> values{};
    int n = 0;
    for (unsigned v = 1; n < TestCells; ++v)
        if (std::popcount(v) % 2 == 0) values[n++] = static_cast<uint8_t>(v);
    return values;
}

DataResult TestDataPatterns(int32_t address = DataTestAddress)
{
    DataResult result{};
    for (int i = 0; i < DataPatterns; ++i) {
        const int fixed = static_cast<int>(sizeof FixedPatterns);
        result.written[i] = i < fixed ? FixedPatterns[i] : static_cast<uint8_t>(1u << (i - fixed));
        LinkWriteByte(CurrentBoard(), address, result.written[i]);
        result.read[i] = LinkReadValue(CurrentBoard(), address);
    }
    return result;
}

bool AllReadsEqual(const DataResult& result)
{
    for (uint8_t value : result.read)
        if (value != result.read[0]) return false;
    return true;
}

int PatternsReadBack(const DataResult& result)
{
    int same = 0;
    for (int i = 0; i < DataPatterns; ++i) same += result.read[i] == result.written[i];
    return same;
}

// A board slower than the settle delay in use takes the wrong bits off every
// clock: nothing it is given reads back, or every byte reads the same, as
// from no board at all. At the longest delay the calibration tries it
// answers; the cell the patterns used gets its byte back at that delay.
bool AnswersOnlyWhenSlower()
{
    const unsigned unitBefore = DelayUnit();
    const unsigned longest = calibrationUnits[calibrationUnitCount - 1];
    if (unitBefore >= longest) return false;
    SetDelayUnit(longest);
    const uint8_t saved = LinkReadValue(CurrentBoard(), DataTestAddress);
    const DataResult slower = TestDataPatterns();
    LinkWriteByte(CurrentBoard(), DataTestAddress, saved);
    SetDelayUnit(unitBefore);
    return PatternsReadBack(slower) == DataPatterns;
}

void ShowSlowBoard(int lpt)
{
    const std::string port = lpt == 1 ? "" : " -" + std::to_string(lpt);
    WriteLine("The board on LPT" + std::to_string(lpt) + " answers, but too slowly for ROMUX_DELAY_NS=" +
              std::to_string(DelayUnit()));
    WriteLine("Run " + ProgramName() + " -a" + port + " to find the settle delay it needs");
}

// One line for a data line that does not carry its bit; the mask of the good
// lines is what remains.
uint8_t ReportDataLines(const DataResult& result, int& faults)
{
    uint8_t good = AllDataLines;
    for (int line = 0; line < DataLines; ++line) {
        const uint8_t bit = static_cast<uint8_t>(1u << line);
        int wrongAs0 = 0, wrongAs1 = 0, zeros = 0, ones = 0, first = -1;
        for (int i = 0; i < DataPatterns; ++i) {
            const bool wrote = result.written[i] & bit, read = result.read[i] & bit;
            (wrote ? ones : zeros) += 1;
            if (wrote == read) continue;
            (wrote ? wrongAs0 : wrongAs1) += 1;
            if (first < 0) first = i;
        }
        if (first < 0) continue;
        good = static_cast<uint8_t>(good & ~bit);
        ++faults;
        std::string what = "D" + std::to_string(line);
        if (wrongAs1 == zeros && wrongAs0 == 0)
            what += " stuck at 1";
        else if (wrongAs0 == ones && wrongAs1 == 0)
            what += " stuck at 0";
        else
            what += " open or shorted to another line";
        WriteLine(what + ": " + ByteName(result.written[first]) + " reads back as " + ByteName(result.read[first]));
    }
    return good;
}

// The test cell whose value was read, or -1 for none of them.
int CellWithValue(const std::array<uint8_t, TestCells>& values, uint8_t value, uint8_t good)
{
    for (int cell = 0; cell < TestCells; ++cell)
        if ((values[cell] & good) == (value & good)) return cell;
    return -1;
}

std::string LineName(int cell) { return "A" + std::to_string(cell - 1); }

std::string AliasText(int cell, int other)
{
    if (cell == 0 || other == 0) {
        const int line = cell + other;  // the one that is not address 0
        return LineName(line) + " stuck or open: " + AddressName(CellAddress(line)) + " and " +
               AddressName(0) + " are one cell";
    }
    return LineName(cell) + " and " + LineName(other) + " shorted: " + AddressName(CellAddress(cell)) + " and " +
           AddressName(CellAddress(other)) + " are one cell";
}

// Distinct values at 0 and every power of two: a line that cannot change the
// cell makes two of them one cell, and the later value shows at both.
void TestAddressLines(uint8_t good, int& faults)
{
    const std::array<uint8_t, TestCells> values = CellValues();
    for (int cell = 0; cell < TestCells; ++cell) LinkWriteByte(CurrentBoard(), CellAddress(cell), values[cell]);
    for (int cell = 0; cell < TestCells; ++cell) {
        const uint8_t read = LinkReadValue(CurrentBoard(), CellAddress(cell));
        if ((read & good) == (values[cell] & good)) continue;
        ++faults;
        const int other = CellWithValue(values, read, good);
        if (other >= 0)
            WriteLine(AliasText(cell, other));
        else
            WriteLine(AddressName(CellAddress(cell)) + " does not keep its byte: " + ByteName(values[cell]) +
                      " reads back as " + ByteName(read));
    }
}

int Summary(int faults)
{
    if (faults == 0) {
        WriteLine("All data and address lines pass");
        return ExitPassed;
    }
    WriteLine(std::to_string(faults) + (faults == 1 ? " fault found" : " faults found"));
    return ExitFailed;
}

int TestLines(int lpt)
{
    DataResult data = TestDataPatterns();
    // Another cell that takes the patterns: the board answers, and the
    // address test names the dead cell.
    if (AllReadsEqual(data)) {
        const DataResult spare = TestDataPatterns(SpareDataTestAddress);
        if (!AllReadsEqual(spare) && PatternsReadBack(spare) > 0) data = spare;
    }
    if ((AllReadsEqual(data) || PatternsReadBack(data) == 0) && AnswersOnlyWhenSlower()) {
        ShowSlowBoard(lpt);
        return ExitFailed;
    }
    if (AllReadsEqual(data)) {
        WriteLine("No board answers on LPT" + std::to_string(lpt) + " (every byte reads back as " +
                  ByteName(data.read[0]) + ")");
        return ExitFailed;
    }
    int faults = 0;
    const uint8_t good = ReportDataLines(data, faults);
    if (std::popcount(good) >= DataLines - 1)
        TestAddressLines(good, faults);
    else
        WriteLine("Address lines not tested: too many data lines are faulty");
    return Summary(faults);
}

}  // namespace

int RunLineTest(int lpt)
{
    if (!SelectBoardPort(lpt)) return ExitFailed;
    WriteLine("Line test of the board on " + BoardPortName(lpt));
    // The lines are tested with the whole sequence, whatever -a found.
    UseHighWordForm(HighWordForm::Full);
    std::array<uint8_t, TestCells> saved{};
    for (int cell = 0; cell < TestCells; ++cell) saved[cell] = LinkReadValue(CurrentBoard(), CellAddress(cell));
    const uint8_t spare = LinkReadValue(CurrentBoard(), SpareDataTestAddress);
    const int status = TestLines(lpt);
    LinkWriteByte(CurrentBoard(), SpareDataTestAddress, spare);
    // Last first: where two addresses are one cell, both saved the same byte.
    for (int cell = TestCells - 1; cell >= 0; --cell) LinkWriteByte(CurrentBoard(), CellAddress(cell), saved[cell]);
    UseHighWordForm(HighWordForm::AsRecorded);
    WriteLine(HighWordAnswer(CurrentBoard()));
    return status;
}
