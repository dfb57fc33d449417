// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu's Load, Save and Fill driven in tmux on the real romux, as a
// user would: keys in, the screen and the board file out.
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DialogsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WaitFor("ASCII")); }

    ::testing::AssertionResult WaitFor(const std::string& text)
    {
        e2e::Screen screen = session.WaitFor(text);
        if (screen.Contains(text)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n" << screen.Text();
    }
    ::testing::AssertionResult WaitGone(const std::string& text)
    {
        e2e::Screen screen = session.WaitUntil([&](const e2e::Screen& s) { return !s.Contains(text); });
        if (!screen.Contains(text)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << text << "\" stays on the screen:\n" << screen.Text();
    }
    void Keys(std::initializer_list<const char*> names)
    {
        for (const char* name : names) session.SendKey(name);
    }
    // The File pull-down from the start screen (the bar on Help).
    ::testing::AssertionResult OpenFileMenu()
    {
        Keys({"Right", "Enter"});
        return WaitFor("Load file from disk");
    }
    // Esc out of the pull-down: the main screen's dump is drawn again.
    ::testing::AssertionResult CloseFileMenu()
    {
        Keys({"Escape"});
        return WaitGone("   Shell  ");
    }
    // Fill from the File pull-down (on Load): one fill, seen through to its
    // end, with the box still open.
    ::testing::AssertionResult FillOnce(const std::string& start, const std::string& end, const std::string& data)
    {
        Keys({"Down", "Down", "Enter"});
        if (auto shown = WaitFor("Start Address : "); !shown) return shown;
        session.SendText(start + "\r" + end + "\r");
        if (auto shown = WaitFor("Data     : "); !shown) return shown;
        session.SendText(data + "\r");
        // The box asks for the next fill once this one is done.
        return WaitGone("Data     : ");
    }
    // Names are typed whole, since the program does not start in the test's directory.
    std::string InDirectory(const std::string& name) const { return session.Directory() + "/" + name; }
    std::string Board(size_t address, size_t count) const
    {
        return ReadAll(session.BoardFile()).substr(address, count);
    }

    e2e::TmuxSession session{{ROMUX_BIN}, {{{"ROMUX_DELAY_NS", "0"}}}};
};

TEST_F(DialogsEndToEnd, LoadedHexFileShowsInTheDumpAtItsFirstAddress)
{
    std::ofstream(InDirectory("rom.hex"), std::ios::binary)
        << ":04101000DEADBEEFA4\r\n:02101400414257\r\n:00000001FF\r\n";
    // Option, File type: Binary becomes Intel hex.
    Keys({"Right", "Right", "Right", "Enter"});
    ASSERT_TRUE(WaitFor(" File      Bin "));
    Keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(WaitFor(" Intel     Hex "));
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone(" Intel     Hex "));
    Keys({"Left", "Left", "Enter"});
    ASSERT_TRUE(WaitFor("Load file from disk"));
    Keys({"Enter"});
    ASSERT_TRUE(WaitFor("FILE NAME :"));
    session.SendText(InDirectory("rom.hex"));
    Keys({"Enter"});
    ASSERT_TRUE(WaitFor("Offset    :"));
    Keys({"Enter"});
    ASSERT_TRUE(WaitFor("LOAD FILE"));
    ASSERT_TRUE(WaitGone("Offset    :")) << "a good load clears the window";
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("LOAD FILE"));
    ASSERT_TRUE(CloseFileMenu());
    ASSERT_TRUE(WaitFor("  1010 DE AD BE EF 41 42 FF FF - FF"));
    EXPECT_TRUE(WaitFor("  1000 FF FF")) << "the page of the first record";
    EXPECT_EQ(Board(0x1010, 6), "\xDE\xAD\xBE\xEF\x41\x42");
}

TEST_F(DialogsEndToEnd, FillShowsOnTheBoardAndInTheDump)
{
    ASSERT_TRUE(OpenFileMenu());
    ASSERT_TRUE(FillOnce("1000", "10FF", "5A"));
    EXPECT_EQ(Board(0x1000, 0x100), std::string(0x100, '\x5A'));
    EXPECT_EQ(Board(0x0FFF, 1), "\xFF");
    EXPECT_EQ(Board(0x1100, 1), "\xFF");
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("FILL"));
    ASSERT_TRUE(CloseFileMenu());
    EXPECT_TRUE(WaitFor("  1000 5A 5A 5A 5A 5A 5A 5A 5A - 5A"));
    EXPECT_TRUE(WaitFor("  10F0 5A 5A 5A 5A 5A 5A 5A 5A - 5A 5A 5A 5A 5A 5A 5A 5A    ZZZZZZZZZZZZZZZZ"));
}

TEST_F(DialogsEndToEnd, SavedRangeMatchesTheBoardFile)
{
    // Something other than erased memory to save: a fill of 180-1BF first.
    ASSERT_TRUE(OpenFileMenu());
    ASSERT_TRUE(FillOnce("180", "1BF", "3C"));
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("FILL"));

    Keys({"Up", "Enter"});
    ASSERT_TRUE(WaitFor("SAVE to FILE"));
    session.SendText("100\r1FF\r");
    ASSERT_TRUE(WaitFor("FILE NAME : "));
    session.SendText(InDirectory("out.bin") + "\r");
    ASSERT_TRUE(WaitGone("SAVE to FILE"));
    ASSERT_TRUE(CloseFileMenu());

    fs::path saved;
    for (const auto& entry : fs::directory_iterator(session.Directory()))
        if (entry.path().filename() == "OUT.BIN" || entry.path().filename() == "out.bin") saved = entry.path();
    ASSERT_FALSE(saved.empty()) << "no saved file";
    std::string bytes = ReadAll(saved);
    EXPECT_EQ(bytes, Board(0x100, 0x100));
    EXPECT_EQ(bytes.substr(0x80, 0x40), std::string(0x40, '\x3C'));
}

}  // namespace
