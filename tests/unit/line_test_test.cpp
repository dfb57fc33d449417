// SPDX-License-Identifier: GPL-2.0-or-later
// The line test on simulated boards with one fault each: what it names, its
// exit status, and a board whose content it leaves as it found it.
#include "tools/line_test.h"

#include "fixtures.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/port_map.h"

#include <string>
#include <vector>

namespace {

using namespace testkit;

// Runs the line test on simulated boards and compares its exit status with the report read back
// from the screen rows. The main test takes its cases from a table of board options, gives each a
// fresh board file with the same contents and compares that file afterwards. Two more tests cover
// a slow board and a port with no board, and the last one checks only how board options are
// parsed, without starting a board.
struct FaultCase {
    std::string option;    // after the board path
    std::string expected;  // how a line of the report begins
    int status;
    uint8_t unseenBits;    // bits of the RAM the board cannot show (a stuck data line)
};

// Five upper-case digits with leading zeros: line A17 gives 1 << 17, "20000". The addresses used
// here stay below 40000h, so text has room to spare.
std::string Hex5(int32_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
    return text;
}

std::vector<FaultCase> FaultCases()
{
    std::vector<FaultCase> cases{
        {"", "All data and address lines pass", 0, 0},
        {",absent", "No board answers on LPT1", 1, 0},
    };
    // A stuck address line reads the same at either level, because 1 << line and 0 then select one
    // cell; only the data line report names the level. With 18 address and 8 data lines at two
    // levels, plus the two cases above, there are 54 cases.
    for (int level = 0; level <= 1; ++level) {
        const std::string l = std::to_string(level);
        for (int line = 0; line < 18; ++line)
            cases.push_back({",addr=A" + std::to_string(line) + ":" + l,
                             "A" + std::to_string(line) + " stuck or open: " + Hex5(1 << line) + "h and 00000h are one cell",
                             1, 0});
        for (int line = 0; line < 8; ++line)
            cases.push_back({",data=D" + std::to_string(line) + ":" + l, "D" + std::to_string(line) + " stuck at " + l,
                             1, static_cast<uint8_t>(1u << line)});
    }
    return cases;
}

std::string ScreenText()
{
    // Empty rows are left out, so the lines of a report follow each other directly and the tests
    // can search for "\n" plus the start of a line.
    std::string text;
    for (int y = 1; y <= ScreenRows; ++y)
        if (!Row(y).empty()) text += Row(y) + "\n";
    return text;
}

using LineTest = BoardSession;

TEST_F(LineTest, NamesEachStuckLineAndLeavesTheBoardAsItWas)
{
    std::vector<uint8_t> before(BoardSize);
    for (size_t a = 0; a < before.size(); ++a) before[a] = Pattern(static_cast<int32_t>(a));
    for (const FaultCase& c : FaultCases()) {
        // The file is filled before the board starts, and anew for each case, so a change made in
        // one case cannot show up in the next.
        FreshBoard();
        WriteFile(board, before);
        Start(c.option);
        const int status = RunLineTest(1);
        const std::string report = ScreenText();
        EXPECT_EQ(status, c.status) << c.option << "\n" << report;
        EXPECT_NE(report.find("\n" + c.expected), std::string::npos) << c.option << "\n" << report;
        // One stuck line must count as one fault and not bring others with it. The absent board
        // also gives status 1, but no count is expected there.
        if (c.status != 0 && c.option != ",absent") {
            EXPECT_NE(report.find("\n1 fault found\n"), std::string::npos) << report;
        }
        const std::vector<uint8_t> after = StopAndReadBoard();
        ASSERT_EQ(after.size(), before.size());
        // Bits behind a stuck data line are set on both sides before comparing: with D3 the mask
        // is 08h, so 41h and 49h both become 49h and count as equal.
        size_t changed = 0;
        for (size_t a = 0; a < after.size(); ++a)
            if ((after[a] | c.unseenBits) != (before[a] | c.unseenBits)) ++changed;
        EXPECT_EQ(changed, 0u) << c.option;
    }
}

// A board slower than the settle delay reads back as no board at all; one
// that answers at a longer delay is pointed to the calibration instead.
TEST_F(LineTest, BoardTooSlowForTheDelayIsToldFromNoBoard)
{
    const struct {
        const char* option;
        const char* expected;
    } cases[] = {
        {",slow=300", "The board on LPT1 answers, but too slowly for ROMUX_DELAY_NS=100\nRun "},
        {",absent", "No board answers on LPT1"},
    };
    for (const auto& c : cases) {
        FreshBoard();
        Start(c.option);
        const unsigned unitBefore = DelayUnit();
        // A delay of 100 is shorter than the 300 of the slow board. The former unit is put back
        // before the checks, so that later tests run with it.
        SetDelayUnit(100);
        const int status = RunLineTest(1);
        SetDelayUnit(unitBefore);
        const std::string report = ScreenText();
        EXPECT_EQ(status, 1) << c.option;
        EXPECT_NE(report.find("\n" + std::string(c.expected)), std::string::npos) << c.option << "\n" << report;
        // The hint has to appear for the slow board and must be missing for the absent one, where
        // a longer delay would not help.
        EXPECT_EQ(report.find(" -a to find the settle delay it needs") != std::string::npos,
                  std::string(c.option) == ",slow=300")
            << report;
    }
}

TEST_F(LineTest, PortThatIsNotThereIsNeverDriven)
{
    Start();
    // The tests above use port 1; asking for port 2 must give status 1 and the message in the very
    // first row.
    EXPECT_EQ(RunLineTest(2), 1);
    EXPECT_EQ(Row(1), "Printer port LPT2 not installed");
}

TEST(SimFaultOptions, ParseOrAreRefused)
{
    // Rows that leave out flaky expect -1, no flaky address. Its value is hexadecimal without a
    // prefix, up to 3FFFF; line numbers end at A17 and D7, and a level is 0 or 1.
    const struct {
        const char* form;
        bool ok;
        int addressLine, dataLine;
        bool level;
        unsigned long long slow;
        int32_t flaky = -1;
    } cases[] = {
        {"sim:b,addr=A12:0", true, 12, -1, false, 0},
        {"sim:b,flaky=1234", true, -1, -1, false, 0, 0x1234},
        {"sim:b,flaky=3ffff", true, -1, -1, false, 0, 0x3FFFF},
        {"sim:b,flaky=40000", false, -1, -1, false, 0},
        {"sim:b,flaky=", false, -1, -1, false, 0},
        {"sim:b,flaky=0x12", false, -1, -1, false, 0},
        {"sim:b,addr=a17:1", true, 17, -1, true, 0},
        {"sim:b,data=D3:1", true, -1, 3, true, 0},
        {"sim:b,slow=300,absent", true, -1, -1, false, 300},
        {"sim:b,addr=A18:0", false, -1, -1, false, 0},
        {"sim:b,addr=A1:2", false, -1, -1, false, 0},
        {"sim:b,addr=A:1", false, -1, -1, false, 0},
        {"sim:b,data=D8:0", false, -1, -1, false, 0},
        {"sim:b,data=A3:0", false, -1, -1, false, 0},
        {"sim:b,slow=", false, -1, -1, false, 0},
        {"sim:b,slow=-1", false, -1, -1, false, 0},
    };
    for (const auto& c : cases) {
        PortForm form;
        std::string error;
        // A wrong verdict ends the test here, as the fields of form mean nothing unless parsing
        // went as expected.
        ASSERT_EQ(ParsePortForm(c.form, form, error), c.ok) << c.form << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find("unknown board option"), std::string::npos) << c.form;
            continue;
        }
        const SimFaults& f = form.board.faults;
        EXPECT_EQ(f.addressLine, c.addressLine) << c.form;
        EXPECT_EQ(f.dataLine, c.dataLine) << c.form;
        // Each kind of line has its own level field; a case without an address line is compared
        // with dataLevel, which must stay false when no data line is given either.
        EXPECT_EQ(c.addressLine >= 0 ? f.addressLevel : f.dataLevel, c.level) << c.form;
        EXPECT_EQ(f.slowNanoseconds, c.slow) << c.form;
        EXPECT_EQ(f.flakyAddress, c.flaky) << c.form;
    }
}

}  // namespace
