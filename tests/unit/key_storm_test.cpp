// SPDX-License-Identifier: GPL-2.0-or-later
// Random keys over the whole menu program: every key a keyboard gives, in
// any order, must leave the program answering. A run ends only when every
// key was taken; each time the program quits it is started again with the
// rest, as a user would.
#include "fixtures.h"

#include "app/main_menu.h"
#include "platform/ports/sim_board.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace testkit;

namespace {

constexpr size_t StormKeys = 100000;
constexpr size_t KeysPerSeed = 25000;
constexpr size_t KeysPerChunk = 50;
constexpr size_t MaxPollsBeforeKey = 1024;
// No chunk of keys takes nearly this long: the longest work a key can start
// is a Fill or Save of the whole 128 KB.
constexpr auto HangTime = std::chrono::seconds(60);

// The extended keys a PC keyboard gives, by scan code: Ctrl+@, Alt letters
// (rows Q to P, A to L, Z to M), F1 to F10, the cursor block, Ctrl+Home/End.
constexpr std::array<uint8_t, 48> ExtendedScans = {
    3,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47,
    48, 49, 50, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 117};
constexpr uint8_t CursorScans[] = {ScanUp, ScanDown, ScanLeft, ScanRight, ScanHome, ScanEnd, ScanPgUp, ScanPgDn};

// One key drawn by kind, weighted so that the storm reaches deep into the
// dialogs: moving and Enter often, Esc seldom enough that a dialog is
// filled in before it is left. Printable keys leave out the path
// separators, so that every name the dialogs are given stays in the
// scratch folder; hex digits come often, so that addresses are taken.
std::string DrawKey(std::mt19937& random)
{
    static const std::string hexDigits = "0123456789ABCDEFabcdef";
    const uint32_t kind = random() % 100;
    if (kind < 25) return KeyOf(static_cast<ScanCode>(CursorScans[random() % std::size(CursorScans)]));
    if (kind < 33) return KeyOf(static_cast<ScanCode>(ExtendedScans[random() % ExtendedScans.size()]));
    if (kind < 48) return "\r";
    if (kind < 53) return "\x1B";
    if (kind < 56) return "\t";
    if (kind < 60) return "\x08";
    if (kind < 75) return std::string(1, hexDigits[random() % hexDigits.size()]);
    if (kind < 78) return std::string(1, static_cast<char>(0x80 + random() % 0x80));
    char printable = 0;
    do printable = static_cast<char>(0x20 + random() % 0x5F);
    while (printable == '/' || printable == '\\');
    return std::string(1, printable);
}

// Where the storm is; a watch thread ends the test with the seed and chunk
// at hand when no chunk is asked for within HangTime.
std::atomic<uint32_t> stormSeed{0};
std::atomic<size_t> chunksGiven{0};
std::atomic<bool> stormOver{false};

// Keys in chunks of KeysPerChunk. Now and then the next key is typed while
// long work runs (a Fill, a Save), after up to MaxPollsBeforeKey bytes: the
// work takes it then, and stops when it is Esc.
std::vector<Stage> StormChunks(uint32_t seed, size_t count)
{
    std::mt19937 random(seed);
    std::vector<Stage> chunks;
    std::string chunk;
    for (size_t i = 0; i < count; ++i) {
        chunk += DrawKey(random);
        if ((i + 1) % KeysPerChunk != 0 && i + 1 != count) continue;
        const bool typedDuringWork = random() % 2 == 0;
        const size_t polls = random() % MaxPollsBeforeKey;
        chunks.push_back({std::move(chunk), [typedDuringWork, polls] {
                              ++chunksGiven;
                              if (typedDuringWork) HeadlessKeyWaitingAfter(polls);
                          }});
        chunk.clear();
    }
    return chunks;
}

void WatchForHang()
{
    size_t seen = chunksGiven.load();
    auto since = std::chrono::steady_clock::now();
    while (!stormOver.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t now = chunksGiven.load();
        if (now != seen) {
            seen = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > HangTime) {
            std::fprintf(stderr, "key storm: no key taken for %lld s, seed %u, in chunk %zu\n",
                         static_cast<long long>(HangTime.count()), stormSeed.load(), now);
            std::abort();
        }
    }
}

class KeyStorm : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        // Options > Port reaches LPT2, a cable with no board on it: every
        // tool meets a port that does not answer too.
        emptyCable.emplace(scratch->path + "/lpt2.ram",
                           BoardOnLptOptions{.lpt = 2, .sim = {.path = {}, .absent = true}, .select = false});
        here.emplace(scratch->path);
        // File > Shell runs the real /bin/sh: with nothing to read it ends
        // at once, wherever the tests were started from.
        keyboard = dup(STDIN_FILENO);
        int nothing = open("/dev/null", O_RDONLY);
        ASSERT_GE(nothing, 0);
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    void TearDown() override
    {
        if (keyboard >= 0) {
            dup2(keyboard, STDIN_FILENO);
            close(keyboard);
        }
        here.reset();
        emptyCable.reset();
        MenuScreenTest::TearDown();
    }

    // A new start of the program on the same board and folder.
    void StartAgain()
    {
        ResetConsole();
        ResetSettings();
        ResetMenus();
        SetWindow(1, 1, 80, 25);
    }

    // Runs the program over the chunks until all keys are taken; the number
    // of times it quit.
    int Storm(const std::vector<Stage>& chunks, uint32_t seed)
    {
        int quits = 0;
        size_t next = 0;
        while (next < chunks.size() || HeadlessKeysLeft() != 0) {
            const uint8_t startAttribute = textAttr;
            std::vector<Stage> rest(chunks.begin() + static_cast<long>(next), chunks.end());
            ScriptRun run = RunKeyScript([] { MainMenuLoop(); }, std::move(rest), Shots::None);
            next = chunks.size() - run.stagesLeft;
            if (!run.returned) break;
            ++quits;
            for (uint16_t cell : Screen())
                if (cell != (startAttribute << 8 | ' ')) {
                    ADD_FAILURE() << "seed " << seed << ": quit " << quits << " left the screen " << std::hex
                                  << cell << " instead of clear in " << int(startAttribute);
                    break;
                }
            StartAgain();
        }
        EXPECT_EQ(next, chunks.size()) << "seed " << seed;
        EXPECT_EQ(HeadlessKeysLeft(), 0u) << "seed " << seed;
        return quits;
    }

    std::optional<BoardOnLpt> emptyCable;
    std::optional<CurrentDir> here;
    int keyboard = -1;
};

TEST_F(KeyStorm, HundredThousandRandomKeysLeaveTheProgramAnswering)
{
    stormOver = false;
    std::thread watch(WatchForHang);
    int quits = 0;
    for (uint32_t seed = 1; seed <= StormKeys / KeysPerSeed; ++seed) {
        stormSeed = seed;
        chunksGiven = 0;
        const std::vector<Stage> chunks = StormChunks(seed, KeysPerSeed);
        quits += Storm(chunks, seed);
        EXPECT_EQ(std::filesystem::file_size(dir / "board.ram"), BoardSize) << "seed " << seed;
    }
    stormOver = true;
    watch.join();
    // A storm that never reached Quit would test little of the restarts.
    EXPECT_GT(quits, 10);
}

}  // namespace
