// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include "tools/options.h"

using namespace testkit;

namespace {

// Checks the Options pull-down: each step function must change the setting, the label in the menu
// table and the text on the screen together. The tests call the step functions directly with an
// item number and the box's left column, or drive the whole loop with a key script. Ports are
// attached and detached under the running program, so the port step and the link can be followed
// to the port they really use.
constexpr uint16_t Lpt2Base = 0x278;
constexpr uint16_t Lpt3Base = 0x3BC;

// A port with nothing on the cable.
void NoWrite(void*, int, uint8_t) {}
uint8_t NoRead(void*, int) { return 0xFF; }
void NoClose(void*) {}
const PortBackend emptyPort{"empty", NoWrite, NoRead, NoClose};

// Offers two views of an item's text: Label reads the menu table and Shown reads the screen. A
// step that updates only one of them is caught by comparing both.
class OptionsMenu : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        SetWindow(2, 5, 79, 24);
    }
    // Items count from 1 as in the menus, while the table's array counts from 0.
    const std::string& Label(int item) const { return optionsMenu.items[static_cast<size_t>(item - 1)].label; }
    // The item's text where the pull-down shows it: window column 48, screen row 4 + item row.
    std::string Shown(int item) const { return Text(4 + optionsMenu.items[static_cast<size_t>(item - 1)].position, 49, 63); }
};

TEST_F(OptionsMenu, PortStepsThroughTheInstalledPortsOnly)
{
    struct Case {
        const char* name;
        uint16_t lpt2, lpt3;
        std::vector<std::pair<const char*, uint16_t>> steps;
    } cases[] = {
        {"three ports", Lpt2Base, Lpt3Base,
         {{" Port     LPT2 ", Lpt2Base}, {" Port     LPT3 ", Lpt3Base}, {" Port     LPT1 ", Lpt1Base}}},
        {"LPT1 and LPT2", Lpt2Base, 0, {{" Port     LPT2 ", Lpt2Base}, {" Port     LPT1 ", Lpt1Base}}},
        {"LPT1 alone", 0, 0, {{" Port     LPT1 ", Lpt1Base}, {" Port     LPT1 ", Lpt1Base}}},
        {"LPT1 and LPT3", 0, Lpt3Base, {{" Port     LPT1 ", Lpt1Base}, {" Port     LPT1 ", Lpt1Base}}},
    };
    for (const Case& c : cases) {
        // A base of 0 with no backend takes the port away again, so a port from the case before
        // does not linger.
        AttachPort(2, c.lpt2, c.lpt2 ? &emptyPort : nullptr, nullptr);
        AttachPort(3, c.lpt3, c.lpt3 ? &emptyPort : nullptr, nullptr);
        SelectPort(1);
        for (const auto& [text, base] : c.steps) {
            CyclePort(1, 47);
            EXPECT_EQ(Label(1), text) << c.name;
            EXPECT_EQ(Shown(1), text) << c.name;
            EXPECT_EQ(BiosPrinterBase(settings.lpt), base) << c.name;
        }
    }
}

TEST_F(OptionsMenu, PortTableIsReadAgainEachTime)
{
    // With LPT1 alone the step comes back to LPT1. After LPT2 is attached, the same call must
    // reach it, so the list of ports may not be kept from an earlier step.
    CyclePort(1, 47);
    EXPECT_EQ(BiosPrinterBase(settings.lpt), Lpt1Base);
    AttachPort(2, Lpt2Base, &emptyPort, nullptr);  // a port that came later
    CyclePort(1, 47);
    EXPECT_EQ(BiosPrinterBase(settings.lpt), Lpt2Base);
}

TEST_F(OptionsMenu, TheLinkUsesThePortChosen)
{
    // A second board on LPT2: after the change the link writes there only.
    const std::string otherPath = (dir / "lpt2.ram").string();
    SimBoardOptions options;
    options.path = otherPath;
    std::string error;
    void* other = OpenSimBoard(options, error);
    ASSERT_NE(other, nullptr) << error;
    AttachPort(2, Lpt2Base, &simBoardBackend, other);
    CyclePort(1, 47);
    LinkWriteByte(CurrentBoard(), 0x123, 0x42);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x123), 0x42);
    // Looks into the second board's file itself, since reading back over the link alone would not
    // show which board answered.
    std::ifstream file(otherPath, std::ios::binary);
    file.seekg(0x123);
    EXPECT_EQ(file.get(), 0x42);
    // The first board must still hold its fill value, which at 0x123 is 0x23 ^ 0x01 ^ 0x5A = 0x78
    // and so cannot be mistaken for the 0x42 written.
    EXPECT_EQ(BoardFile()[0x123], Pattern(0x123));
}

TEST_F(OptionsMenu, ValuesCycleBackToTheStart)
{
    struct Case {
        void (*cycle)(int16_t, int);
        int16_t item;
        std::vector<const char*> texts;
    } cases[] = {
        {CycleLoadMethod, 2, {" Load      Odd ", " Load     Even ", " Load      All "}},
        {CycleFileType, 3, {" Intel     Hex ", " Motorola  Hex ", " File      Bin "}},
        {ToggleVerify, 4, {" Verify    Yes ", " Verify     No "}},
    };
    for (const Case& c : cases)
        for (const char* text : c.texts) {
            c.cycle(c.item, 47);
            EXPECT_EQ(Label(c.item), text);
            EXPECT_EQ(Shown(c.item), text);
        }
    EXPECT_EQ(settings.loadMethod, All);
    EXPECT_EQ(settings.fileType, Binary);
    EXPECT_EQ(settings.verify, 0);
    // The full round ended on the starting values; one step more must give the first text's value
    // again, for example All to Odd.
    CycleLoadMethod(2, 47);
    CycleFileType(3, 47);
    ToggleVerify(4, 47);
    EXPECT_EQ(settings.loadMethod, Odd);
    EXPECT_EQ(settings.fileType, IntelHex);
    EXPECT_EQ(settings.verify, 1);
}

TEST_F(OptionsMenu, AnUnknownValueIsLeftAndItsTextWrittenAgain)
{
    // Neither value belongs to its enumeration. The step must leave it as it is and still draw the
    // label, which keeps the text it had.
    settings.loadMethod = static_cast<LoadMethod>(7);
    settings.fileType = static_cast<FileType>('X');
    CycleLoadMethod(2, 47);
    CycleFileType(3, 47);
    EXPECT_EQ(settings.loadMethod, 7);
    EXPECT_EQ(settings.fileType, 'X');
    EXPECT_EQ(Shown(2), " Load      All ");
    EXPECT_EQ(Shown(3), " File      Bin ");
}

TEST_F(OptionsMenu, LoopStepsTheHighlightedItemAndHandsBackTheStep)
{
    const std::string down = KeyOf(ScanDown);
    struct Case {
        std::string keys;
        MenuStep step;
    } cases[] = {
        {"\x1B", MenuStep::Stay},
        {Keys(ScanDown, 4) + "\r", MenuStep::Stay},
        {KeyOf(ScanLeft), MenuStep::Left},
        {down + KeyOf(ScanRight), MenuStep::Right},
    };
    for (const Case& c : cases) {
        HeadlessKeys(c.keys);
        EXPECT_EQ(OptionsMenuLoop(), c.step);
        EXPECT_EQ(HeadlessKeysLeft(), 0u);
    }
    // The cases above moved the selection. The next script counts its Downs from item 1, so that
    // the first one lands on Load.
    ResetMenus();

    const auto before = Screen(1, 23);  // the status line stays on row 24
    // Enter twice on Load, once on File and on Verify, then Esc.
    HeadlessKeys(down + "\r\r" + down + "\r" + down + "\r\x1B");
    OptionsMenuLoop();
    // Two steps from All pass Odd and end on Even; the single steps take Binary to IntelHex and
    // verify from 0 to 1.
    EXPECT_EQ(settings.loadMethod, Even);
    EXPECT_EQ(settings.fileType, IntelHex);
    EXPECT_EQ(settings.verify, 1);
    EXPECT_EQ(ScreenDiff(Screen(1, 23), before), "");  // the area under the pull-down is back

    // Opened again, the pull-down shows the settings in force.
    RunWithKeys("", [] { OptionsMenuLoop(); });
    // The empty script ended the loop by an exception at its first key wait, so the pull-down is
    // still on the screen to be read.
    EXPECT_EQ(Shown(2), " Load     Even ");
    EXPECT_EQ(Shown(3), " Intel     Hex ");
    EXPECT_EQ(Shown(4), " Verify    Yes ");
}

}  // namespace
