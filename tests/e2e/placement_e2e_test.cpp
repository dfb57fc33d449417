// SPDX-License-Identifier: GPL-2.0-or-later
// Where the bytes of a load land, and what the program says when that is not
// where the user meant: bytes that would land on others, wraps, -z, offsets
// as toolchains write them, options that mean nothing, failed loads named on
// standard error.
#include "board_tag.h"
#include "command_line_fixture.h"
#include "records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace cmdline;
using testkit::IntelLine;
using testkit::SLine;

const std::string intelEnd = ":00000001FF\r\n";
const std::string sixBytes = "\x11\x22\x33\x44\x55\x66";

std::string IntelAt(uint32_t address, const std::string& data)
{
    std::string text;
    if (address > 0xFFFF) text += IntelLine(0, testkit::HexByte(address >> 24) + testkit::HexByte(address >> 16), 4);
    return text + IntelLine(static_cast<uint16_t>(address), data) + intelEnd;
}

std::string SAt(char type, uint32_t address, const std::string& data)
{
    const char end = type == '1' ? '9' : type == '2' ? '8' : '7';
    const char* tail = type == '1' ? "030000FC" : type == '2' ? "04000000FB" : "0500000000FA";
    return SLine(type, address, data) + "S" + end + tail + "\r\n";
}

class PlacementE2e : public CommandLineE2e {
protected:
    std::string board2;

    void UsePair()
    {
        board2 = dir + "/board2.ram";
        SetVariable("ROMUX_LPT2=sim:" + board2);
    }
    std::string At(const std::string& path, std::size_t address, std::size_t count)
    {
        return ReadFile(path).substr(address, count);
    }
};

// A PIC18 file: code at 0, then configuration bytes at 300001h through an
// 04 record; the 128 KB wrap brings them down on the reset jump.
TEST_F(PlacementE2e, ByteLandingOnAnotherStopsTheLoadThere)
{
    Image("pic.hex", IntelLine(0, "EF04F0001234") + IntelLine(0, "0030", 4) + IntelLine(1, "223344") + intelEnd);
    RunResult r = Run({"pic.hex", "-h", "-v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Loading...Address conflict in line 3"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "romux: pic.hex: address conflict: 300001h (line 3, 22h) lands on 00001h, which line 1 gave 04h\n");
    EXPECT_EQ(At(board, 0, 6), std::string("\xEF\x04\xF0\x00\x12\x34", 6));

    // A pair checks each board on its own: 300001h is 180000h of the odd
    // half, which lands on its 00000h.
    UsePair();
    r = Run({"pic.hex", "-h", "-p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" LPT2 odd:  Loading...Address conflict in line 3"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("romux: pic.hex: LPT2 odd: address conflict: 180000h (line 3, 22h) lands on 00000h, which "
                         "line 1 gave 04h"),
              std::string::npos)
        << r.err;

    // The same bytes twice are no conflict; a binary file names positions.
    Image("twice.hex", IntelLine(0, "EF04") + IntelLine(0, "0002", 4) + IntelLine(0, "EF04") + intelEnd);
    EXPECT_EQ(Run({"twice.hex", "-h"}).status, 0);
    // A low file address is padded as the board address beside it.
    Image("again.hex", IntelLine(0, "11") + IntelLine(0, "22") + intelEnd);
    EXPECT_EQ(Run({"again.hex", "-h"}).err,
              "romux: again.hex: address conflict: 00000h (line 2, 22h) lands on 00000h, which line 1 gave 11h\n");
    // 256 KB and two: the last two wrap onto the first two cells.
    std::string image(BoardSize + 2, '\x5A');
    image[BoardSize] = '\xA5';
    Image("rom.bin", image);
    r = Run({"rom.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Loading...  Address conflict"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("romux: rom.bin: address conflict: 40000h (file position 40000h, A5h) lands on 00000h, "
                         "which file position 0h gave 5Ah"),
              std::string::npos)
        << r.err;
}

TEST_F(PlacementE2e, WrapsAndBytesAboveTheTopAreToldWhereTheyLanded)
{
    Image("wrap.hex", IntelLine(0, "0102") + IntelLine(0, "0030", 4) + IntelLine(0x10, "223344") + intelEnd);
    RunResult r = Run({"wrap.hex", "-h", "-v"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "romux: wrap.hex: 3 bytes wrapped round: file addresses 300010h-300012h landed at "
                     "00010h-00012h\n");
    EXPECT_EQ(At(board, 0x10, 3), "\x22\x33\x44");

    Image("high.s28", SAt('2', 0x1FFFE, "AABBCCDD"));
    r = Run({"high.s28", "-s"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "romux: high.s28: 2 bytes landed at 20000h-20001h, above 1FFFFh where no EPROM reads\n");

    // Each run of consecutive addresses on its line; past eight, the rest in one.
    Image("runs.hex", IntelLine(0, "0002", 4) + IntelLine(0x10, "AABB") + IntelLine(0x1000, "CC") + intelEnd);
    EXPECT_EQ(Run({"runs.hex", "-h"}).err,
              "romux: runs.hex: 2 bytes wrapped round: file addresses 20010h-20011h landed at 00010h-00011h\n"
              "romux: runs.hex: 1 byte wrapped round: file address 21000h landed at 01000h\n");
    std::string many = IntelLine(0, "0002", 4), told;
    for (unsigned i = 0; i < 10; ++i) {
        many += IntelLine(static_cast<uint16_t>(i * 0x100), "EE");
        if (i < 8)
            told += "romux: many.hex: 1 byte wrapped round: file address 2" + testkit::HexByte(i) + "00h landed at 0" +
                    testkit::HexByte(i) + "00h\n";
    }
    Image("many.hex", many + intelEnd);
    EXPECT_EQ(Run({"many.hex", "-h"}).err, told + "romux: many.hex: and 2 more bytes wrapped round, in 2 more places\n");
}

// Images linked at the bases of 6502, 68HC11 and 68000 ROMs go to EPROM
// address 0, or to the offset, with -z, whatever their record type.
TEST_F(PlacementE2e, ZeroBasePutsTheLowestAddressAtTheOffset)
{
    const std::string data = "0123456789ABCDEF";
    const std::string bytes = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
    struct Case {
        const char* name;
        const char* type;
        uint32_t base;
    };
    const Case cases[] = {
        {"a.hex", "-h", 0x8000},   {"b.hex", "-h", 0xE000},   {"c.hex", "-h", 0xFC0000},
        {"a.s19", "-s", 0x8000},   {"b.s19", "-s", 0xE000},   {"a.s28", "-s", 0xFC0000},
        {"b.s28", "-s", 0xE000},   {"a.s37", "-s", 0xFC0000}, {"b.s37", "-s", 0x8000},
        // An odd base: one board takes it as it is, a pair down to even.
        {"d.hex", "-h", 0x8001},   {"c.s28", "-s", 0xFC0001},
    };
    UsePair();
    for (const Case& c : cases) {
        const std::string name = c.name;
        const char kind = name.back();
        Image(name, kind == 'x' ? IntelAt(c.base, data) : SAt(kind == '9' ? '1' : kind == '8' ? '2' : '3', c.base, data));
        for (const char* offset : {"", "4000"}) {
            const std::size_t at = *offset ? 0x4000 : 0;
            std::vector<std::string> arguments{name, c.type, "-z"};
            if (*offset) arguments.insert(arguments.begin() + 1, offset);
            RunResult r = Run(arguments);
            EXPECT_EQ(r.status, 0) << name << " " << offset << r.out;
            EXPECT_EQ(r.err, "") << name;
            EXPECT_EQ(At(board, at, 8), bytes) << name << " " << offset;

            // From an odd base the first byte goes to the odd board, and the
            // even board's bytes begin one cell later.
            const std::size_t odd = c.base % 2;
            arguments.push_back("-p");
            r = Run(arguments);
            EXPECT_EQ(r.status, 0) << name << " -p " << offset << r.out;
            EXPECT_EQ(At(odd ? board2 : board, at, 4), "\x01\x45\x89\xCD") << name << " -p " << offset;
            EXPECT_EQ(At(odd ? board : board2, at + odd, 4), "\x23\x67\xAB\xEF") << name << " -p " << offset;
        }
    }
}

// A pipe gives its bytes once: -z reads it whole before the first byte goes.
TEST_F(PlacementE2e, ZeroBaseReadsAStreamWhole)
{
    const std::string fifo = dir + "/fw.hex";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        const std::string records = IntelLine(0xE002, "A3A4") + IntelAt(0xE000, "A1A2");
        const bool written = fd >= 0 && write(fd, records.data(), records.size()) == static_cast<ssize_t>(records.size());
        _exit(written ? 0 : 1);
    }
    RunResult r = Run({"fw.hex", "-h", "-z", "-v"});
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(At(board, 0, 4), "\xA1\xA2\xA3\xA4");
}

TEST_F(PlacementE2e, OffsetsInTheToolchainsNotations)
{
    Image("rom.bin", "\x11\x22");
    for (const char* offset : {"0x100", "100h", "$100", "0X100", "00100"}) {
        std::remove(board.c_str());
        RunResult r = Run({"rom.bin", offset});
        EXPECT_EQ(r.status, 0) << offset;
        EXPECT_EQ(r.err, "") << offset;
        EXPECT_EQ(At(board, 0x100, 2), "\x11\x22") << offset;
    }
    RunResult r = Run({"rom.bin", "0x18000"});  // the notation goes before the five-digit cut
    EXPECT_EQ(At(board, 0x18000, 2), "\x11\x22");

    const std::string before = ReadFile(board);
    for (const char* offset : {"b.bin", "zz", "1.", "0x", "$"}) {
        r = Run({"rom.bin", offset, "-v"});
        EXPECT_EQ(r.status, 1) << offset;
        EXPECT_EQ(r.out, "") << offset;
        EXPECT_EQ(r.err, std::string("romux: offset '") + offset + "' is not a hexadecimal number\n");
        EXPECT_TRUE(ReadFile(board) == before) << "the board was touched for " << offset;
    }
}

// Offsets as meant: leading zeros are no digits of the five; more digits,
// a second offset and a negative number are refused in one line before the
// board is touched; a dash and one digit stays the port option it is.
TEST_F(PlacementE2e, OffsetsAsMeant)
{
    Image("rom.bin", "\x11\x22");
    const struct {
        std::vector<std::string> arguments;
        int32_t at;       // where the bytes land; -1: refused
        std::string err;
    } cases[] = {
        {{"000100"}, 0x100, ""},
        {{"00000001FFF0"}, 0x1FFF0, ""},
        {{"0x000100"}, 0x100, ""},
        {{"123456"}, -1, "romux: offset '123456' has more than 5 hex digits (at most FFFFF)\n"},
        {{"0x100000"}, -1, "romux: offset '0x100000' has more than 5 hex digits (at most FFFFF)\n"},
        {{"100", "200"}, -1, "romux: offset '200' after offset '100': a load takes one offset\n"},
        {{"100", "-v", "100"}, -1, "romux: offset '100' after offset '100': a load takes one offset\n"},
        {{"-100"}, -1, "romux: offset '-100' is negative; an offset is a hexadecimal number 0 to FFFFF\n"},
        {{"-0x10"}, -1, "romux: offset '-0x10' is negative; an offset is a hexadecimal number 0 to FFFFF\n"},
        {{"-8000"}, -1, "romux: offset '-8000' is negative; an offset is a hexadecimal number 0 to FFFFF\n"},
        {{"-1", "10"}, 0x10, ""},
        {{"-1x", "20"}, 0x20, ""},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& a : c.arguments) label += " " + a;
        SCOPED_TRACE(label);
        testkit::WriteFile(board, std::string(0x40000, '\xFF'));
        std::vector<std::string> arguments{"rom.bin"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.err, c.err);
        if (c.at < 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "") << "refused before the banner";
            EXPECT_EQ(ReadFile(board), std::string(0x40000, '\xFF')) << "the board was touched";
        } else {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(At(board, static_cast<size_t>(c.at), 2), "\x11\x22");
        }
    }
}

TEST_F(PlacementE2e, MistakesAreSaidOnStandardErrorAndStandardOutputStaysAsItWas)
{
    Image("rom.bin", sixBytes);
    const std::string plain = Run({"rom.bin"}).out;
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"rom.bin", "--verify"}, "romux: --verify is not an option (ignored; romux --help lists them)\n"},
        {{"rom.bin", "-x"}, "romux: -x is not an option (ignored; romux --help lists them)\n"},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain) << c.arguments[1];
        EXPECT_EQ(r.err, c.err);
    }

    RunResult r = Run({"-v", "rom.bin"});
    EXPECT_NE(r.err.find("romux: -v is not a file: the image file comes first"), std::string::npos) << r.err;
    Image("empty.bin", "");
    // No byte is no image on the board: the load failed.
    r = Run({"empty.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "romux: empty.bin: the file gave no bytes; nothing was written\n");
}

// Without a type option a file that reads wholly as a format loads as that
// format, as its option would load it, and says so; -b writes its text.
TEST_F(PlacementE2e, AFileOfRecordsLoadsAsItsFormatUnlessMinusB)
{
    const struct {
        const char* name;
        std::string text;
        const char* option;
        const char* format;
        std::size_t at;  // where its two bytes land
    } cases[] = {
        {"fw.hex", IntelAt(0x100, "0102"), "-h", "Intel hex", 0x100},
        {"fw.s19", SAt('1', 0x100, "0102"), "-s", "S-records", 0x100},
        {"fw.s28", SAt('2', 0x10100, "0102"), "-s", "S-records", 0x10100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image(c.name, c.text);
        std::remove(board.c_str());
        const RunResult typed = Run({c.name, c.option});
        const std::string typedBoard = Board();
        std::remove(board.c_str());
        const RunResult found = Run({c.name});
        EXPECT_EQ(found.status, 0);
        EXPECT_EQ(found.err, std::string("romux: ") + c.name + ": loaded as " + c.format +
                                 "; -b loads its text as bytes\n");
        EXPECT_EQ(found.out, typed.out);
        EXPECT_EQ(testkit::WithoutTag(Board()), testkit::WithoutTag(typedBoard));
        EXPECT_EQ(At(board, c.at, 2), "\x01\x02");

        std::remove(board.c_str());
        const RunResult raw = Run({c.name, "-b"});
        EXPECT_EQ(raw.status, 0);
        EXPECT_EQ(raw.err, std::string("romux: ") + c.name + ": the file reads as " + c.format + "; load it with " +
                               c.option + "\n");
        EXPECT_EQ(At(board, 0, c.text.size()), c.text);
    }
}

// A Makefile that sends standard output away still learns why.
TEST_F(PlacementE2e, EveryFailedLoadNamesItsFileAndReasonOnStandardError)
{
    Image("bad.hex", IntelLine(0, "0102") + ":0200000001020A\r\n" + intelEnd);
    Image("rom.bin", sixBytes);
    Image("clash.hex", IntelLine(0x8000, "AA") + IntelLine(0x8000, "BB") + intelEnd);
    const struct {
        std::vector<std::string> arguments;
        std::string variable;
        std::string err;
    } cases[] = {
        {{"nothere.bin"}, "", "romux: nothere.bin: File Not Found\n"},
        {{"bad.hex", "-h"}, "", "romux: bad.hex: checksum error in line 2\n"},
        {{"rom.bin", "-v"}, "ROMUX_LPT1=sim:" + dir + "/stuck.ram,data=D0:1",
         "romux: rom.bin: verify difference at 00001h: wrote 22h, read 23h (D0 read as 1)\n"},
        {{"rom.bin", "-2"}, "", "romux: rom.bin: printer port LPT2 not installed\n"},
        // -z moves the bytes, not the file's addresses that name them.
        {{"clash.hex", "100", "-h", "-z"}, "",
         "romux: clash.hex: address conflict: 08000h (line 2, BBh) lands on 00100h, which line 1 gave AAh\n"},
    };
    for (const auto& c : cases) {
        if (!c.variable.empty()) SetVariable(c.variable);
        RunResult r = Run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments[0];
        EXPECT_EQ(r.err, c.err) << c.arguments[0];
        SetVariable("ROMUX_LPT1=sim:" + board);
    }
    // A pair load says the same of its file, and the hint of a hex file
    // loaded as binary.
    SetVariable("ROMUX_LPT2=sim:" + dir + "/odd.ram");
    EXPECT_EQ(Run({"nothere.bin", "-p"}).err, "romux: nothere.bin: File Not Found\n");
    EXPECT_EQ(Run({"bad.hex", "-h", "-p"}).err, "romux: bad.hex: checksum error in line 2\n");
    RunResult r = Run({"bad.hex", "-p"});
    EXPECT_EQ(r.err, "romux: bad.hex: the file reads as Intel hex; load it with -h\n") << r.out;
}

}  // namespace
