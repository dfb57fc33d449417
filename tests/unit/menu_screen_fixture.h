// A headless screen and a simulated board in a temporary file, for the tests
// of the menu program's screens. The board is reached only through the real
// link, and a counting wrapper tells how often the program read it.
#pragma once
#include "state/settings.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"
#include "platform/console/video.h"
#include "screen/keys.h"
#include "screen/menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace menutest {

constexpr uint16_t Lpt1Base = 0x378;

// Thrown when the program waits for a key the script does not hold: the test
// then looks at the screen as the user would see it at that wait.
struct KeysRanOut {};

inline void ThrowKeysRanOut() { throw KeysRanOut{}; }

// What the board holds at address before a test changes it.
inline uint8_t Pattern(int32_t address)
{
    return static_cast<uint8_t>(address ^ (address >> 8) ^ (address >> 16) ^ 0x5A);
}

struct CountingBoard {
    void* board = nullptr;
    long statusReads = 0;
    long writes = 0;
};

inline CountingBoard countingBoard;

inline void CountWrite(void* context, int reg, uint8_t value)
{
    auto* counting = static_cast<CountingBoard*>(context);
    ++counting->writes;
    simBoardBackend.write(counting->board, reg, value);
}

inline uint8_t CountRead(void* context, int reg)
{
    auto* counting = static_cast<CountingBoard*>(context);
    if (reg == StatusRegister) ++counting->statusReads;
    return simBoardBackend.read(counting->board, reg);
}

inline void CloseCounting(void* context)
{
    auto* counting = static_cast<CountingBoard*>(context);
    simBoardBackend.close(counting->board);
    counting->board = nullptr;
}

inline const PortBackend countingBackend{"counting sim", CountWrite, CountRead, CloseCounting};

inline std::string KeyOf(ScanCode scan) { return ExtendedKey(static_cast<uint8_t>(scan)); }
inline std::string Keys(ScanCode scan, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) keys += KeyOf(scan);
    return keys;
}

class MenuScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetConsole();
        UseHeadlessConsole();
        SetHeadlessOutOfKeys(ThrowKeysRanOut);
        SetDelayUnit(0);
        savedMain = mainMenu;
        savedFile = fileMenu;
        savedOptions = optionsMenu;
        dir = std::filesystem::temp_directory_path() / ("romux-menu-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(counter++));
        std::filesystem::create_directories(dir);
        boardPath = (dir / "board.ram").string();
        std::vector<char> ram(BoardSize);
        for (size_t a = 0; a < BoardSize; ++a) ram[a] = static_cast<char>(Pattern(static_cast<int32_t>(a)));
        std::ofstream(boardPath, std::ios::binary).write(ram.data(), static_cast<std::streamsize>(ram.size()));
        OpenBoard();
        ResetSettings();
        SelectPort(Lpt1Base);
        ForgetTraffic();
        LinkReadByte(0);
        statusReadsPerByte = countingBoard.statusReads;
        writesPerByteRead = countingBoard.writes;
        ASSERT_GT(statusReadsPerByte, 0);
        ForgetTraffic();
    }

    void TearDown() override
    {
        DetachAllPorts();
        SetHeadlessOutOfKeys(nullptr);
        mainMenu = savedMain;
        fileMenu = savedFile;
        optionsMenu = savedOptions;
        std::filesystem::remove_all(dir);
    }

    void OpenBoard()
    {
        SimBoardOptions options;
        options.path = boardPath;
        std::string error;
        countingBoard = CountingBoard{};
        countingBoard.board = OpenSimBoard(options, error);
        ASSERT_NE(countingBoard.board, nullptr) << error;
        AttachPort(1, Lpt1Base, &countingBackend, &countingBoard);
    }

    // Sets bytes of the board file directly, as a board prepared beforehand.
    void Poke(int32_t address, std::initializer_list<uint8_t> bytes)
    {
        std::fstream file(boardPath, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(address);
        for (uint8_t b : bytes) file.put(static_cast<char>(b));
    }

    std::vector<uint8_t> BoardFile() const
    {
        std::ifstream file(boardPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    long BytesRead() const { return countingBoard.statusReads / statusReadsPerByte; }
    void ForgetTraffic() { countingBoard.statusReads = countingBoard.writes = 0; }

    // Runs body until it returns or waits for a key the script lacks.
    template <typename Body>
    bool RunWithKeys(const std::string& keys, Body body)
    {
        HeadlessKeys(keys);
        try {
            body();
        } catch (const KeysRanOut&) {
            return false;
        }
        return true;
    }

    static uint16_t Cell(int x, int y) { return VideoMemory(ColourSegment)[(y - 1) * ScreenColumns + (x - 1)]; }
    static uint8_t Attr(int x, int y) { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    static char Char(int x, int y) { return static_cast<char>(Cell(x, y) & 0xFF); }
    // Screen text of row y, columns x1 to x2 (from 1).
    static std::string Text(int y, int x1, int x2)
    {
        std::string text;
        for (int x = x1; x <= x2; ++x) text += Char(x, y);
        return text;
    }
    static std::vector<uint16_t> Screen(int firstRow = 1, int lastRow = ScreenRows)
    {
        const uint16_t* cells = VideoMemory(ColourSegment);
        return {cells + (firstRow - 1) * ScreenColumns, cells + lastRow * ScreenColumns};
    }

    // "" when the screens are the same, else the first cell that differs.
    static std::string ScreenDiff(const std::vector<uint16_t>& got, const std::vector<uint16_t>& expected)
    {
        for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
            if (got[i] != expected[i]) {
                char text[96];
                std::snprintf(text, sizeof text, "column %zu row %zu: %04X, expected %04X", i % 80 + 1, i / 80 + 1,
                              got[i], expected[i]);
                return text;
            }
        return "";
    }

    std::filesystem::path dir;
    std::string boardPath;
    long statusReadsPerByte = 1;
    long writesPerByteRead = 0;
    MenuTable savedMain, savedFile, savedOptions;
    static inline int counter = 0;
};

}  // namespace menutest
