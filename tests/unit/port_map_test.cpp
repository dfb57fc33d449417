// SPDX-License-Identifier: GPL-2.0-or-later
// ROMUX_LPTn forms, their defaults and the base words the BIOS area reports.
#include "platform/ports/port_map.h"
#include "platform/ports/direct_io.h"
#include "platform/ports/ppdev.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace testkit;

// Follows a port's text from parsing to use: ParsePortForm fills a PortForm or gives a reason, and
// the form then decides the description, the backend and the base word. The tests are tables of
// cases, each parsed into a fresh form so that nothing carries over from the one before. Devices
// and kernel files are replaced by small functions and a scratch directory, which keeps the
// defaults and base words independent of the machine's own ports.
TEST(PortMapForms, Accepted)
{
    const struct {
        const char* text;
        PortKind kind;
        std::string device;
        uint16_t ioBase;
        std::string board;
        bool stuck;
        int32_t stuckFirst, stuckLast;
        bool absent;
    } cases[] = {
        {"none", PortKind::None, "", 0, "", false, 0, 0, false},
        {"/dev/parport0", PortKind::Ppdev, "/dev/parport0", 0, "", false, 0, 0, false},
        {"/dev/lp-cable", PortKind::Ppdev, "/dev/lp-cable", 0, "", false, 0, 0, false},
        {"io:0x378", PortKind::DirectIo, "", 0x378, "", false, 0, 0, false},
        {"io:3bc", PortKind::DirectIo, "", 0x3BC, "", false, 0, 0, false},
        {"sim:/tmp/b.ram", PortKind::Sim, "", 0, "/tmp/b.ram", false, 0, 0, false},
        {"sim:rel/b.ram,stuck=1000-10FF", PortKind::Sim, "", 0, "rel/b.ram", true, 0x1000, 0x10FF, false},
        {"sim:b,absent", PortKind::Sim, "", 0, "b", false, 0, 0, true},
        {"sim:b,stuck=0-0,absent", PortKind::Sim, "", 0, "b", true, 0, 0, true},
    };
    for (const auto& c : cases) {
        PortForm spec;
        std::string error;
        ASSERT_TRUE(ParsePortForm(c.text, spec, error)) << c.text << ": " << error;
        EXPECT_EQ(spec.kind, c.kind) << c.text;
        EXPECT_EQ(spec.device, c.device) << c.text;
        EXPECT_EQ(spec.ioBase, c.ioBase) << c.text;
        EXPECT_EQ(spec.board.path, c.board) << c.text;
        EXPECT_EQ(spec.board.stuck, c.stuck) << c.text;
        if (c.stuck) {
            EXPECT_EQ(spec.board.stuckFirst, c.stuckFirst) << c.text;
            EXPECT_EQ(spec.board.stuckLast, c.stuckLast) << c.text;
        }
        EXPECT_EQ(spec.board.absent, c.absent) << c.text;
        EXPECT_FALSE(spec.defaultBoard) << c.text;
    }
}

TEST(PortMapForms, Refused)
{
    // Numbers are hexadecimal with or without 0x, so io:10000 is 0x10000 and no longer fits 16
    // bits, and stuck=10-5 runs from 16 down to 5. Form names are case-sensitive, a device needs a
    // name after /dev/, and a trailing comma counts as an option with an empty name. A stuck value
    // that is not a range, such as 1000 or -5, is reported as an unknown option.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"lpt1", "unknown port form"},
        {"/dev/", "unknown port form"},
        {"None", "unknown port form"},
        {"io:", "not a port base"},
        {"io:0", "not a port base"},
        {"io:0x378x", "not a port base"},
        {"io:10000", "not a port base"},
        {"io:-1", "not a port base"},
        {"sim:", "no board file"},
        {"sim:,absent", "no board file"},
        {"sim:b,stuck=10FF-1000", "board option \"stuck=10FF-1000\": inverted range"},
        {"sim:b,stuck=10-5", "board option \"stuck=10-5\": inverted range"},
        {"sim:b,stuck=1000", "unknown board option"},
        {"sim:b,stuck=-5", "unknown board option"},
        {"sim:b,present", "unknown board option \"present\""},
        {"sim:b,", "unknown board option \"\""},
    };
    for (const auto& c : cases) {
        PortForm spec;
        std::string error;
        EXPECT_FALSE(ParsePortForm(c.text, spec, error)) << c.text;
        // Only part of the message is compared, so its wording around the reason may change
        // without breaking the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

// reset= goes with any form, before, among or after a board's own options.
TEST(PortMapForms, ResetLineOnEveryForm)
{
    // Dn becomes the bit 1 << n, so D7 gives 0x80 and D2 gives 0x04, and the level after the colon
    // becomes holdsHigh. The letter may be lower case. A mask of 0 means the form names no reset
    // line.
    const struct {
        const char* text;
        PortKind kind;
        uint8_t mask;
        bool holdsHigh;
        bool absent;
    } cases[] = {
        {"/dev/parport0,reset=D7:1", PortKind::Ppdev, 0x80, true, false},
        {"io:0x378,reset=D2:0", PortKind::DirectIo, 0x04, false, false},
        {"sim:b,reset=D5:0", PortKind::Sim, 0x20, false, false},
        {"sim:b,absent,reset=d6:1", PortKind::Sim, 0x40, true, true},
        {"sim:b,reset=D3:1,absent", PortKind::Sim, 0x08, true, true},
        {"sim:b,absent", PortKind::Sim, 0, false, true},
    };
    for (const auto& c : cases) {
        PortForm form;
        std::string error;
        ASSERT_TRUE(ParsePortForm(c.text, form, error)) << c.text << ": " << error;
        EXPECT_EQ(form.kind, c.kind) << c.text;
        EXPECT_EQ(form.reset.mask, c.mask) << c.text;
        EXPECT_EQ(form.reset.holdsHigh, c.holdsHigh) << c.text;
        EXPECT_EQ(form.board.absent, c.absent) << c.text;
        // The options must be cut off the name: "/dev/parport0,reset=D7:1" has to leave
        // "/dev/parport0" as the device. Direct I/O has no name, so it is left out of this check.
        const std::string named = c.kind == PortKind::Ppdev ? form.device : form.board.path;
        if (c.kind != PortKind::DirectIo) {
            EXPECT_EQ(named, c.kind == PortKind::Ppdev ? "/dev/parport0" : "b");
        }
    }
}

TEST(PortMapForms, ResetLineRefused)
{
    // D0 and D1 are refused because the link uses them, which leaves D2 to D7. An empty level
    // shows up as two spaces in the message. A second reset= is an error even on another line, and
    // the message names the line already taken. Board options such as absent are unknown to a port
    // that is not a board.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"sim:b,reset=D0:1", "reset=D0:1: D0 carries the link's own bits"},
        {"/dev/parport0,reset=D1:0", "reset=D1:0: D1 carries the link's own bits"},
        {"io:0x378,reset=D8:1", "reset=D8:1: no data line D8"},
        {"sim:b,reset=D7:2", "reset=D7:2: level 2 is neither 0 nor 1"},
        {"sim:b,reset=D7:", "level  is neither 0 nor 1"},
        {"sim:b,reset=D7", "reset=D7: expected Dn:L"},
        {"sim:b,reset=A7:1", "expected Dn:L"},
        {"sim:b,reset=D7:1,reset=D6:0", "reset=D6:0: a second reset line (the port has one on D7)"},
        {"/dev/parport0,absent", "unknown port option \"absent\" (expected reset=Dn:L, type=TYPE or swap=LINE:LINE)"},
        {"io:0x378,fast,reset=D7:1", "unknown port option \"fast\""},
        {"sim:b,present", "flaky=ADDR, reset=Dn:L, type=TYPE or swap=LINE:LINE)"},
    };
    for (const auto& c : cases) {
        PortForm form;
        std::string error;
        EXPECT_FALSE(ParsePortForm(c.text, form, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

// Each form from its text to how messages name it and the backend it opens.
TEST(PortMapForms, DescribedAndOpenedByTheirBackend)
{
    ScratchDir dir;
    const std::string board = dir / "b.ram";
    // A form whose port cannot be opened still returns its backend, and the failure shows in the
    // context that stays null. Only "none" has no backend at all. The description writes the I/O
    // base in lower case with 0x, whichever way it was given.
    const struct {
        std::string text;
        std::string description;
        const PortBackend* backend;
        bool opens;
    } cases[] = {
        {"none", "none", nullptr, false},
        {"/dev/romux-no-such-port", "/dev/romux-no-such-port", &ppdevBackend, false},
        {"io:3BC", "io:0x3bc", &directIoBackend, false},
        {"sim:" + board + ",stuck=0-1,absent", "board file " + board, &simBoardBackend, true},
    };
    for (const auto& c : cases) {
        PortForm form;
        std::string error;
        ASSERT_TRUE(ParsePortForm(c.text.c_str(), form, error)) << c.text << ": " << error;
        EXPECT_EQ(DescribePortForm(form), c.description);
        // Has to start as null for each case, because the checks below take a null context to mean
        // that nothing was opened.
        void* context = nullptr;
        const PortBackend* backend = OpenPortForm(form, context, error);
        EXPECT_EQ(backend, c.backend) << c.text;
        // Only success is demanded here. A failure is not checked for the other forms, since
        // direct I/O can succeed with enough rights.
        if (c.opens) {
            EXPECT_NE(context, nullptr) << c.text << ": " << error;
        }
        // Testing the context also covers "none", where the backend is null and must not be used.
        if (context) backend->close(context);  // direct I/O may be granted to root
    }
    // Opening the board form leaves a file of the full board size, even though that form also asks
    // for stuck addresses and an absent board.
    EXPECT_EQ(FileBytes(board).size(), BoardSize);
}

// These stand in for the check whether a device file exists, so the defaults can be tested for any
// set of devices.
bool NoDevices(const char*) { return false; }
bool OnlyParport1(const char* path) { return std::string(path) == "/dev/parport1"; }

// LPTn looks for /dev/parport with the number n - 1, and each port is decided by itself. With only
// parport1 present, LPT2 gets the device while LPT1 still falls back to the default board; LPT2
// and LPT3 without a device get nothing.
TEST(PortMapDefaults, DevicesElseTheBoardOnLpt1)
{
    const struct {
        bool (*exists)(const char*);
        int lpt;
        PortKind kind;
        const char* device;
        bool defaultBoard;
    } cases[] = {
        {NoDevices, 1, PortKind::Sim, "", true},
        {NoDevices, 2, PortKind::None, "", false},
        {NoDevices, 3, PortKind::None, "", false},
        {OnlyParport1, 1, PortKind::Sim, "", true},
        {OnlyParport1, 2, PortKind::Ppdev, "/dev/parport1", false},
        {OnlyParport1, 3, PortKind::None, "", false},
        {[](const char*) { return true; }, 1, PortKind::Ppdev, "/dev/parport0", false},
    };
    for (const auto& c : cases) {
        const PortForm spec = DefaultPortForm(c.lpt, c.exists, "/state/romux/board.ram");
        EXPECT_EQ(spec.kind, c.kind) << "LPT" << c.lpt;
        EXPECT_EQ(spec.device, c.device) << "LPT" << c.lpt;
        EXPECT_EQ(spec.defaultBoard, c.defaultBoard) << "LPT" << c.lpt;
        // The path is passed in by the caller, and only the fallback board takes it over.
        if (c.defaultBoard) {
            EXPECT_EQ(spec.board.path, "/state/romux/board.ram");
        }
    }
}

TEST(PortMapBaseWords, ByForm)
{
    ScratchDir proc;
    std::filesystem::create_directories(proc / "parport0");
    // 632 is decimal and equals 0x278. That is deliberately not LPT1's usual 0x378, so the first
    // case passes only if the file was really read.
    std::ofstream(proc / "parport0/base-addr") << "632\t0\n";  // 278h, as the kernel writes it
    std::filesystem::create_directories(proc / "parport1");
    std::ofstream(proc / "parport1/base-addr") << "junk\n";

    const auto spec = [](const char* text) {
        PortForm s;
        std::string error;
        ParsePortForm(text, s, error);
        return s;
    };
    // The kernel's number wins when it can be read. Otherwise the LPT number decides: 0x378, 0x278
    // or 0x3BC for 1, 2 and 3. That covers junk in the file, parport5 without a directory, a
    // device name without a number, and board files. An io: form reports its own base whatever the
    // LPT number, and "none" reports 0, the word for a port that is not there.
    const struct {
        const char* form;
        int lpt;
        uint16_t base;
    } cases[] = {
        {"/dev/parport0", 1, 0x278},  // from the kernel
        {"/dev/parport1", 1, 0x378},  // unreadable: by LPT number
        {"/dev/parport5", 2, 0x278},
        {"/dev/parport", 3, 0x3BC},
        {"sim:b", 1, 0x378},
        {"sim:b", 2, 0x278},
        {"sim:b", 3, 0x3BC},
        {"io:0x2f8", 1, 0x2F8},
        {"none", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortBaseWord(spec(c.form), c.lpt, (proc / "").c_str()), c.base) << c.form << " LPT" << c.lpt;
}

}  // namespace
