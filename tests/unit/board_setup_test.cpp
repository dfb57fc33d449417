// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/known_contents.h"
#include "link/link.h"
#include "platform/ports/port_map.h"
#include "state/settings.h"
#include "board_on_lpt.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testkit;

// A refused form is recorded as a failure but does not stop the test; the caller then gets the
// setup as the parser left it.
BoardSetup Parsed(const std::string& form)
{
    PortForm parsed;
    std::string error;
    EXPECT_TRUE(ParsePortForm(form.c_str(), parsed, error)) << form << ": " << error;
    return parsed.setup;
}

// The description puts the type first, then address pairs, then data pairs, whatever order the
// options came in: d0:d7 before A13:A14 is still told as A13/A14 and D0/D7. Inside a pair the
// typed order stays, as in A16/A0, and small letters come out as capitals.
TEST(BoardSetupForms, TypesAndSwapsAsDescribed)
{
    const struct {
        const char* form;
        // The size is two to the number of address lines: a 2764 with A0-A12 has 13 lines and so
        // 2000h bytes.
        uint32_t size;  // 0: no type
        const char* described;
    } cases[] = {
        {"sim:b", 0, ""},
        {"sim:b,type=2764", 0x2000, "a 2764"},
        {"sim:b,type=27128", 0x4000, "a 27128"},
        {"sim:b,absent,type=27256", 0x8000, "a 27256"},
        {"sim:b,type=27c512", 0x10000, "a 27C512"},
        {"sim:b,type=27C010", 0x20000, "a 27C010"},
        {"sim:b,type=27C64", 0x2000, "a 27C64"},
        {"sim:b,swap=A0:A1", 0, "A0/A1 swapped"},
        {"sim:b,swap=d0:d7,swap=A13:A14", 0, "A13/A14 and D0/D7 swapped"},
        {"sim:b,swap=A16:A0,type=27010,stuck=0-1", 0x20000, "a 27010; A16/A0 swapped"},
        {"sim:b,swap=A14:A13,type=27256", 0x8000, "a 27256; A14/A13 swapped"},
        {"/dev/parport0,type=27256", 0x8000, "a 27256"},
        {"io:0x378,swap=A0:A1,reset=D7:1", 0, "A0/A1 swapped"},
    };
    for (const auto& c : cases) {
        // The type pointer is null when the form names no type, which the table writes as size 0.
        const BoardSetup setup = Parsed(c.form);
        EXPECT_EQ(setup.type ? setup.type->size : 0, c.size) << c.form;
        EXPECT_EQ(DescribeBoardSetup(setup), c.described) << c.form;
    }
}

// A conflict between two options is reported against the one that comes later. With the type
// first, the swap is refused; with the swap first, as in swap=A12:A13,type=2764, the type is
// refused.
TEST(BoardSetupForms, RefusedWithTheOptionAndItsReason)
{
    const struct {
        const char* form;
        const char* error;
    } cases[] = {
        {"sim:b,type=2716", "type=2716: not an EPROM type the board stands in for (2764, 27128"},
        {"sim:b,type=", "type=: not an EPROM type"},
        {"sim:b,type=27C", "type=27C: not an EPROM type"},
        {"sim:b,type=272560", "type=272560: not an EPROM type"},
        {"sim:b,type=2764,type=27256", "type=27256: the EPROM type is already given as type=2764"},
        {"sim:b,swap=A0", "swap=A0: expected two address lines or two data lines"},
        {"sim:b,swap=A0:", "swap=A0:: expected two address lines"},
        {"sim:b,swap=A0:A1:A2", "swap=A0:A1:A2: expected two address lines"},
        {"sim:b,swap=B0:B1", "swap=B0:B1: expected two address lines"},
        {"sim:b,swap=A-1:A2", "swap=A-1:A2: expected two address lines"},
        {"sim:b,swap=A0:D0", "swap=A0:D0: an address line swaps with an address line, a data line with a data line"},
        {"sim:b,swap=A17:A0", "swap=A17:A0: the address lines are A0-A16"},
        {"sim:b,swap=D8:D0", "swap=D8:D0: the data lines are D0-D7"},
        {"sim:b,swap=A3:A3", "swap=A3:A3: a line swaps with another line"},
        {"sim:b,swap=A0:A1,swap=A2:A1", "swap=A2:A1: A1 is already swapped with A0"},
        {"sim:b,swap=D0:D7,swap=D7:D0", "swap=D7:D0: D7 is already swapped with D0"},
        {"sim:b,type=27256,swap=A13:A15", "swap=A13:A15: a 27256 has address lines A0-A14, so A13/A15"},
        {"sim:b,swap=A12:A13,type=2764", "type=2764: a 2764 has address lines A0-A12, so A12/A13"},
    };
    for (const auto& c : cases) {
        PortForm form;
        std::string error;
        EXPECT_FALSE(ParsePortForm(c.form, form, error)) << c.form;
        // A match at position 0 means that the message starts with the given text, so the table
        // may hold just the beginning of a long message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.form << " gave: " << error;
    }
}

TEST(BoardSetupSwaps, EachPairExchangedAndItsOwnInverse)
{
    // Two address pairs and two data pairs at once, so that one exchange disturbing another would
    // show.
    const BoardSetup setup = Parsed("sim:b,swap=A0:A1,swap=A13:A16,swap=D0:D7,swap=D2:D3");
    const struct {
        // Bit 13 alone moves to bit 16, so 02000h becomes 10000h; with both set, 12000h stays as
        // it is. Bit 17 belongs to no pair and passes through, as 20001h to 20002h shows.
        int32_t address, wired;
    } addresses[] = {
        {0x00000, 0x00000}, {0x00001, 0x00002}, {0x00002, 0x00001}, {0x00003, 0x00003},
        {0x02000, 0x10000}, {0x10000, 0x02000}, {0x12000, 0x12000}, {0x20001, 0x20002},
        {0x1FFFE, 0x1FFFD},
    };
    for (const auto& a : addresses) {
        EXPECT_EQ(SwapAddressLines(setup, a.address), a.wired) << std::hex << a.address;
        // A swap applied twice gives back the start value, so the same function serves for both
        // directions.
        EXPECT_EQ(SwapAddressLines(setup, a.wired), a.address) << std::hex << a.wired;
    }
    const struct {
        // 05h has bits 0 and 2 set, which move to bits 7 and 3 and give 88h. 7Eh stays the same,
        // because the two lines of each pair carry equal bits.
        uint8_t value, wired;
    } values[] = {{0x00, 0x00}, {0x01, 0x80}, {0x80, 0x01}, {0x81, 0x81}, {0x04, 0x08}, {0x7E, 0x7E}, {0x05, 0x88}};
    for (const auto& v : values) {
        // The cast prints a number; a uint8_t would go to the stream as a character.
        EXPECT_EQ(SwapDataLines(setup, v.value), v.wired) << int{v.value};
        EXPECT_EQ(SwapDataLines(setup, v.wired), v.value) << int{v.wired};
    }
}

// Through the port the program starts: the board holds what the target
// reads at the target's address as the wiring puts it, the program and the
// record see the target's bytes, and the port of another board is left as it is.
TEST(BoardSetupSwaps, TheLinkSendsTheWiredAddressAndValue)
{
    ScratchDir dir;
    StartedPlatform platform(dir / "state");
    // The slash binds tighter than the plus, so the path is joined first and the options are then
    // added to its text.
    platform.Port(1, "sim:" + dir / "swapped.ram" + ",swap=A0:A1,swap=D0:D7,type=27256");
    platform.Port(2, "sim:" + dir / "plain.ram");
    ASSERT_EQ(platform.Start(), "");
    EXPECT_EQ(DescribeBoardSetup(AttachedBoardSetup(1)), "a 27256; A0/A1 and D0/D7 swapped");
    // Both boards get the same two writes; the second has no swaps and serves as the comparison.
    for (int lpt = 1; lpt <= 2; ++lpt) {
        EXPECT_EQ(LinkWriteByte(BoardOfLpt(lpt), 0x1001, 0x01), Status::Ok);
        EXPECT_EQ(LinkWriteByte(BoardOfLpt(lpt), 0x1002, 0x5A), Status::Ok);
    }
    uint8_t value = 0;
    // Reading undoes both swaps: the byte lies on the board as 80h at 1002h, yet 1001h gives 01h
    // again.
    EXPECT_EQ(LinkReadByte(BoardOfLpt(1), 0x1001, value), Status::Ok);
    EXPECT_EQ(value, 0x01);
    EXPECT_EQ(LinkReadValue(BoardOfLpt(1), 0x1002), 0x5A);
    bool read = false;
    // The record is asked by the target's address, 1001h, and not by the wired one.
    ASSERT_TRUE(KnownByte(BoardOfLpt(1), 0x1001, value, read));
    EXPECT_EQ(value, 0x01);
    EXPECT_TRUE(read);
    platform.Stop();  // the port is parked with the wired pair, which stores nothing new

    const std::vector<uint8_t> swapped = FileBytes(dir / "swapped.ram");
    // Address 1001h has A0 set and A1 clear, so it goes out as 1002h, and 01h goes out as 80h with
    // D0 and D7 exchanged.
    EXPECT_EQ(swapped[0x1002], 0x80);
    // 5Ah has bits 0 and 7 both clear, so the data swap leaves it alone and only its address
    // changes.
    EXPECT_EQ(swapped[0x1001], 0x5A);
    const std::vector<uint8_t> plain = FileBytes(dir / "plain.ram");
    EXPECT_EQ(plain[0x1001], 0x01);
    EXPECT_EQ(plain[0x1002], 0x5A);
}

}  // namespace
