// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include "app/main_menu.h"
#include "state/product.h"

using namespace testkit;

namespace {

constexpr uint8_t BarHighlight = 0x2F;  // white on green
constexpr int BarRow = 3;

class MainMenu : public MenuScreenTest {
protected:
    // Runs the menu program; false when it is still waiting for a key.
    bool Run(const std::string& keys)
    {
        return RunWithKeys(keys, [] { MainMenuLoop(); });
    }
    // The bar item shown highlighted, 0 when none is.
    int Highlighted() const
    {
        int found = 0;
        for (int item = 1; item <= mainMenu.count; ++item)
            if (Attr(mainMenu.items[static_cast<size_t>(item - 1)].position + 1, BarRow) == BarHighlight) found = item;
        return found;
    }
    // The File pull-down's frame corner at screen column 14, row 5.
    static bool FilePullDownOpen() { return static_cast<uint8_t>(Char(14, 5)) == 0xDA; }
    static bool OptionsPullDownOpen() { return static_cast<uint8_t>(Char(48, 5)) == 0xDA; }
    static bool EditorRunning() { return Text(24, 3, 24) == " Alt-A : Go to address"; }
};

TEST_F(MainMenu, StartsWithTitlesBarAndTheDumpOfAddressZero)
{
    Poke(0, {0x52, 0x4F, 0x4D});
    EXPECT_FALSE(Run(""));
    const std::string title1 = product.title1, title2 = product.title2;
    EXPECT_EQ(Text(1, 1, static_cast<int>(title1.size())), title1);
    EXPECT_EQ(Text(2, 1, static_cast<int>(title2.size())), title2);
    EXPECT_EQ(Attr(30, 1), 0x0E);
    EXPECT_EQ(Attr(1, 2), 0x0E);
    EXPECT_EQ(Highlighted(), 1);
    EXPECT_EQ(Text(7, 3, 16), " 0000 52 4F 4D");
    EXPECT_EQ(Text(7, 62, 64), "ROM");
    EXPECT_EQ(Attr(9, 7), 0x13);
    EXPECT_EQ(viewAddress, 0);
    EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(Attr(40, 25) >> 4, 0);
}

TEST_F(MainMenu, QuitEndsAndClearsInTheStartColours)
{
    textAttr = 0x1F;
    EXPECT_TRUE(Run(KeyOf(ScanLeft) + "\r"));
    EXPECT_EQ(mainMenuItem, 5);
    EXPECT_EQ(textAttr, 0x1F);
    for (uint16_t cell : Screen()) ASSERT_EQ(cell, 0x1F20);
}

TEST_F(MainMenu, QuitEndsWhileWalking)
{
    // Right from the Options pull-down lands on Quit with step +1.
    EXPECT_TRUE(Run(Keys(ScanRight, 3) + "\r" + KeyOf(ScanRight) + "\r"));
}

TEST_F(MainMenu, WalksBetweenBarAndPullDowns)
{
    const std::string left = KeyOf(ScanLeft), right = KeyOf(ScanRight);
    struct Case {
        const char* name;
        std::string keys;
        int16_t item;
        bool fileOpen, optionsOpen, editor;
    } cases[] = {
        {"esc in File waits on File", right + "\r\x1B", 2, false, false, false},
        {"right in File stops on Edit", right + "\r" + right, 3, false, false, false},
        {"left in File stops on Help", right + "\r" + left, 1, false, false, false},
        {"walking onto File opens it", right + "\r" + left + right, 2, true, false, false},
        {"walking on from Edit opens Option", right + "\r" + right + right, 4, false, true, false},
        {"Edit from the Options' left", Keys(ScanLeft, 2) + "\r" + left + "\r", 3, false, false, true},
        {"back on Edit after the editor", Keys(ScanLeft, 2) + "\r" + left + "\r\x1B", 3, false, false, false},
        {"after Esc nothing opens by itself", right + "\r\x1B" + right + right, 4, false, false, false},
        {"Help keeps the step", right + "\r" + left + "\r\x1B" + right, 2, true, false, false},
        {"esc on the bar does nothing", "\x1B\x1B", 1, false, false, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        EXPECT_FALSE(Run(c.keys)) << c.name;
        // The bar hands its item over only when it returns: while it waits,
        // its highlight is what the user sees.
        EXPECT_EQ(c.editor ? mainMenuItem : Highlighted(), c.item) << c.name;
        EXPECT_EQ(FilePullDownOpen(), c.fileOpen) << c.name;
        EXPECT_EQ(OptionsPullDownOpen(), c.optionsOpen) << c.name;
        EXPECT_EQ(EditorRunning(), c.editor) << c.name;
    }
}

// What each item hands the loop: the pull-downs the way they were left (and
// the bar moved by it), Edit an end to any walk, Help the step it came with.
TEST_F(MainMenu, EachItemHandsBackTheNextStep)
{
    const std::string left = KeyOf(ScanLeft), right = KeyOf(ScanRight);
    struct Case {
        const char* name;
        int16_t item;
        MenuStep given;
        std::string keys;
        MenuStep step;
        int16_t itemAfter;
    } cases[] = {
        {"Help keeps a walk", 1, MenuStep::Left, "\x1B", MenuStep::Left, 1},
        {"Help without one", 1, MenuStep::Stay, "\x1B", MenuStep::Stay, 1},
        {"File left with Right", 2, MenuStep::Stay, right, MenuStep::Right, 3},
        {"File left with Left", 2, MenuStep::Right, left, MenuStep::Left, 1},
        {"File closed with Esc", 2, MenuStep::Left, "\x1B", MenuStep::Stay, 2},
        {"Edit ends the walk", 3, MenuStep::Right, "\x1B", MenuStep::Stay, 3},
        {"Option left with Right", 4, MenuStep::Stay, right, MenuStep::Right, 5},
        {"Option left with Left", 4, MenuStep::Right, left, MenuStep::Left, 3},
        {"Option closed on Exit", 4, MenuStep::Left, Keys(ScanUp, 1) + "\r", MenuStep::Stay, 4},
        {"Quit", 5, MenuStep::Stay, "", MenuStep::Quit, 5},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        mainMenuItem = c.item;
        SetWindow(2, 5, 80, 24);
        MenuStep step = MenuStep::Stay;
        EXPECT_TRUE(RunWithKeys(c.keys, [&] { step = RunMainItem(c.given); })) << c.name;
        EXPECT_EQ(HeadlessKeysLeft(), 0u) << c.name;
        EXPECT_EQ(step, c.step) << c.name;
        EXPECT_EQ(mainMenuItem, c.itemAfter) << c.name;
    }
}

TEST_F(MainMenu, HelpOpensInTheWorkAreaAndEscGivesBackTheScreen)
{
    EXPECT_FALSE(Run(""));
    const auto atStart = Screen();

    TearDown();
    SetUp();
    EXPECT_FALSE(Run("\r"));
    // Window (55, 19) of the work area, in the bar's caller colours.
    EXPECT_EQ(Text(23, 56, 71), "PgDn : Next page");
    EXPECT_EQ(Attr(56, 23), 0x1E) << "yellow on blue";

    TearDown();
    SetUp();
    EXPECT_FALSE(Run("\r\x1B"));
    EXPECT_EQ(ScreenDiff(Screen(), atStart), "");
    EXPECT_EQ(Highlighted(), 1);
}

TEST_F(MainMenu, TheEditorContinuesOnTheMainScreensPage)
{
    // Leaving the editor on page 200h and opening it again starts there.
    EXPECT_FALSE(Run(Keys(ScanRight, 2) + "\r" + Keys(ScanPgDn, 2) + "\x1B\r"));
    EXPECT_TRUE(EditorRunning());
    EXPECT_EQ(Text(7, 3, 7), " 0200");
}

}  // namespace
