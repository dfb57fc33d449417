// SPDX-License-Identifier: GPL-2.0-or-later
// ELF images as the cross toolchains link them (m68k big-endian, AVR and
// ARM little-endian, the host's ELF64), loaded with -f by the real romux
// binary into simulated boards and compared byte for byte with the same
// file turned into a binary image by the toolchain's objcopy and loaded
// where it belongs; where it lands and what is told on standard error as
// for the S-records of the same file (-z, the wrap, above 1FFFFh, an address
// conflict); then the m68k file damaged in its header, its program header
// table and a segment, each refused with the board untouched. A test whose
// toolchain is not installed is skipped with the package it needs.
#include "board_tag.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testkit::FileBytes;
using testkit::FileText;
using Bytes = std::vector<uint8_t>;

constexpr std::size_t BoardBytes = 0x40000;
constexpr uint8_t Erased = 0xFF;
const std::string Complete = " Loading...  complete       \n\a\n";
const std::string Refused = " Loading...Invalid file type\a\n\a\n";
const std::string PairComplete = "\n LPT1 even: Loading...  Complete\n LPT2 odd:  Loading...  Complete\a\n\n";

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 68000 ROM linked at 1000h: vectors, code and constants, then .data
// stored after them in ROM (its run address is in RAM at 18000h, inside
// the board's range, where nothing may be written) and .bss in RAM. The
// linker puts the file's own headers into the first segment, below 1000h.
const char* const M68kSource = R"(
    .section .vectors,"ax"
    .long 0x00020000, start
    .text
start:
    move.l #0x12345678,%d0
    lea message,%a0
    move.l counter,%d1
    bra start
    .section .rodata
message: .asciz "a ROM for the 68000"
    .balign 2
    .fill 300, 2, 0xA55A
    .data
counter: .long 0xCAFEBABE, 0x01020304
    .bss
buffer: .space 256
)";

const char* const M68kScript = R"(
MEMORY { ROM (rx) : ORIGIN = 0x1000, LENGTH = 0x8000
         RAM (rw) : ORIGIN = 0x18000, LENGTH = 0x4000 }
SECTIONS {
  .text : { *(.vectors) *(.text) *(.rodata) } > ROM
  .data : { *(.data) } > RAM AT> ROM
  .bss : { *(.bss) } > RAM
}
)";

// Two tables 256 KB apart, which the board's 18 address lines bring onto
// the same cells: the first 16 bytes agree, the next do not.
const char* const M68kConflictSource = R"(
    .section .low,"a"
    .fill 64, 1, 0x11
    .section .high,"a"
    .fill 16, 1, 0x11
    .fill 48, 1, 0x22
)";

const char* const M68kConflictScript = R"(
SECTIONS { .low 0x1000 : { *(.low) } .high 0x41000 : { *(.high) } }
)";

// The same program as a 68000 system ROM at FC0000h, its RAM at 0.
const char* const M68kHighScript = R"(
MEMORY { ROM (rx) : ORIGIN = 0xFC0000, LENGTH = 0x8000
         RAM (rw) : ORIGIN = 0x1000, LENGTH = 0x4000 }
SECTIONS {
  .text : { *(.vectors) *(.text) *(.rodata) } > ROM
  .data : { *(.data) } > RAM AT> ROM
  .bss : { *(.bss) } > RAM
}
)";

// An ATmega328P program as avr-ld's own script lays it out: .text at 0,
// .data stored after it (run address 800100h), .bss.
const char* const AvrSource = R"(
    .section .vectors,"ax",@progbits
    rjmp main
    .text
main:
    ldi r16, 0x42
    out 0x05, r16
    rjmp main
    .section .progmem.data,"a",@progbits
    .fill 700, 1, 0x3C
    .data
value: .byte 0x5A, 0xA5, 0x00, 0x7E
    .section .bss
scratch: .space 16
)";

// The same with EEPROM contents (linked at 810000h) and fuse bytes (at
// 820000h) in loaded segments of their own, as avr-gcc leaves them.
const char* const AvrFusesSource = R"(
    .section .vectors,"ax",@progbits
    rjmp main
    .text
main:
    rjmp main
    .section .eeprom,"aw",@progbits
    .byte 1, 2, 3, 4, 5, 6, 7, 8
    .section .fuse,"aw",@progbits
    .byte 0xE2, 0xD9, 0xFF
)";

// A Cortex-M image at 0 (vectors, code) and its .data stored after it.
const char* const ArmSource = R"(
    .syntax unified
    .thumb
    .section .vectors,"a"
    .word 0x20001000, reset + 1
    .text
reset:
    ldr r0, =0x12345678
    b reset
    .ltorg
    .data
value: .word 0xDEADBEEF
    .fill 40, 4, 0x11223344
    .bss
zeros: .space 64
)";

const char* const ArmScript = R"(
MEMORY { FLASH (rx) : ORIGIN = 0x0, LENGTH = 0x10000
         RAM (rw) : ORIGIN = 0x20000000, LENGTH = 0x1000 }
SECTIONS {
  .text : { *(.vectors) *(.text*) } > FLASH
  .data : { *(.data) } > RAM AT> FLASH
  .bss : { *(.bss) } > RAM
}
)";

// The host's own ELF64: code at 2000h and data stored after it.
const char* const HostSource = R"(
    .text
    .fill 600, 1, 0x90
    .data
    .quad 0x1122334455667788
    .fill 100, 1, 0x77
    .bss
    .space 32
)";

const char* const HostScript = R"(
SECTIONS {
  . = 0x2000;
  .text : { *(.text) }
  .data 0x700000 : AT(ADDR(.text) + SIZEOF(.text)) { *(.data) }
  .bss : { *(.bss) }
}
)";

struct Toolchain {
    const char* name;
    const char* package;  // the Debian package of its binutils
    const char* prefix;   // of as, ld and objcopy
    const char* asFlags;
    const char* ldFlags;  // the script, when not the linker's own
    const char* source;
    const char* script;   // nullptr: the linker's own
    uint32_t base;        // lowest load address: where objcopy's binary begins
};

const Toolchain m68k{"m68k", "binutils-m68k-linux-gnu", "m68k-linux-gnu-", "-m68000", "", M68kSource, M68kScript,
                     0x1000};
const Toolchain m68kHigh{"m68k_high", "binutils-m68k-linux-gnu", "m68k-linux-gnu-", "-m68000", "", M68kSource,
                         M68kHighScript, 0xFC0000};
const Toolchain m68kConflict{"m68k_conflict", "binutils-m68k-linux-gnu", "m68k-linux-gnu-", "-m68000", "",
                             M68kConflictSource, M68kConflictScript, 0x1000};
const Toolchain avr{"avr", "binutils-avr", "avr-", "-mmcu=atmega328p", "-m avr5", AvrSource, nullptr, 0};
const Toolchain avrFuses{"avr_fuses", "binutils-avr", "avr-", "-mmcu=atmega328p", "-m avr5", AvrFusesSource,
                         nullptr, 0};
const Toolchain arm{"arm", "binutils-arm-none-eabi", "arm-none-eabi-", "-mcpu=cortex-m3", "", ArmSource, ArmScript, 0};
const Toolchain host{"host64", "binutils", "", "", "", HostSource, HostScript, 0x2000};

// Why the toolchain cannot be used here, or "" when its tools are installed.
std::string Missing(const Toolchain& tools)
{
    for (const char* tool : {"as", "ld", "objcopy"}) {
        const std::string name = std::string(tools.prefix) + tool;
        if (Shell("command -v '" + name + "' >/dev/null 2>&1") != 0)
            return name + " is not installed (Debian package " + tools.package + ")";
    }
    return "";
}

struct Bench {
    testkit::ScratchDir scratch{"romux-elf"};
    std::string dir = scratch.path;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string BoardPath(int lpt) const { return Path("board" + std::to_string(lpt) + ".ram"); }

    // Assembles and links the toolchain's program into name.elf and makes
    // name.bin and name.s37 of it with objcopy; false when a tool failed.
    bool Build(const Toolchain& tools, const std::string& name)
    {
        testkit::WriteFile(Path(name + ".s"), tools.source);
        std::string script;
        if (tools.script) {
            testkit::WriteFile(Path(name + ".ld"), tools.script);
            script = " -T '" + Path(name + ".ld") + "'";
        }
        const std::string p = tools.prefix;
        const std::string elf = Path(name + ".elf");
        const std::string link = p + "as " + tools.asFlags + " -o '" + Path(name + ".o") + "' '" + Path(name + ".s") +
                                 "' && " + p + "ld " + tools.ldFlags + script + " -o '" + elf + "' '" + Path(name + ".o") +
                                 "'";
        return Shell(link + " && " + p + "objcopy -O binary '" + elf + "' '" + Path(name + ".bin") + "' && " + p +
                     "objcopy -O srec --srec-forceS3 '" + elf + "' '" + Path(name + ".s37") + "'") == 0;
    }

    // romux in the scratch folder on two fresh board files, its standard
    // input from the pipe of feed when given; gives its exit status and
    // leaves its output in out.txt and err.txt.
    int Run(const std::string& arguments, const std::string& feed = "")
    {
        std::remove(BoardPath(1).c_str());
        std::remove(BoardPath(2).c_str());
        const std::string input = feed.empty() ? "</dev/null" : "";
        return Shell("cd '" + dir + "' && " + (feed.empty() ? "" : feed + " | ") + "env -u ROMUX_TRACE ROMUX_LPT3=none ROMUX_LPT1='sim:" + BoardPath(1) +
                     "' ROMUX_LPT2='sim:" + BoardPath(2) + "' XDG_STATE_HOME='" + dir + "' ROMUX_DELAY_NS=0 '" ROMUX_BIN
                     "' " + arguments + " >out.txt 2>err.txt " + input);
    }

    std::string Output() const { return FileText(Path("out.txt")); }
    std::string Errors() const { return FileText(Path("err.txt")); }

    // Both boards as they are now (erased when the load left no file).
    std::vector<Bytes> Boards() const
    {
        std::vector<Bytes> boards;
        for (int lpt : {1, 2}) {
            Bytes board = FileBytes(BoardPath(lpt));
            boards.push_back(board.empty() ? Bytes(BoardBytes, Erased) : testkit::WithoutTag(board));
        }
        return boards;
    }
};

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The first board address where two boards differ, for a short message.
std::string FirstDifference(const Bytes& got, const Bytes& expected)
{
    if (got.size() != expected.size()) return "sizes " + std::to_string(got.size());
    for (std::size_t a = 0; a < got.size(); ++a)
        if (got[a] != expected[a])
            return "at " + Hex(static_cast<uint32_t>(a)) + ": " + Hex(got[a]) + ", expected " + Hex(expected[a]);
    return "";
}

// How the ELF is loaded, and how its objcopy binary is loaded to match.
struct LoadCase {
    const char* name;
    const Toolchain* tools;
    const char* elfArguments;  // after "FILE.elf -f"
    bool pair;
    uint32_t offset;           // romux offset of the ELF load
    bool zeroed = false;       // -z among the arguments: the base is taken off
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class ElfLoadE2E : public testing::TestWithParam<LoadCase> {};

TEST_P(ElfLoadE2E, BoardsHoldWhatObjcopysBinaryPutsThere)
{
    const LoadCase& c = GetParam();
    if (const std::string why = Missing(*c.tools); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(*c.tools, "fw")) << "the " << c.tools->name << " toolchain failed";
    const std::string offset = c.offset ? " " + Hex(c.offset) : "";

    ASSERT_EQ(bench.Run("fw.elf -f " + std::string(c.elfArguments) + offset), 0) << bench.Output() << bench.Errors();
    EXPECT_NE(bench.Output().find(c.pair ? PairComplete : Complete), std::string::npos) << bench.Output();
    const std::vector<Bytes> fromElf = bench.Boards();

    // A pair's halves begin at half the image's place in its address space.
    const uint32_t base = c.zeroed ? 0 : c.tools->base;
    const uint32_t binaryStart = c.pair ? c.offset + base / 2 : c.offset + base;
    ASSERT_EQ(bench.Run("fw.bin " + std::string(c.pair ? "-p " : "") + Hex(binaryStart)), 0) << bench.Output();
    const std::vector<Bytes> fromBinary = bench.Boards();
    EXPECT_EQ(FirstDifference(fromElf[0], fromBinary[0]), "");
    EXPECT_EQ(FirstDifference(fromElf[1], fromBinary[1]), "");
    // The image is there at all: objcopy's binary is not empty.
    EXPECT_NE(fromElf[0], Bytes(BoardBytes, Erased));
}

const LoadCase loadCases[] = {
    {"m68k_verified", &m68k, "-v", false, 0},
    {"m68k_at_offset", &m68k, "", false, 0x4000},
    {"m68k_pair", &m68k, "-p -v", true, 0},
    {"m68k_pair_at_offset", &m68k, "-p", true, 0x100},
    {"avr", &avr, "-v", false, 0},
    {"avr_pair", &avr, "-p", true, 0},
    {"arm", &arm, "", false, 0x1000},
    {"arm_pair", &arm, "-p -v", true, 0},
    {"host_elf64", &host, "-v", false, 0},
    {"host_elf64_pair", &host, "-p", true, 0},
    {"m68k_zeroed_at_offset", &m68k, "-z -v", false, 0x4000, true},
    {"m68k_high_zeroed", &m68kHigh, "-z -v", false, 0, true},
    {"m68k_high_pair_zeroed", &m68kHigh, "-p -z -v", true, 0, true},
    {"m68k_high_pair_zeroed_at_offset", &m68kHigh, "-z -p", true, 0x8000, true},
};

INSTANTIATE_TEST_SUITE_P(Toolchains, ElfLoadE2E, testing::ValuesIn(loadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(ElfFilesE2E, StreamLoadsAsTheFileDoes)
{
    if (const std::string why = Missing(m68k); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68k, "fw"));
    ASSERT_EQ(bench.Run("fw.elf -f"), 0);
    const std::vector<Bytes> fromFile = bench.Boards();
    ASSERT_EQ(bench.Run("/dev/stdin -f", "cat fw.elf"), 0) << bench.Output() << bench.Errors();
    EXPECT_EQ(bench.Boards(), fromFile);
}

// The fields of the ELF32 big-endian header and program header that the
// tests below touch.
constexpr std::size_t PhoffAt = 28;
constexpr std::size_t ShoffAt = 32;
constexpr std::size_t ShnumAt = 48;
constexpr std::size_t PhentsizeAt = 42;
constexpr std::size_t PhnumAt = 44;
constexpr std::size_t EntryBytes = 32;
constexpr std::size_t POffsetAt = 4, PPaddrAt = 12, PFileszAt = 16, PMemszAt = 20;

// Without a type option an ELF file loads as -f loads it, and says so.
TEST(ElfFilesE2E, WithoutATypeOptionItLoadsAsELFAndSaysSo)
{
    if (const std::string why = Missing(m68k); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68k, "fw"));
    EXPECT_EQ(bench.Run("fw.elf -f -v"), 0);
    const std::string typed = bench.Output();
    const std::vector<Bytes> typedBoards = bench.Boards();
    EXPECT_EQ(bench.Run("fw.elf -v"), 0);
    EXPECT_EQ(bench.Errors(), "romux: fw.elf: loaded as ELF; -b loads the file as it is\n");
    EXPECT_EQ(bench.Output(), typed);
    EXPECT_EQ(bench.Boards(), typedBoards);
}

TEST(ElfFilesE2E, LoadedAsBinaryItLoadsWithAHintNamingF)
{
    if (const std::string why = Missing(m68k); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68k, "fw"));
    EXPECT_EQ(bench.Run("fw.elf -b"), 0);
    EXPECT_EQ(bench.Errors(), "romux: fw.elf: the file reads as ELF; load it with -f\n");
    // The board holds the file itself, from 0.
    const Bytes file = FileBytes(bench.Path("fw.elf"));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), bench.Boards()[0].begin()));
    // Not for the ELF loaded as one, even when its headers are image (a
    // file without section headers gives its segments whole, and the first
    // one begins at the file's start), nor for another binary.
    EXPECT_EQ(bench.Run("fw.elf -f"), 0);
    EXPECT_EQ(bench.Errors(), "");
    Bytes bare = file;
    std::fill(bare.begin() + ShoffAt, bare.begin() + ShoffAt + 4, 0);
    std::fill(bare.begin() + ShnumAt, bare.begin() + ShnumAt + 4, 0);  // and e_shstrndx
    testkit::WriteFile(bench.Path("bare.elf"), bare);
    EXPECT_EQ(bench.Run("bare.elf -f 800"), 0);
    EXPECT_EQ(bench.Errors(), "");
    EXPECT_TRUE(std::equal(bare.begin(), bare.begin() + 16, bench.Boards()[0].begin() + 0x800));
    EXPECT_EQ(bench.Run("fw.bin"), 0);
    EXPECT_EQ(bench.Errors(), "");
}

// Where the bytes land and what standard error says of it: as for the S3
// records objcopy makes of the same file, whose addresses are not wrapped
// at 128 KB either.
struct PlacementCase {
    const char* name;
    const Toolchain* tools;
    const char* arguments;  // after "FILE -f" or "FILE -s"
    const char* told;       // a part of what standard error says
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ElfPlacementE2E : public testing::TestWithParam<PlacementCase> {};

TEST_P(ElfPlacementE2E, LandsAndIsToldAsTheS3RecordsOfTheSameFile)
{
    const PlacementCase& c = GetParam();
    if (const std::string why = Missing(*c.tools); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(*c.tools, "fw"));
    const int elfStatus = bench.Run("fw.elf -f " + std::string(c.arguments));
    const std::string elfOutput = bench.Output(), elfErrors = bench.Errors();
    const std::vector<Bytes> fromElf = bench.Boards();
    EXPECT_NE(elfErrors.find(c.told), std::string::npos) << elfErrors;

    EXPECT_EQ(bench.Run("fw.s37 -s " + std::string(c.arguments)), elfStatus);
    EXPECT_EQ(elfOutput, bench.Output());
    std::string s37Errors = bench.Errors();
    for (std::size_t at; (at = s37Errors.find("fw.s37")) != std::string::npos;) s37Errors.replace(at, 6, "fw.elf");
    EXPECT_EQ(elfErrors, s37Errors);
    EXPECT_EQ(FirstDifference(fromElf[0], bench.Boards()[0]), "");
    EXPECT_EQ(FirstDifference(fromElf[1], bench.Boards()[1]), "");
}

const PlacementCase placementCases[] = {
    {"wrapped", &m68kHigh, "-v", "bytes wrapped round: file addresses FC0000h-"},
    {"pair_wrapped", &m68kHigh, "-p", "LPT1 even: 329 bytes wrapped round: half addresses 7E0000h-"},
    {"above_1ffffh", &m68k, "1F800", "landed at 20800h-"},
    {"zeroed_above_1ffffh", &m68kHigh, "-z 1FF00", ", above 1FFFFh where no EPROM reads"},
    // The EEPROM's and the fuses' bytes, 64 KB apart, each on a line of its own.
    {"avr_eeprom_and_fuses", &avrFuses, "",
     "romux: fw.elf: 8 bytes wrapped round: file addresses 810000h-810007h landed at 10000h-10007h\n"
     "romux: fw.elf: 3 bytes wrapped round: file addresses 820000h-820002h landed at 20000h-20002h\n"
     "romux: fw.elf: 3 bytes landed at 20000h-20002h, above 1FFFFh where no EPROM reads\n"},
};

INSTANTIATE_TEST_SUITE_P(Placement, ElfPlacementE2E, testing::ValuesIn(placementCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// Where the first of count bytes of value is in the file.
std::size_t PositionOfRun(const Bytes& file, uint8_t value, std::size_t count)
{
    const Bytes run(count, value);
    return static_cast<std::size_t>(std::search(file.begin(), file.end(), run.begin(), run.end()) - file.begin());
}

TEST(ElfFilesE2E, AByteOnAnotherEndsTheLoadNamingBothFilePositions)
{
    if (const std::string why = Missing(m68kConflict); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68kConflict, "fw"));
    EXPECT_EQ(bench.Run("fw.elf -f"), 1);
    EXPECT_NE(bench.Output().find(" Loading...Address conflict\a"), std::string::npos) << bench.Output();
    const Bytes file = FileBytes(bench.Path("fw.elf"));
    EXPECT_EQ(bench.Errors(), "romux: fw.elf: address conflict: 41010h (file position " +
                                  Hex(static_cast<uint32_t>(PositionOfRun(file, 0x22, 48))) +
                                  "h, 22h) lands on 01010h, which file position " +
                                  Hex(static_cast<uint32_t>(PositionOfRun(file, 0x11, 64) + 0x10)) +
                                  "h gave 11h\n"
                                  "romux: fw.elf: 16 bytes wrapped round: file addresses 41000h-4100Fh landed at "
                                  "01000h-0100Fh\n");
    // The bytes before it are on the board.
    const Bytes board = bench.Boards()[0];
    EXPECT_EQ(Bytes(board.begin() + 0x1000, board.begin() + 0x1040), Bytes(64, 0x11));
}

// ----------------------------------------------------------- damaged files


uint32_t Get32(const Bytes& file, std::size_t at)
{
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
}

void Put32(Bytes& file, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void Put16(Bytes& file, std::size_t at, uint16_t value)
{
    file[at] = static_cast<uint8_t>(value >> 8);
    file[at + 1] = static_cast<uint8_t>(value);
}

// The program header of the first segment with bytes in the file.
std::size_t FirstLoaded(const Bytes& file)
{
    const std::size_t table = Get32(file, PhoffAt);
    for (std::size_t entry = table;; entry += EntryBytes)
        if (Get32(file, entry) == 1 && Get32(file, entry + PFileszAt) != 0) return entry;
}

struct Damage {
    const char* name;
    void (*apply)(Bytes& file);
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

const Damage damages[] = {
    {"cut_in_identification", [](Bytes& f) { f.resize(10); }},
    {"cut_in_header", [](Bytes& f) { f.resize(40); }},
    {"empty", [](Bytes& f) { f.clear(); }},
    {"magic", [](Bytes& f) { f[1] = 'e'; }},
    {"class_absurd", [](Bytes& f) { f[4] = 3; }},
    {"data_order_absurd", [](Bytes& f) { f[5] = 0; }},
    {"identification_version", [](Bytes& f) { f[6] = 2; }},
    {"header_version", [](Bytes& f) { Put32(f, 20, 0); }},
    {"table_past_the_end", [](Bytes& f) { Put32(f, PhoffAt, static_cast<uint32_t>(f.size()) - 8); }},
    {"table_at_4gb", [](Bytes& f) { Put32(f, PhoffAt, 0xFFFFFFF0); }},
    {"table_cut", [](Bytes& f) { f.resize(Get32(f, PhoffAt) + EntryBytes + 5); }},
    {"entry_size_absurd", [](Bytes& f) { Put16(f, PhentsizeAt, 33); }},
    {"no_table", [](Bytes& f) { Put16(f, PhnumAt, 0); }},
    {"count_absurd", [](Bytes& f) { Put16(f, PhnumAt, 0xFFFF); }},
    {"count_past_the_end", [](Bytes& f) { Put16(f, PhnumAt, 0x7FFF); }},
    {"segment_past_the_end", [](Bytes& f) { Put32(f, FirstLoaded(f) + POffsetAt, static_cast<uint32_t>(f.size()) - 2); }},
    {"segment_size_absurd",
     [](Bytes& f) {
         const std::size_t entry = FirstLoaded(f);
         Put32(f, entry + PFileszAt, 0xFFFFFFF0);
         Put32(f, entry + PMemszAt, 0xFFFFFFF0);
     }},
    {"segment_above_4gb", [](Bytes& f) { Put32(f, FirstLoaded(f) + PPaddrAt, 0xFFFFFF00); }},
    {"segment_larger_in_file_than_memory", [](Bytes& f) { Put32(f, FirstLoaded(f) + PMemszAt, 1); }},
    {"segment_cut", [](Bytes& f) { f.resize(Get32(f, FirstLoaded(f) + POffsetAt) + 0x1010); }},
    {"section_table_past_the_end", [](Bytes& f) { Put32(f, ShoffAt, static_cast<uint32_t>(f.size()) - 4); }},
};

class DamagedElfE2E : public testing::TestWithParam<Damage> {};

TEST_P(DamagedElfE2E, RefusedBeforeAByteIsWritten)
{
    if (const std::string why = Missing(m68k); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68k, "fw"));
    Bytes file = FileBytes(bench.Path("fw.elf"));
    GetParam().apply(file);
    testkit::WriteFile(bench.Path("bad.elf"), file);
    const std::vector<Bytes> erased(2, Bytes(BoardBytes, Erased));

    EXPECT_EQ(bench.Run("bad.elf -f -v"), 1);
    EXPECT_NE(bench.Output().find(Refused), std::string::npos) << bench.Output();
    EXPECT_EQ(bench.Boards(), erased);

    EXPECT_EQ(bench.Run("bad.elf -f -p"), 1);
    const std::string out = bench.Output();
    EXPECT_NE(out.find("LPT1 even: Loading...Invalid file type"), std::string::npos) << out;
    EXPECT_NE(out.find("LPT2 odd:  Loading...Invalid file type"), std::string::npos) << out;
    EXPECT_EQ(bench.Boards(), erased);
}

// An object not yet linked, or a file whose segments are none to load,
// is an ELF file with no image: the line says what it lacks.
TEST(ElfFilesE2E, AFileWithNoLoadableSegmentIsToldSo)
{
    if (const std::string why = Missing(m68k); !why.empty()) GTEST_SKIP() << why;
    Bench bench;
    ASSERT_TRUE(bench.Build(m68k, "fw"));
    Bytes noLoad = FileBytes(bench.Path("fw.elf"));
    const std::size_t table = Get32(noLoad, PhoffAt);
    for (std::size_t i = 0; i < (std::size_t{noLoad[PhnumAt]} << 8 | noLoad[PhnumAt + 1]); ++i)
        if (Get32(noLoad, table + i * EntryBytes) == 1) Put32(noLoad, table + i * EntryBytes, 4);  // PT_NOTE
    testkit::WriteFile(bench.Path("noload.elf"), noLoad);
    const std::string told = ": an ELF file with no loadable segment (an object file? link it first)\n";
    for (const char* name : {"fw.o", "noload.elf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bench.Run(std::string(name) + " -f"), 1);
        EXPECT_NE(bench.Output().find(Refused), std::string::npos) << bench.Output();
        EXPECT_EQ(bench.Errors(), "romux: " + std::string(name) + told);
        EXPECT_EQ(bench.Boards(), std::vector<Bytes>(2, Bytes(BoardBytes, Erased)));
    }
    // Without -f, as the file is ELF.
    EXPECT_EQ(bench.Run("fw.o"), 1);
    EXPECT_EQ(bench.Errors(), "romux: fw.o: loaded as ELF; -b loads the file as it is\nromux: fw.o" + told);
}

INSTANTIATE_TEST_SUITE_P(Header, DamagedElfE2E, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

}  // namespace
