// SPDX-License-Identifier: GPL-2.0-or-later
// Boards set up with type= and swap= in their port form, as a user runs the
// real programs on them: what the target would read against what the board
// file holds, through loads, reads, the diagnostics and the menu program.
#include "board_tag.h"
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t BoardBytes = 0x40000;

using Bytes = std::vector<uint8_t>;
using Swaps = std::vector<std::pair<int, int>>;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The wiring, done here on its own: the target's address or value with the
// bits of each pair exchanged.
uint32_t Exchanged(uint32_t word, const Swaps& swaps)
{
    for (const auto& [a, b] : swaps) {
        const uint32_t bitA = (word >> a) & 1, bitB = (word >> b) & 1;
        word = (word & ~((1u << a) | (1u << b))) | (bitA << b) | (bitB << a);
    }
    return word;
}

// The board file after the image went to the target's addresses from 0 on a
// board wired so: what the target reads at address a is at the board's
// address a exchanged, its data lines exchanged.
Bytes WiredBoard(const Bytes& erased, const Bytes& image, const Swaps& addressSwaps, const Swaps& dataSwaps)
{
    Bytes board = erased;
    for (uint32_t a = 0; a < image.size(); ++a)
        board[Exchanged(a, addressSwaps)] = static_cast<uint8_t>(Exchanged(image[a], dataSwaps));
    return board;
}

class BoardSetupE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch;  // short: the Save box holds at most 30 characters of a name
    const std::string dir = scratch.path;
    const std::string board = dir + "/board.ram";

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // The program with LPT1 on the board and its options; a trace when named;
    // the state folder, the test's own unless named.
    RunResult Run(const std::string& arguments, const std::string& boardOptions, const std::string& trace = "",
                  const std::string& state = "")
    {
        const std::string command = "cd '" + dir + "' && env -u ROMUX_TRACE XDG_STATE_HOME='" +
                                    (state.empty() ? dir : state) +
                                    "' ROMUX_DELAY_NS=0 ROMUX_LPT2=none ROMUX_LPT3=none ROMUX_LPT1='sim:" + board +
                                    boardOptions + "' " + (trace.empty() ? "" : "ROMUX_TRACE='" + trace + "' ") +
                                    "'" ROMUX_BIN "' " + arguments + " >out.txt 2>err.txt";
        RunResult result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = testkit::FileText(Path("out.txt"));
        result.err = testkit::FileText(Path("err.txt"));
        return result;
    }
};

TEST_F(BoardSetupE2e, SwappedLinesGiveTheTargetsBytesBackAndTheBoardHoldsThemWired)
{
    const struct {
        const char* options;
        Swaps address, data;
    } cases[] = {
        {",swap=A0:A1", {{0, 1}}, {}},
        {",swap=D0:D7,swap=A13:A14", {{13, 14}}, {{0, 7}}},
        {",swap=a16:a2,swap=D6:D1,swap=D3:D4,type=27010", {{16, 2}}, {{6, 1}, {3, 4}}},
    };
    // 80 KB: across A13, A14 and A16, not a whole number of pages.
    const Bytes image = testkit::RandomBytes(0x14123, 7);
    testkit::WriteFile(Path("rom.bin"), image);
    const Bytes erased = testkit::RandomBytes(BoardBytes, 8);
    for (const auto& c : cases) {
        testkit::WriteFile(board, erased);
        RunResult run = Run("rom.bin -v", c.options);
        ASSERT_EQ(run.status, 0) << c.options << run.out << run.err;
        // The board's tag stands at the target's 3FF00h-3FF07h, wired too.
        const Bytes held = testkit::FileBytes(board);
        Bytes expected = WiredBoard(erased, image, c.address, c.data);
        for (uint32_t a = testkit::BoardTagAt; a < testkit::BoardTagAt + testkit::BoardTagBytes; ++a)
            if (held.size() == BoardBytes) expected[Exchanged(a, c.address)] = held[Exchanged(a, c.address)];
        EXPECT_EQ(held, expected) << c.options;

        run = Run("-r back.bin 0 14122", c.options);
        ASSERT_EQ(run.status, 0) << c.options << run.out << run.err;
        EXPECT_EQ(testkit::FileBytes(Path("back.bin")), image) << c.options;
        run = Run("rom.bin -c", c.options);
        EXPECT_EQ(run.status, 0) << c.options << run.out << run.err;
        // Without the swaps the same board is the image scrambled.
        EXPECT_EQ(Run("rom.bin -c", "").status, 1) << c.options;
    }
}

uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string ChecksumLine(const char* type, const Bytes& range)
{
    unsigned sum = 0;
    for (uint8_t b : range) sum += b;
    char text[96];
    std::snprintf(text, sizeof text, " Checksum %s, 00000h-%05Xh: sum %04Xh, CRC-32 %08Xh\n", type,
                  static_cast<unsigned>(range.size() - 1), sum & 0xFFFF, static_cast<unsigned>(Crc32(range)));
    return text;
}

Bytes Head(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count)); }

TEST_F(BoardSetupE2e, EachTypeTakesAnImageThatFitsAndRefusesOneByteMore)
{
    const struct {
        const char* option;
        const char* name;  // as the checksum line names its range
        std::size_t size;
    } types[] = {
        {"2764", "2764", 0x2000}, {"27128", "27128", 0x4000}, {"27C256", "27256", 0x8000},
        {"27512", "27512", 0x10000}, {"27010", "27010", 0x20000},
    };
    const Bytes erased = testkit::RandomBytes(BoardBytes, 11);
    for (const auto& t : types) {
        const std::string options = std::string(",type=") + t.option;
        const Bytes image = testkit::RandomBytes(t.size + 1, static_cast<unsigned>(t.size));
        testkit::WriteFile(Path("fits.bin"), Head(image, t.size));
        testkit::WriteFile(Path("over.bin"), image);
        testkit::WriteFile(board, erased);

        RunResult run = Run("fits.bin -v -k", options);
        EXPECT_EQ(run.status, 0) << t.option << run.out << run.err;
        EXPECT_NE(run.out.find(ChecksumLine(t.name, Head(image, t.size))), std::string::npos) << run.out;
        run = Run("-r back.bin", options);
        EXPECT_EQ(run.status, 0) << t.option << run.err;
        EXPECT_EQ(testkit::FileBytes(Path("back.bin")), Head(image, t.size)) << t.option;

        testkit::WriteFile(board, erased);
        run = Run("over.bin -v", options);
        EXPECT_EQ(run.status, 1) << t.option;
        EXPECT_NE(run.out.find(" Loading...  Larger than the EPROM\a"), std::string::npos) << run.out;
        char says[160];
        std::snprintf(says, sizeof says,
                      "romux: over.bin: %zu bytes, a %s holds %zu: bytes %zXh-%zXh would never be read (the first "
                      "from file position %zXh)\n",
                      t.size + 1, t.option, t.size, t.size, t.size, t.size);
        EXPECT_EQ(run.err, says);
        const Bytes after = testkit::FileBytes(board);
        EXPECT_EQ(Head(after, t.size), Head(image, t.size)) << t.option << ": the bytes that fit are written";
        EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(t.size), after.end(),
                               erased.begin() + static_cast<long>(t.size)))
            << t.option << ": a byte beyond the type was written";
    }
}

TEST_F(BoardSetupE2e, TheTypesRangeForTheChecksumTheMapAndAHexFilesLine)
{
    const Bytes image = testkit::RandomBytes(0x2400, 12);
    testkit::WriteFile(Path("rom.bin"), image);
    testkit::WriteFile(board, Bytes(BoardBytes, 0xFF));
    // Small as it is, the image is checked over the whole of the board's type.
    RunResult run = Run("rom.bin -k -m", ",type=27512");
    Bytes range = image;
    range.resize(0x10000, 0xFF);
    EXPECT_NE(run.out.find(ChecksumLine("27512", range)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  1 KB blocks of the 27512: # written, . not written, X verify difference\n"
                           "  00000 #########.......................\n"
                           "  08000 ................................\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 0);

    // 9 KB of Intel hex, 16 bytes a line, on a 2764: line 513 holds 2000h.
    ASSERT_EQ(std::system(("cd '" + dir + "' && objcopy -I binary -O ihex rom.bin rom.hex").c_str()), 0);
    testkit::WriteFile(board, Bytes(BoardBytes, 0xFF));
    run = Run("rom.hex -h -m", ",type=2764");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(" Loading...Larger than the EPROM in line 513\a"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "romux: rom.hex: 9216 bytes, a 2764 holds 8192: bytes 2000h-23FFh would never be read "
                       "(the first from line 513)\n");
    EXPECT_NE(run.out.find("  1 KB blocks of the 2764: # written, . not written, X verify difference\n"
                           "  00000 ########\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Head(testkit::FileBytes(board), 0x2001), [&] {
        Bytes expected = Head(image, 0x2000);
        expected.push_back(0xFF);
        return expected;
    }());

    // At offset 8 the record of line 512 goes across 2000h: its first half is written.
    testkit::WriteFile(board, Bytes(BoardBytes, 0xFF));
    run = Run("rom.hex -h 8", ",type=2764");
    EXPECT_EQ(run.err, "romux: rom.hex: 9216 bytes, a 2764 holds 8192: bytes 2000h-2407h would never be read "
                       "(the first from line 512)\n");
    const Bytes after = testkit::FileBytes(board);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x1FF8, after.begin() + 8));
    EXPECT_EQ(after[0x2000], 0xFF);

    // -r from a start beyond the type, with no end, has nothing to read.
    run = Run("-r back.bin 2000", ",type=2764");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "romux: start 02000h is above end 01FFFh, the last address of a 2764\n");
}

TEST_F(BoardSetupE2e, ATypeAloneLeavesThePortTrafficAsItWas)
{
    // No record can be kept (the state folder is no folder), so that no
    // board tag (a new one each time) follows either load.
    const std::string noRecord = "/dev/null";
    testkit::WriteFile(Path("rom.bin"), testkit::RandomBytes(4096, 9));
    ASSERT_EQ(Run("rom.bin -v", "", Path("plain.trace"), noRecord).status, 0);
    std::filesystem::remove(board);
    ASSERT_EQ(Run("rom.bin -v", ",type=27C256", Path("typed.trace"), noRecord).status, 0);
    const std::string plain = testkit::FileText(Path("plain.trace"));
    EXPECT_GT(plain.size(), 4096u * 400);
    EXPECT_TRUE(plain == testkit::FileText(Path("typed.trace")));
}

TEST_F(BoardSetupE2e, BadFormsAreRefusedInOneLineBeforeAnyPortAccess)
{
    const struct {
        const char* options;
        const char* says;
    } cases[] = {
        {",type=2716", "type=2716: not an EPROM type the board stands in for (2764, 27128, 27256, 27512 or 27010; "
                       "also as on CMOS chips, 27C256)"},
        {",type=27256,type=27512", "type=27512: the EPROM type is already given as type=27256"},
        {",swap=A0:D0", "swap=A0:D0: an address line swaps with an address line, a data line with a data line"},
        {",swap=A0-A1", "swap=A0-A1: expected two address lines or two data lines, as swap=A13:A14 or swap=D0:D7"},
        {",swap=A17:A3", "swap=A17:A3: the address lines are A0-A16"},
        {",swap=A5:A5", "swap=A5:A5: a line swaps with another line"},
        {",swap=A0:A1,swap=A1:A2", "swap=A1:A2: A1 is already swapped with A0"},
        {",swap=A14:A15,type=27256", "type=27256: a 27256 has address lines A0-A14, so A14/A15 cannot be swapped"},
    };
    testkit::WriteFile(Path("rom.bin"), testkit::RandomBytes(256, 10));
    for (const auto& c : cases) {
        const RunResult run = Run("rom.bin", c.options, Path("trace"));
        EXPECT_EQ(run.status, 1) << c.options;
        EXPECT_EQ(run.err, "romux: LPT1: ROMUX_LPT1=sim:" + board + c.options + ": " + c.says + "\n") << c.options;
        EXPECT_FALSE(std::filesystem::exists(board)) << c.options << ": the board was opened";
        EXPECT_EQ(testkit::FileText(Path("trace")), "") << c.options;
    }
}

TEST_F(BoardSetupE2e, DiagnosticsNameTheSetupAndTheTargetsLines)
{
    RunResult run = Run("-t", ",type=27C256,swap=A0:A1,swap=D0:D7");
    EXPECT_EQ(run.out.rfind("Line test of the board on LPT1 (a 27C256; A0/A1 and D0/D7 swapped)\n"
                            "All data and address lines pass\n",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(run.status, 0);

    // The board's own A0 is the target's A1, its D0 the target's D7.
    run = Run("-t", ",swap=A0:A1,swap=D0:D7,addr=A0:0,data=D0:1");
    EXPECT_EQ(run.out.rfind("Line test of the board on LPT1 (A0/A1 and D0/D7 swapped)\n"
                            "D7 stuck at 1: 00h reads back as 80h\n"
                            "A1 stuck or open: 00002h and 00000h are one cell\n"
                            "2 faults found\n",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(run.status, 1);

    run = Run("-a", ",type=2764");
    EXPECT_EQ(run.out.rfind("Settle-delay calibration on LPT1 (a 2764)\n", 0), 0u) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
}

// The menu program on a board wired with A0/A1 and D0/D7 swapped: the dump
// shows what the target reads, Save writes it and the editor's byte goes
// where the target reads it.
TEST_F(BoardSetupE2e, TheMenusDumpSaveAndEditorWorkInTheTargetsBytes)
{
    Bytes image(0x100);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    const Swaps address{{0, 1}}, data{{0, 7}};
    const Bytes erased(BoardBytes, 0xFF);
    testkit::WriteFile(board, WiredBoard(erased, image, address, data));
    e2e::TmuxSession session({ROMUX_BIN}, {{{"ROMUX_DELAY_NS", "0"},
                                            {"ROMUX_LPT1", "sim:" + board + ",swap=A0:A1,swap=D0:D7"}}});
    e2e::Screen screen = session.WaitFor("ASCII");
    EXPECT_NE(screen.Row(7).find("  0000 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F"), std::string::npos)
        << screen.Text();
    EXPECT_NE(screen.Row(10).find("  0030 30 31 32 33 34 35 36 37 - 38 39 3A 3B 3C 3D 3E 3F    0123456789:;<=>?"),
              std::string::npos)
        << screen.Text();

    // File, Save: 0 to FF.
    session.SendKey("Right");
    session.SendKey("Enter");
    session.WaitFor("Load file from disk");
    session.SendKey("Down");
    session.SendKey("Enter");
    session.WaitFor("SAVE to FILE");
    session.SendText("0\rFF\r");
    session.WaitFor("FILE NAME : ");
    session.SendText(Path("out.bin") + "\r");
    screen = session.WaitUntil([](const e2e::Screen& s) { return !s.Contains("SAVE to FILE"); });
    // The name is upper-cased on entry; the file is found either way.
    const std::string saved = std::filesystem::exists(Path("OUT.BIN")) ? Path("OUT.BIN") : Path("out.bin");
    EXPECT_EQ(testkit::FileBytes(saved), image) << screen.Text();
    session.SendKey("Escape");
    session.WaitUntil([](const e2e::Screen& s) { return !s.Contains("   Shell  "); });

    // Edit: 01 typed on byte 1 is the target's 01h at 1, the board's 80h at 2.
    session.SendKey("Right");
    session.SendKey("Enter");
    session.WaitFor("Alt-A : Go to address");
    session.SendKey("Right");
    session.SendText("01");
    session.Settle();
    Bytes expected = WiredBoard(erased, image, address, data);
    expected[2] = 0x80;
    EXPECT_EQ(testkit::FileBytes(board), expected);
    session.SendKey("Escape");
    session.Settle();
}

}  // namespace
