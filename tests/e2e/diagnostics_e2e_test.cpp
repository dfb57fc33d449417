// SPDX-License-Identifier: GPL-2.0-or-later
// The diagnostics as a user runs them: line test, compare, checksum and
// calibration, each by the real program on a simulated board of its own.
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t BoardSize = 262144;

class DiagnosticsE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-e2e-diag"};
    const std::string dir = scratch.path;
    const std::string board = dir + "/board.ram";

    // Runs the program with LPT1 on the board (and its options); the exit
    // status in status, standard output as the result.
    std::string Run(const std::vector<std::string>& arguments, int& status, const std::string& boardOptions = "",
                    const std::string& delay = "0", const std::string& program = ROMUX_BIN)
    {
        std::vector<std::string> argv{"env", "-i", "PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + dir,
                                      "ROMUX_LPT1=sim:" + board + boardOptions, "ROMUX_LPT2=none", "ROMUX_LPT3=none",
                                      "ROMUX_DELAY_NS=" + delay, program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return e2e::RunCommand(argv, &status);
    }
    std::string Image(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        testkit::WriteFile(path, bytes);
        return path;
    }
    std::string Board() const { return testkit::FileText(board); }
};

std::string Hex(const char* format, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST_F(DiagnosticsE2e, LineTestNamesTheLineOnThePortTheOptionsName)
{
    int status = -1;
    EXPECT_NE(Run({"-t"}, status).find("All data and address lines pass"), std::string::npos);
    EXPECT_EQ(status, 0);

    const std::string report = Run({"-t", "-1"}, status, ",addr=A5:0");
    EXPECT_NE(report.find("\nA5 stuck or open: 00020h and 00000h are one cell\n1 fault found\n"), std::string::npos)
        << report;
    EXPECT_EQ(status, 1);

    // A stuck data line must not hide the stuck address line, nor the other way round.
    const std::string both = Run({"-t"}, status, ",data=D3:1,addr=A12:0");
    EXPECT_EQ(both, "Line test of the board on LPT1\n"
                    "D3 stuck at 1: 00h reads back as 08h\n"
                    "A12 stuck or open: 01000h and 00000h are one cell\n"
                    "2 faults found\n"
                    "high address kept between operations: no\n");
    EXPECT_EQ(status, 1);

    EXPECT_EQ(Run({"-t", "-2"}, status), "Printer port LPT2 not installed\n");
    EXPECT_EQ(status, 1);
}

// One cell that keeps whatever it holds (45h) where the data patterns go:
// the report names that cell, not a board that does not answer.
TEST_F(DiagnosticsE2e, LineTestNamesOneDeadCellAsThat)
{
    std::string bytes(BoardSize, '\xFF');
    bytes[0] = '\x45';
    testkit::WriteFile(board, bytes);
    int status = -1;
    const std::string report = Run({"-t"}, status, ",stuck=0-0");
    EXPECT_EQ(report.rfind("Line test of the board on LPT1\n"
                           "00000h does not keep its byte: 03h reads back as 45h\n"
                           "1 fault found\n",
                           0),
              0u)
        << report;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Board(), bytes) << "the board is left as it was";
}

TEST_F(DiagnosticsE2e, CompareReadsWhereEachFormatOffsetAndLaneWouldWrite)
{
    const std::string bytes = testkit::RandomBytes<std::string>(5000, 1);
    const std::string bin = Image("rom.bin", bytes);
    const std::string srec = dir + "/rom.s19";
    ASSERT_EQ(std::system(("objcopy -I binary -O srec --change-addresses 0x300 '" + bin + "' '" + srec + "'").c_str()),
              0);
    const struct {
        std::vector<std::string> load, compare;
        std::string says;
        int status;
    } cases[] = {
        {{bin, "300"}, {bin, "300", "-c"}, " Compare: the board holds the image (5000 bytes)", 0},
        {{bin, "300"}, {srec, "-s", "-c"}, " Compare: the board holds the image (5000 bytes)", 0},
        {{bin, "-e", "1000"}, {bin, "-e", "1000", "-c"}, " Compare: the board holds the image (2500 bytes)", 0},
        {{bin, "-e", "1000"}, {bin, "-o", "1000", "-c"}, " of 2500 bytes differ", 1},
        {{bin, "300"}, {bin, "301", "-C"}, " of 5000 bytes differ\n", 1},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(board);
        int status = -1;
        Run(c.load, status);
        ASSERT_EQ(status, 0);
        const std::string before = Board();
        const std::string report = Run(c.compare, status);
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        EXPECT_EQ(status, c.status) << report;
        EXPECT_EQ(Board(), before) << "compare wrote to the board: " << report;
        if (c.status != 0) {
            EXPECT_NE(report.find("   (the first 16 shown)\n"), std::string::npos) << report;
        }
    }
}

// What a compare's texts say of the board: its line says it compares, and
// "the board holds the image" stands only where every byte was read and
// equal; a data line that every difference has wrong the same way is named.
TEST_F(DiagnosticsE2e, CompareSaysWhatItFound)
{
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
    const std::string bin = Image("rom.bin", bytes);
    // Its second record's 22h lands on the 01h of the first.
    const std::string conflict = Image("rom.hex", ":0400000001020304F2\r\n:0100000022DD\r\n:00000001FF\r\n");
    const std::string cut = Image("cut.hex", ":0400000000010203F6\r\n:04000400040506");
    const std::string empty = Image("empty.bin", "");
    int status = -1;
    Run({bin}, status);
    ASSERT_EQ(status, 0);
    std::string changed = Board();
    changed[5] = '\x55';
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string boardOptions;
        bool changedBoard;
        std::string says;  // after the banner
        int status;
    } cases[] = {
        {"equal board", {bin, "-c"}, "", false,
         "\n Comparing...\a\n Compare: the board holds the image (64 bytes)\n", 0},
        {"changed board", {bin, "-c"}, "", true,
         "\n Comparing...\a\n Compare: 1 of 64 bytes differ\n   Address  Board  Image\n   00005h    55h    05h\n", 1},
        {"stuck data line", {bin, "-c"}, ",data=D3:1", false,
         "\n Comparing...\a\n Compare: 32 of 64 bytes differ\n   Address  Board  Image\n   00000h    08h    00h\n", 1},
        {"file refused for a conflict", {conflict, "-c"}, "", false,
         "\n Comparing...Address conflict in line 2\a\n Compare: the file was refused; nothing was compared\n", 1},
        {"file cut in a record", {cut, "-h", "-c"}, "", false,
         "\n Comparing...Invalid file type\a\n Compare: the file was refused; nothing was compared\n", 1},
        {"file that gives no bytes", {empty, "-c"}, "", false,
         "\n Comparing...\a\n Compare: the image has no bytes; nothing was compared\n", 1},
    };
    const std::string loaded = Board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::WriteFile(board, c.changedBoard ? changed : loaded);
        const std::string report = Run(c.arguments, status, c.boardOptions);
        const std::size_t banner = report.find("\xE2\x95\x9D\n");  // the banner's last corner
        ASSERT_NE(banner, std::string::npos) << report;
        EXPECT_EQ(report.substr(banner + 4, c.says.size()), c.says) << report;
        EXPECT_EQ(report.find("omplete"), std::string::npos) << report;
        EXPECT_EQ(status, c.status);
    }
    testkit::WriteFile(board, loaded);
    const std::string stuck = Run({bin, "-c"}, status, ",data=D3:1");
    EXPECT_NE(stuck.find("   (the first 16 shown)\n"
                         " all 32 differences have D3 read as 1: a stuck data line? romux -t tests it\n"),
              std::string::npos)
        << stuck;
    // Differences on more than one line, or one line wrong both ways, are no stuck line.
    std::string twoLines = loaded;
    twoLines[1] = '\x21';
    twoLines[2] = '\x12';
    testkit::WriteFile(board, twoLines);
    EXPECT_EQ(Run({bin, "-c"}, status).find("stuck data line"), std::string::npos);
    std::string bothWays = loaded;
    bothWays[0] = '\x08';
    bothWays[8] = '\x00';
    testkit::WriteFile(board, bothWays);
    EXPECT_EQ(Run({bin, "-c"}, status).find("stuck data line"), std::string::npos);
}

TEST_F(DiagnosticsE2e, CompareWithDeltaAndPastTheTopTellsWhatHappened)
{
    // 2000 bytes at 1FC00h: 400h of them lie past 1FFFFh. A compare writes
    // nothing, but still hands every byte to the delta's count and to the
    // count of where bytes landed on their way.
    const std::string bin = Image("rom.bin", testkit::RandomBytes<std::string>(0x800, 4));
    int status = -1;
    Run({bin, "1FC00"}, status);
    ASSERT_EQ(status, 0);
    const std::string report = Run({"-c", "\"$0\" \"$@\" 2>&1", ROMUX_BIN, bin, "1FC00", "-c", "-d"}, status,
                                   "", "0", "/bin/sh");
    EXPECT_NE(report.find("  0 of 2048 bytes written, 34 checked\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" Compare: the board holds the image (2048 bytes)"), std::string::npos) << report;
    EXPECT_NE(report.find("rom.bin: 1024 bytes landed at 20000h-203FFh, above 1FFFFh where no EPROM reads"),
              std::string::npos)
        << report;
    EXPECT_EQ(status, 0);
}

// What a compare reads is known from then on: a byte changed behind the
// program's back, once a compare has seen it, is the one byte the next
// delta load writes.
TEST_F(DiagnosticsE2e, ACompareTellsTheRecordWhatTheBoardHolds)
{
    const std::string bytes = testkit::RandomBytes<std::string>(4096, 5);
    const std::string bin = Image("rom.bin", bytes);
    int status = -1;
    Run({bin}, status);
    ASSERT_EQ(status, 0);
    std::string ram = Board();
    constexpr size_t Changed = 1001;
    ram[Changed] = static_cast<char>(~bytes[Changed]);
    testkit::WriteFile(board, ram);

    std::string report = Run({bin, "-c"}, status);
    EXPECT_NE(report.find(" Compare: 1 of 4096 bytes differ"), std::string::npos) << report;
    report = Run({bin, "-d"}, status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("  1 of 4096 bytes written, "), std::string::npos) << report;
    EXPECT_TRUE(Board().substr(0, bytes.size()) == bytes) << "the changed byte stayed on the board";
}

TEST_F(DiagnosticsE2e, CompareListsAddressBoardAndImageOfEachDifference)
{
    const std::string bytes = testkit::RandomBytes<std::string>(5000, 2);
    const std::string bin = Image("rom.bin", bytes);
    int status = -1;
    Run({bin, "100"}, status);
    ASSERT_EQ(status, 0);
    std::string ram = Board();
    std::string expected = " Compare: 3 of 5000 bytes differ\n   Address  Board  Image\n";
    for (unsigned at : {7u, 1000u, 4999u}) {
        const auto image = static_cast<uint8_t>(bytes[at]);
        const auto changed = static_cast<uint8_t>(image ^ 0x5A);
        ram[0x100 + at] = static_cast<char>(changed);
        expected += Hex("   %05Xh", 0x100 + at) + Hex("    %02Xh", changed) + Hex("    %02Xh\n", image);
    }
    testkit::WriteFile(board, ram);
    const std::string report = Run({bin, "100", "-c"}, status);
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    EXPECT_EQ(status, 1);
}

// The figures from the board file itself: the sum here, the CRC-32 from
// srec_cat, which computes the same one (zip's, little-endian output).
std::string ExpectedChecksumLine(const std::string& dir, const std::string& ram, const char* type, unsigned size)
{
    unsigned sum = 0;
    for (unsigned a = 0; a < size; ++a) sum = (sum + static_cast<uint8_t>(ram[a])) & 0xFFFF;
    const std::string range = dir + "/range.bin";
    testkit::WriteFile(range, ram.substr(0, size));
    const std::string command = "srec_cat '" + range + "' -binary -crop 0 " + std::to_string(size) + " -crc32-l-e " +
                                std::to_string(size) + " -o - -binary | tail -c 4";
    const std::string crcBytes = e2e::RunCommand({"sh", "-c", command});
    EXPECT_EQ(crcBytes.size(), 4u) << command;
    uint32_t crc = 0;
    for (size_t i = 0; i < crcBytes.size(); ++i) crc |= uint32_t{static_cast<uint8_t>(crcBytes[i])} << (8 * i);
    return std::string(" Checksum ") + type + Hex(", 00000h-%05Xh", size - 1) + Hex(": sum %04Xh", sum) +
           Hex(", CRC-32 %08Xh\n", crc);
}

TEST_F(DiagnosticsE2e, ChecksumCoversTheSmallestEpromHoldingTheImage)
{
    ASSERT_EQ(std::system("command -v srec_cat >/dev/null"), 0) << "srec_cat (package srecord) is needed";
    const struct {
        unsigned offset, size;
        const char* type;
        unsigned range;
    } cases[] = {
        {0, 5000, "2764", 0x2000},         {0x1FFF, 1, "2764", 0x2000},      {0x1FFF, 2, "27128", 0x4000},
        {0x7F00, 0x100, "27256", 0x8000}, {0x8000, 16, "27512", 0x10000}, {0x1FFF0, 16, "27010", 0x20000},
    };
    for (const auto& c : cases) {
        // A board that holds more than the image: the range is read back whole.
        testkit::WriteFile(board, testkit::RandomBytes<std::string>(BoardSize, c.offset));
        const std::string bin = Image("rom.bin", testkit::RandomBytes<std::string>(c.size, c.size));
        int status = -1;
        const std::string report = Run({bin, Hex("%X", c.offset), "-k"}, status);
        EXPECT_EQ(status, 0) << report;
        EXPECT_NE(report.find(ExpectedChecksumLine(dir, Board(), c.type, c.range)), std::string::npos)
            << c.type << " at " << c.offset << ":\n"
            << report;
    }
    int status = -1;
    const std::string past = Run({Image("rom.bin", "\x42"), "20000", "-k"}, status);
    EXPECT_NE(past.find(" Checksum: the image reaches 20000h, past every EPROM type"), std::string::npos) << past;
    EXPECT_EQ(status, 1);
}

// "Shortest unit without errors: N ns" and "Use ROMUX_DELAY_NS=M ..."
void ReadCalibration(const std::string& report, unsigned& shortest, unsigned& setting)
{
    shortest = setting = 0;
    const size_t found = report.find("Shortest unit without errors: ");
    const size_t use = report.find("Use ROMUX_DELAY_NS=");
    ASSERT_NE(found, std::string::npos) << report;
    ASSERT_NE(use, std::string::npos) << report;
    shortest = static_cast<unsigned>(std::stoul(report.substr(found + 30)));
    setting = static_cast<unsigned>(std::stoul(report.substr(use + 19)));
}

TEST_F(DiagnosticsE2e, CalibrationOnASlowBoardGivesASettingThatLoads)
{
    const struct {
        const char* program;
        unsigned shortest;  // the clocks' 2 units (romuxpp 4) must reach 300 ns
        unsigned setting;   // half as much again, rounded up to 10 ns
        const char* name;
    } cases[] = {{ROMUX_BIN, 150, 230, "romux"}, {ROMUXPP_BIN, 75, 120, "romuxpp"}};
    const std::string bin = Image("rom.bin", testkit::RandomBytes<std::string>(4096, 3));
    for (const auto& c : cases) {
        int status = -1;
        const std::string report = Run({"-a"}, status, ",slow=300", "0", c.program);
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report.rfind("Settle-delay calibration on LPT1\nThis overwrites the board's memory.\n", 0), 0u)
            << report;
        unsigned shortest = 0, setting = 0;
        ReadCalibration(report, shortest, setting);
        EXPECT_EQ(shortest, c.shortest) << report;
        EXPECT_EQ(setting, c.setting) << report;
        EXPECT_NE(report.find("Use ROMUX_DELAY_NS=" + std::to_string(c.setting) + " for " + c.name +
                              " (50% added for safety)\n"),
                  std::string::npos)
            << report;

        Run({bin, "-v"}, status, ",slow=300", std::to_string(setting), c.program);
        EXPECT_EQ(status, 0) << c.program << " at the printed setting " << setting;
        EXPECT_EQ(Board().substr(0, 4096), testkit::FileText(bin));
        Run({bin, "-v"}, status, ",slow=300", std::to_string(shortest - 1), c.program);
        EXPECT_EQ(status, 1) << c.program << " just below the unit found, " << shortest - 1;
    }
}

// The high clocks of a traced run: 24 for each operation that sent the word.
// The trace up to the end of the writes-th write (its commit): what the
// board's tag sends after the image is left out.
std::string FirstWrites(const std::string& trace, int writes)
{
    size_t at = 0;
    for (int write = 0; write < writes && at != std::string::npos; ++write) {
        at = trace.find("out 37a 04\n", at);
        if (at != std::string::npos) at += 1;
    }
    return at == std::string::npos ? trace : trace.substr(0, at);
}

long HighClocks(const std::string& trace)
{
    long clocks = 0;
    for (size_t at = trace.find("out 37a 01\n"); at != std::string::npos; at = trace.find("out 37a 01\n", at + 1))
        ++clocks;
    return clocks;
}

// -a finds whether the board keeps its high-address word; -t and every
// later load on that board go by it, and a load with verify is right on
// every kind of board, or says where it is not.
TEST_F(DiagnosticsE2e, CalibrationFindsWhetherTheBoardKeepsItsHighWord)
{
    // A stuck high line makes two cells one, which a verify of each byte
    // as it is written cannot see (the line test does); a stuck data line
    // it finds.
    const struct {
        const char* options;
        bool kept;
        bool loads;  // a 128 KB load with verify ends well
        bool holds;  // and the board then holds the image
    } cases[] = {
        {"", true, true, true},           {",highshift", false, true, true}, {",slow=300", true, true, true},
        {",addr=A16:0", false, true, false}, {",addr=A17:1", false, true, false}, {",data=D3:1", false, false, false},
    };
    const std::string image = testkit::RandomBytes<std::string>(0x20000, 35);
    const std::string bin = Image("rom.bin", image);
    const std::string small = Image("small.bin", image.substr(0, 256));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove_all(dir + "/romux");  // a board never calibrated
        std::filesystem::remove(board);
        int status = -1;
        const std::string answer = std::string("high address kept between operations: ") + (c.kept ? "yes" : "no");
        const std::string report = Run({"-a"}, status, c.options);
        unsigned shortest = 0, setting = 0;
        if (status == 0) {
            EXPECT_NE(report.find("\n" + answer + "\n"), std::string::npos) << report;
            ReadCalibration(report, shortest, setting);
        }
        const std::string unit = std::to_string(setting);
        EXPECT_NE(Run({"-t"}, status, c.options, unit).find("\n" + answer + "\n"), std::string::npos);

        Run({bin, "-v"}, status, c.options, unit);
        EXPECT_EQ(status, c.loads ? 0 : 1);
        if (c.holds) {
            EXPECT_EQ(Board().substr(0, image.size()), image);
        }

        // Traced: a board that keeps the word gets it once, on the first
        // operation, and again for the park; any other, on every operation.
        const std::string trace = dir + "/trace";
        std::filesystem::remove(trace);
        std::vector<std::string> argv{"env",
                                      "-i",
                                      "PATH=/usr/bin:/bin",
                                      "XDG_STATE_HOME=" + dir,
                                      "ROMUX_LPT1=sim:" + board + c.options,
                                      "ROMUX_LPT2=none",
                                      "ROMUX_LPT3=none",
                                      "ROMUX_DELAY_NS=" + unit,
                                      "ROMUX_TRACE=" + trace,
                                      ROMUX_BIN,
                                      small};
        e2e::RunCommand(argv, &status);
        EXPECT_EQ(HighClocks(FirstWrites(testkit::FileText(trace), 256)), c.kept ? 24 : 24 * 256)
            << "a 256-byte load";
    }
}

TEST_F(DiagnosticsE2e, CalibrationReportsItsShortestUnitOrABoardThatNeverAnswers)
{
    int status = -1;
    std::string report = Run({"-a"}, status);
    unsigned shortest = 0, setting = 0;
    ReadCalibration(report, shortest, setting);
    EXPECT_EQ(shortest, 10u) << "the shortest unit tried\n" << report;
    EXPECT_NE(report.find("Loading 128 KB takes about "), std::string::npos) << report;
    EXPECT_EQ(status, 0);

    report = Run({"-a"}, status, ",absent");
    EXPECT_NE(report.find("The board gives errors even with 5000 ns units"), std::string::npos) << report;
    EXPECT_EQ(status, 1);
}

}  // namespace
