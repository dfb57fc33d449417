// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/disk_error.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"

#include "program_state.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testkit;

// Runs ShowDiskError for each code from 0 to 299 on the headless screen and looks at the text, the
// colours and where the cursor ends. The table of messages splits the codes: those in it must
// write their text and end the line, the others must leave screen and cursor alone. DiskErrorText
// must agree, with nullptr for a code without a message.
class DiskErrorTest : public HeadlessTest {};

// Texts are compared character by character, leading space included, so a changed message must be
// changed here too. A code missing here is expected to write nothing.
const std::pair<uint16_t, const char*> messages[] = {
    {1, " Invalid Function Number"},
    {2, " File Not Found"},
    {3, " Path Not Found"},
    {4, " Too Many Open Files"},
    {5, " File Access Denied"},
    {6, " Invalid File Handle"},
    {12, " Invalid Acces Code"},
    {15, " Invalid Drive Number"},
    {16, " Cannot Remove Current Directory"},
    {17, " Cannot Rename Across Drive"},
    {100, " Disk Read Error"},
    {101, " Disk Write Error"},
    {102, " File Not Assigned"},
    {103, " File Not Open"},
    {104, " File Not Open For Input"},
    {105, " File Not Open For Output"},
    {106, " Invalid Numeric Format"},
    {150, " Disk Is Write Protected"},
    {151, " Unknow Unit"},
    {152, " Drive Not Read"},
    {153, " Unknow Command"},
    {154, " CRC Error"},
    {155, " Bad Drive Request Structure Length"},
    {156, " Disk Seek Error"},
    {157, " Unknow Media Type"},
    {158, " Sector Not Found"},
    {159, " Printer Out Of Paper"},
    {160, " Device Write Fault"},
    {161, " Device Read Fault"},
    {162, " Hardware Failure"},
    {255, " Writing ROMUX error..."},
};

TEST_F(DiskErrorTest, EveryCodeWritesItsMessageAndEndsTheLine)
{
    for (const auto& [code, text] : messages) {
        // The set-up runs again so that each code is judged apart from the one before.
        SetUp();
        GotoXY(5, 3);
        ShowDiskError(code);
        EXPECT_EQ(Row(3, 5), text) << "code " << code;
        EXPECT_EQ(WhereX(), 1) << "code " << code;
        EXPECT_EQ(WhereY(), 4) << "code " << code;
        EXPECT_STREQ(DiskErrorText(code), text);
    }
}

TEST_F(DiskErrorTest, CodesOutsideTheTableWriteNothing)
{
    // Going past 255 catches a code cut to eight bits: 257 would then show the message of code 1.
    for (uint16_t code = 0; code < 300; ++code) {
        bool known = false;
        for (const auto& entry : messages) known = known || entry.first == code;
        if (known) continue;
        SetUp();
        GotoXY(7, 2);
        ShowDiskError(code);
        EXPECT_EQ(WhereX(), 7) << "code " << code;
        EXPECT_EQ(WhereY(), 2) << "code " << code;
        EXPECT_EQ(Row(2), "") << "code " << code;
        EXPECT_EQ(DiskErrorText(code), nullptr) << "code " << code;
    }
}

TEST_F(DiskErrorTest, WritesInTheWindowAndColoursOfTheCaller)
{
    // The cursor starts on the last of the window's three rows, screen row 22, so ending the line
    // must scroll the message up to row 21.
    SetWindow(11, 20, 50, 22);
    SetTextColor(14);
    SetTextBackground(1);
    GotoXY(1, 3);
    ShowDiskError(152);
    // The window's last line scrolled up, the message keeps the caller's colours.
    EXPECT_EQ(Row(21, 11, 50), " Drive Not Read");
    // Indexes count from 0, so this is column 12 of row 21, the first letter after the space. The
    // high byte is the attribute: background 1 and text 14 give 1Eh.
    EXPECT_EQ(VideoMemory(ColourSegment)[20 * ScreenColumns + 11] >> 8, 0x1E);
    EXPECT_EQ(WhereY(), 3);
}

}  // namespace
