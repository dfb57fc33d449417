// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"
#include "link/link.h"

#include "fixtures.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace testkit;

using CommandLineTest = BoardSession;

// 42 line characters and two corners make the banner's width of 44.
const std::string topRule = "\xC9" + std::string(42, '\xCD') + "\xBB";
const std::string bottomRule = "\xC8" + std::string(42, '\xCD') + "\xBC";

TEST_F(CommandLineTest, BannerIsSixFramedLinesOf44)
{
    // The banner starts at the cursor's row, here 2, and its six lines leave the cursor at the
    // start of row 8. The other tests here count their rows from that.
    GotoXY(1, 2);
    ShowBanner();
    const std::string rows[] = {
        topRule,
        "\xBA VL-ROMUX                    Version 1.1  \xBA",
        "\xBA Made by the ROMUX developers, 1995       \xBA",
        "\xBA" + std::string(42, ' ') + "\xBA",
        "\xBA Printer Port" + std::string(29, ' ') + "\xBA",
        bottomRule,
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Row(2 + i), rows[i]) << "banner line " << i + 1;
        EXPECT_EQ(rows[i].size(), 44u);
    }
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 8);
}

// Of two options for the same thing the later one wins: -e -o loads Odd and -o -e loads Even. Only
// the first letter after the dash counts, in either case, so -hex means -h and -vx means -v. A
// word without a dash is the start address in hex, and unknown options such as -z change nothing.
TEST_F(CommandLineTest, OptionsApplyLeftToRight)
{
    Start();
    std::string file = MakeFile("one.bin", {0x5A});
    const struct {
        std::vector<std::string> options;
        FileType fileType;
        LoadMethod loadMethod;
        bool verify;
        int32_t offset;  // where a binary load starts
    } cases[] = {
        {{}, Binary, All, 0, 0},
        {{"-?"}, Binary, All, 0, 0},
        {{"-e", "-o"}, Binary, Odd, 0, 0},
        {{"-o", "-e"}, Binary, Even, 0, 0},
        {{"-E", "-h"}, IntelHex, Even, 0, 0},
        {{"-hex", "-B"}, Binary, All, 0, 0},
        {{"-vx", "-S"}, MotorolaS, All, true, 0},
        {{"000100"}, Binary, All, 0, 0x100},  // leading zeros are no digits of the five
        {{"-e", "fff"}, Binary, Even, 0, 0xFFF},
        {{"-", "-z", "-1", "10"}, Binary, All, 0, 0x10},
        {{"-o", "-v"}, Binary, Odd, true, 0},
        // Each run is its own: nothing of the -o -v before carries over.
        {{}, Binary, All, false, 0},
    };
    for (const auto& c : cases) {
        // The file name has to come first; the options follow it in the order of the table.
        std::vector<std::string> arguments{file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Plan plan;
        // The same arguments are parsed once on their own, so that the plan can be looked at, and
        // then run in full.
        ParseLoadPlan(arguments, plan);
        RunCommandLine(arguments);
        std::string label = "options";
        for (const std::string& option : c.options) label += " " + option;
        EXPECT_EQ(plan.image.type, c.fileType) << label;
        EXPECT_EQ(plan.image.method, c.loadMethod) << label;
        EXPECT_EQ(plan.verify, c.verify) << label;
        EXPECT_EQ(plan.image.offset, c.offset) << label;
        // The command line keeps the menu program's settings as they were.
        EXPECT_EQ(settings.fileType, Binary) << label;
        EXPECT_EQ(settings.loadMethod, All) << label;
        EXPECT_EQ(settings.verify, 0) << label;
        // The one byte lands where the load starts (the board file is the
        // board's RAM, shared while the program runs); the odd lane takes none.
        if (c.fileType == Binary && c.loadMethod != Odd) {
            EXPECT_EQ(FileBytes(board).at(static_cast<size_t>(c.offset)), 0x5A) << label;
            // FFh is put back because several cases load to address 0: a 5Ah left from one would
            // make the next pass without loading anything.
            LinkWriteByte(BoardOfLpt(1), c.offset, 0xFF);
        }
    }
}

TEST_F(CommandLineTest, SecondPortIsSelectedWithItsRegisters)
{
    // The second argument of Start gives LPT2 a board of its own, so a byte sent to the wrong port
    // is seen on both sides.
    Start("", "sim:" + dir + "/second.ram");
    std::string file = MakeFile("one.bin", {0x5A});
    EXPECT_EQ(RunCommandLine({file, "-2"}), 0);
    std::vector<uint8_t> first = StopAndReadBoard();
    ASSERT_EQ(first.size(), 262144u);
    EXPECT_EQ(first[0], 0xFF);
    std::ifstream second(dir + "/second.ram", std::ios::binary);
    // At the end of a file, or if it could not be opened, get gives a negative value, so an empty
    // or absent second board fails here too.
    EXPECT_EQ(second.get(), 0x5A);
}

TEST_F(CommandLineTest, AnAbsentPortIsNeverDriven)
{
    Start();
    std::string file = MakeFile("one.bin", {0x5A});
    EXPECT_EQ(RunCommandLine({file, "-3", "-v"}), 1);
    // The message stands directly below the banner, where a load would leave row 8 empty and show
    // its progress on row 9.
    EXPECT_EQ(Row(8), " Printer port LPT3 not installed");
    EXPECT_EQ(Row(9), "");
    EXPECT_EQ(WhereY(), 10);
    EXPECT_EQ(memoryChanged, 0);  // the loader never ran
}

TEST_F(CommandLineTest, ScreenAndStatusOfEachOutcome)
{
    // Only the cell at address 0 is stuck. The first case loads to address 1 and misses it, while
    // the others that load write to it, and only -v notices.
    Start(",stuck=0-0");
    std::string good = MakeFile("one.bin", {0x5A});
    const struct {
        std::vector<std::string> arguments;
        int status;
        // The list ends with the row on which the cursor is left: four entries mean that it stops
        // on row 11.
        std::vector<std::string> rowsFrom8;
    } cases[] = {
        {{good, "1"}, 0, {"", " Loading...  Complete", "", ""}},
        {{good, "-v"}, 1, {"", " Loading...Writing ROMUX error...", ""}},
        {{good}, 0, {"", " Loading...  Complete", "", ""}},  // without verify the stuck byte goes unnoticed
        {{dir + "/missing.bin"}, 1, {" File Not Found", "", ""}},
        {{dir + "/nodir/x.bin"}, 1, {" Path Not Found", "", ""}},
        {{dir}, 1, {" File Access Denied", "", ""}},
    };
    for (const auto& c : cases) {
        // The rows are absolute, so each case needs a cleared screen with the cursor back at its
        // start.
        ResetConsole();
        UseHeadlessConsole();
        ResetSettings();
        EXPECT_EQ(RunCommandLine(c.arguments), c.status) << c.arguments[0];
        EXPECT_EQ(Row(1), "");
        EXPECT_EQ(Row(2), topRule);
        EXPECT_EQ(Row(7), bottomRule);
        for (std::size_t i = 0; i < c.rowsFrom8.size(); ++i)
            EXPECT_EQ(Row(8 + static_cast<int>(i)), c.rowsFrom8[i]) << c.arguments[0] << " row " << 8 + i;
        EXPECT_EQ(WhereY(), 8 + static_cast<int>(c.rowsFrom8.size()) - 1) << c.arguments[0];
    }
}

TEST_F(CommandLineTest, FirstArgumentIsAlwaysTheFileName)
{
    Start();
    MakeFile("-h", {0x5A});
    std::string longName(60, 'n');
    MakeFile(longName, {0x5B});
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The name must be given without a directory, or the argument would not begin with a dash. The
    // working directory is therefore changed for the two runs and set back before the results are
    // checked.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // "-h" names the file, whatever it looks like.
    int status = RunCommandLine({"-h", "1035E"});
    int longStatus = RunCommandLine({longName});
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(longStatus, 0);  // a long name is used whole
    EXPECT_EQ(settings.fileType, Binary);
    std::vector<uint8_t> ram = StopAndReadBoard();
    ASSERT_EQ(ram.size(), 262144u);
    // The two files go to different addresses of one board, so a single reading at the end proves
    // both loads: the first at 1035Eh, the second, without an address, at 0.
    EXPECT_EQ(ram[0x1035E], 0x5A);
    EXPECT_EQ(ram[0], 0x5B);
}

}  // namespace
