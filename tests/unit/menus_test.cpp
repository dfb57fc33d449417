// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/menus.h"

#include "screen/keys.h"

#include "program_state.h"
#include "screen_reader.h"

using namespace testkit;

namespace {

// Runs the menu bar and the pull-down menu against a headless console and checks what they return
// and what they leave on the screen. A test queues a key script, calls the menu through RunBar or
// RunFileMenu, and then reads cells, attributes and the chosen item. Both helpers also require the
// script to be used up, so a menu that returns too early fails. The menu tables are global and
// remember their selection between calls, so the fixture sets it back around each test.
const std::string Left = ExtendedKey(ScanLeft);
const std::string Right = ExtendedKey(ScanRight);
const std::string Up = ExtendedKey(ScanUp);
const std::string Down = ExtendedKey(ScanDown);

// Reads only the first scan line of the cursor shape, which is enough to tell whether a menu has
// put the cursor back after hiding it.
uint8_t CursorStartLine()
{
    uint8_t start = 0, end = 0;
    GetCursorShape(start, end);
    return start;
}

// The cursor shape seen at a key wait; the wait is answered with Enter.
uint8_t shapeAtWait[2];
// Works as the out-of-keys hook. With an empty script it runs at the menu's first key wait, stores
// the shape in force at that moment, and queues Enter so that the menu can return.
void RecordShapeAndEnter()
{
    GetCursorShape(shapeAtWait[0], shapeAtWait[1]);
    HeadlessKeys("\r");
}

// The selection lives in the global tables and survives a menu call, so it is set to 1 both before
// and after each test. Otherwise the outcome would depend on the order of the tests.
class KitMenus : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        fileMenu.selection = 1;
        optionsMenu.selection = 1;
    }
    void TearDown() override
    {
        fileMenu.selection = 1;
        optionsMenu.selection = 1;
        HeadlessTest::TearDown();
    }

    // The start item goes in and the chosen item comes out through the same variable. A nonzero
    // autoOpen lets the bar return without Enter, so a script may be empty or end on an arrow key.
    int16_t RunBar(int16_t start, int16_t autoOpen, const std::string& keys)
    {
        HeadlessKeys(keys);
        int16_t selected = start;
        MenuBar(selected, 1, 3, 80, 24, mainMenu, autoOpen);
        EXPECT_EQ(HeadlessKeysLeft(), 0u);
        return selected;
    }

    // The File menu as its caller opens it, inside the work area.
    char RunFileMenu(const std::string& keys, int16_t& selected)
    {
        // Menu coordinates count from this window's corner: a column gains 1 and a row gains 4, so
        // window (13, 1) is screen (14, 5).
        SetWindow(2, 5, 80, 24);
        textAttr = 0x1E;
        HeadlessKeys(keys);
        char key = 0;
        PullDownMenu(selected, key, 13, 1, 24, 7, fileMenu, fileMenuStatus);
        EXPECT_EQ(HeadlessKeysLeft(), 0u);
        return key;
    }
};

// A label must fill the inside of its box exactly. The File box runs from column 13 to 24, which
// leaves 10 columns, and the Options box from 47 to 63, which leaves 15. A status line covers
// screen columns 3 to 78, which is 76.
TEST_F(KitMenus, TablesFitTheirBoxesAndTheStatusRow)
{
    for (const auto& item : fileMenu.items) EXPECT_EQ(item.label.size(), 10u) << item.label;
    for (const auto& item : optionsMenu.items) EXPECT_EQ(item.label.size(), 15u) << item.label;
    for (const auto* status : {&fileMenuStatus, &optionsMenuStatus})
        for (const auto& line : *status) EXPECT_EQ(line.size(), 76u) << line;
    EXPECT_EQ(fileMenuStatus[0], " : Load file from disk to ROMUX" + std::string(45, ' '));
    // One character per bar item: the stars at 2 and 4 stand for File and Option, the two items
    // that open by themselves when autoOpen is set.
    EXPECT_EQ(mainMenu.marks, " * * ");
}

TEST_F(KitMenus, MenuBarWalksAndWraps)
{
    struct Case {
        const char* name;
        int16_t start;
        std::string keys;
        int16_t chosen;
    };
    // The last case goes 1, 2, 3 and back to 2, and the bar hands over the item only on Enter.
    // Left from 1 and Right from 5 wrap around.
    const Case cases[] = {
        {"Enter chooses", 3, "\r", 3},
        {"Left from Help", 1, Left + "\r", 5},
        {"Right from Quit", 5, Right + "\r", 1},
        {"Esc and other keys do nothing", 2, "\x1bK" + ExtendedKey(ScanUp) + "\r", 2},
        {"there and back", 1, Right + Right + Left + "\r", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(RunBar(c.start, 0, c.keys), c.chosen) << c.name;
}

TEST_F(KitMenus, MenuBarAutoOpenChoosesItemsWithAPullDown)
{
    struct Case {
        const char* name;
        int16_t start, autoOpen;
        std::string keys;
        int16_t chosen;
    };
    // Both 1 and -1 switch auto-opening on. In the last case the bar waits on Edit, Left moves it
    // to File, and it returns 2 at once with no Enter in the script.
    const Case cases[] = {
        {"starting on File", 2, 1, "", 2},
        {"starting on Option", 4, -1, "", 4},
        {"moving onto File", 1, 1, Right, 2},
        {"moving onto Option", 5, -1, Left, 4},
        {"Help waits for Enter", 1, 1, "\r", 1},
        {"Quit waits for Enter", 1, 1, Left + "\r", 5},
        {"Edit waits, then File opens", 3, -1, Left, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(RunBar(c.start, c.autoOpen, c.keys), c.chosen) << c.name;
}

TEST_F(KitMenus, MenuBarDrawsBarFrameAndHighlight)
{
    textAttr = 0x1E;
    // Two steps right from Help end on Edit, whose label takes columns 30 to 40. The attribute
    // checks below look at both its ends and at the first column after it.
    EXPECT_EQ(RunBar(1, 0, Right + Right + "\r"), 3);
    EXPECT_EQ(Text(3, 1, 80), "  " "   Help  " "   " "   File   " "     " "    Edit   " "        " "   Option  "
                                 "     " "    Quit    " "    ");
    EXPECT_EQ(Attr(4, 3), 0x70) << "Help, no longer highlighted";
    EXPECT_EQ(Attr(30, 3), 0x2F) << "the chosen item stays highlighted";
    EXPECT_EQ(Attr(40, 3), 0x2F);
    EXPECT_EQ(Attr(41, 3), 0x7E) << "row cleared before the foreground became black";
    // The high byte of a cell is its attribute and the low byte its character, here the
    // line-drawing corners of a frame that spans rows 4 to 24.
    EXPECT_EQ(Cell(1, 4), 0x1FDA);
    EXPECT_EQ(Cell(80, 4), 0x1FBF);
    EXPECT_EQ(Cell(1, 24), 0x1FC0);
    EXPECT_EQ(Cell(80, 24), 0x1FD9);
    EXPECT_EQ(Cell(1, 10), 0x1FB3);
    EXPECT_EQ(textAttr, 0x1E);
    EXPECT_EQ(CursorStartLine(), 6);
}

TEST_F(KitMenus, BothMenusHideTheCursorWhileTheyWait)
{
    SetHeadlessOutOfKeys(RecordShapeAndEnter);
    // 99 is a value neither menu sets, so the checks fail if the hook was not reached. A start
    // line of 1 after an end line of 0 is a hidden cursor.
    shapeAtWait[0] = shapeAtWait[1] = 99;
    EXPECT_EQ(RunBar(1, 0, ""), 1);
    EXPECT_EQ(shapeAtWait[0], 1);
    EXPECT_EQ(shapeAtWait[1], 0);
    EXPECT_EQ(CursorStartLine(), 6);

    shapeAtWait[0] = shapeAtWait[1] = 99;
    int16_t selected = 0;
    EXPECT_EQ(RunFileMenu("", selected), KeyEnter);
    EXPECT_EQ(shapeAtWait[0], 1);
    EXPECT_EQ(shapeAtWait[1], 0);
    EXPECT_EQ(CursorStartLine(), 6);
}

TEST_F(KitMenus, PullDownWrapsAndRemembersTheSelection)
{
    struct Case {
        const char* name;
        std::string keys;
        int16_t selected;
        char key;
    };
    const Case cases[] = {
        {"Up on the first", Up + "\r", 5, 0x0D},
        {"Down on the last", Up + Down + "\r", 1, 0x0D},
        {"Down twice, Esc", Down + Down + "\x1b", 3, 0x1B},
        {"other keys change nothing", "xK" + ExtendedKey(ScanHome) + "\r", 1, 0x0D},
        {"Left", Down + Left, 2, 0x4B},
        {"Right", Right, 1, 0x4D},
    };
    for (const auto& c : cases) {
        // Without this, each case would open on the item where the one before it ended.
        fileMenu.selection = 1;
        // The pull-down opens on the table's own selection, not on this 0; the variable only
        // carries the result out.
        int16_t selected = 0;
        EXPECT_EQ(RunFileMenu(c.keys, selected), c.key) << c.name;
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(fileMenu.selection, c.selected) << c.name;
    }
}

TEST_F(KitMenus, PullDownReopensOnTheLastItem)
{
    int16_t selected = 0;
    RunFileMenu(Down + Down + "\r", selected);
    EXPECT_EQ(fileMenu.selection, 3);

    // Wipes the screen but not the menu table, so item 3 can be highlighted again only because the
    // table remembered it.
    ResetConsole();
    EXPECT_EQ(RunFileMenu("\x1b", selected), 0x1B);
    EXPECT_EQ(selected, 3);
    // Item 3's label: window (14, 4) is screen (15, 8).
    EXPECT_EQ(Text(8, 15, 24), "   Fill   ");
    EXPECT_EQ(Attr(15, 8), 0x4F);
    EXPECT_EQ(Attr(15, 7), 0x70);

    ResetConsole();
    EXPECT_EQ(RunFileMenu(Up + Left, selected), 0x4B);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(Attr(15, 7), 0x70) << "a sideways ending removes the highlight";
    // Opening once more with Enter alone gives 2, which shows that an ending with Left also stored
    // the selection.
    EXPECT_EQ(RunFileMenu("\r", selected), 0x0D);
    EXPECT_EQ(selected, 2);
}

TEST_F(KitMenus, PullDownDrawsBoxShadowFrameAndStatus)
{
    // Fills the screen with a known letter and colour. A cell the menu leaves alone still reads
    // 0x1F41, and a shadow cell shows a new attribute over the same letter.
    for (int i = 0; i < ScreenCells; ++i) VideoMemory(ColourSegment)[i] = 0x1F41;
    int16_t selected = 0;
    RunFileMenu(Down + "\r", selected);
    // Frame from window (13,1) to (24,7): screen columns 14 to 25, rows 5 to 11.
    EXPECT_EQ(Cell(14, 5), 0x7FDA);
    EXPECT_EQ(Cell(25, 5), 0x7FBF);
    EXPECT_EQ(Cell(14, 11), 0x7FC0);
    EXPECT_EQ(Cell(25, 11), 0x7FD9);
    EXPECT_EQ(Cell(14, 6), 0x7FB3);
    for (int y = 6; y <= 10; ++y) EXPECT_EQ(Text(y, 15, 24), fileMenu.items[static_cast<std::size_t>(y - 6)].label);
    EXPECT_EQ(Attr(15, 6), 0x70);
    EXPECT_EQ(Attr(24, 7), 0x4F);
    // Shadow: two columns right of the box and one row below it.
    for (int y = 6; y <= 12; ++y) {
        EXPECT_EQ(Cell(26, y), 0x0F41) << y;
        EXPECT_EQ(Cell(27, y), 0x0F41) << y;
        EXPECT_EQ(Cell(28, y), 0x1F41) << y;
    }
    // The shadow is shifted against the box: below it, column 14 stays free, and beside it, row 5
    // does.
    EXPECT_EQ(Cell(15, 12), 0x0F41);
    EXPECT_EQ(Cell(14, 12), 0x1F41);
    EXPECT_EQ(Cell(14, 4), 0x1F41);
    EXPECT_EQ(Cell(26, 5), 0x1F41);
    // Status line of the highlighted item on screen row 24, columns 3 to 78.
    EXPECT_EQ(Text(24, 3, 78), fileMenuStatus[1]);
    EXPECT_EQ(Attr(3, 24), 0x7E);
    EXPECT_EQ(Attr(78, 24), 0x7E);
    // The status line ends at column 78, so the next cell keeps the colour of the fill.
    EXPECT_EQ(Attr(79, 24), 0x1F);
    EXPECT_EQ(textAttr, 0x1E);
    EXPECT_EQ(CursorStartLine(), 6);
}

TEST_F(KitMenus, OptionsMenuLabelsFillTheirBox)
{
    SetWindow(2, 5, 80, 24);
    HeadlessKeys("\x1b");
    int16_t selected = 0;
    char key = 0;
    PullDownMenu(selected, key, 47, 1, 63, 7, optionsMenu, optionsMenuStatus);
    // Item 4 stands on window row 5, which is screen row 9. Its 15 characters end at column 63,
    // right against the frame in column 64.
    EXPECT_EQ(Text(9, 49, 63), " Verify     No ");
    EXPECT_EQ(Cell(64, 9), 0x7FB3);
    EXPECT_EQ(Text(24, 3, 78), optionsMenuStatus[0]);
}

}  // namespace
