// A platform started on a simulated board of its own, in a temp directory,
// with the headless console: for tests that load images and look at the RAM.
#pragma once
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/machine.h"
#include "state/product.h"
#include "platform/console/video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class SimBoardSession : public ::testing::Test {
protected:
    std::string dir;
    std::string board;
    bool started = false;

    void SetUp() override
    {
        char pattern[] = "/tmp/romux-board-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        board = dir + "/board.ram";
        ResetConsole();
        UseHeadlessConsole();
    }
    void TearDown() override
    {
        Stop();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Between the cases of a table: a new board file and a clean screen.
    void FreshBoard()
    {
        Stop();
        std::remove(board.c_str());
        ResetConsole();
        UseHeadlessConsole();
    }
    // lpt1Options: what follows the board path, e.g. ",stuck=102-102".
    void Start(const std::string& lpt1Options = "", const std::string& lpt2 = "none")
    {
        setenv("ROMUX_LPT1", ("sim:" + board + lpt1Options).c_str(), 1);
        setenv("ROMUX_LPT2", lpt2.c_str(), 1);
        setenv("ROMUX_LPT3", "none", 1);
        setenv("ROMUX_DELAY_NS", "0", 1);
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        unsetenv("ROMUX_TRACE");
        PlatformStart(product.programName);
        started = true;
        ResetSettings();
    }
    void Stop()
    {
        if (started) PlatformStop();
        started = false;
    }
    // The board's RAM as its file holds it once the platform has let go.
    std::vector<uint8_t> StopAndReadBoard()
    {
        Stop();
        std::ifstream in(board, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::string ScreenRow(int y)
    {
        const uint16_t* cells = VideoMemory(ColourSegment);
        std::string text;
        for (int x = 0; x < ScreenColumns; ++x) text += static_cast<char>(cells[(y - 1) * ScreenColumns + x] & 0xFF);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
};
