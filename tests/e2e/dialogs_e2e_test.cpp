// The File menu's Load, Save and Fill driven in tmux on the real romux, as a
// user would: keys in, the screen and the board file out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds ScreenTimeout{10};

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// romux in a private tmux server, on an 80x25 pane, with its own board file.
class MenuSession {
public:
    MenuSession()
    {
        dir = fs::temp_directory_path() / ("romux-dialogs-e2e-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        server = "romux-dialogs-" + std::to_string(getpid());
        std::ofstream(dir / "tmux.conf") << "set -g status off\n";
    }
    ~MenuSession()
    {
        Tmux("kill-server");
        fs::remove_all(dir);
    }
    MenuSession(const MenuSession&) = delete;
    MenuSession& operator=(const MenuSession&) = delete;

    void Start()
    {
        std::string program = "env ROMUX_LPT1=sim:" + (dir / "board.ram").string() + " XDG_STATE_HOME=" +
                              dir.string() + " ROMUX_DELAY_NS=0 TERM=tmux-256color LANG=C.UTF-8 " ROMUX_BIN;
        Run("tmux -L " + server + " -f " + (dir / "tmux.conf").string() + " new-session -d -x 80 -y 25 -s t -c " +
            dir.string() + " '" + program + "'");
    }
    void Keys(const std::string& keys) { Tmux("send-keys -t t " + keys); }
    void Type(const std::string& text) { Tmux("send-keys -t t -l '" + text + "'"); }
    std::string Screen() { return Tmux("capture-pane -p -t t"); }

    // Polls until the screen holds the text; false (with the screen in the
    // failure message) when it does not come in time.
    ::testing::AssertionResult WaitFor(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + ScreenTimeout;
        std::string screen;
        while (std::chrono::steady_clock::now() < deadline) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n" << screen;
    }
    ::testing::AssertionResult WaitGone(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + ScreenTimeout;
        std::string screen;
        while (std::chrono::steady_clock::now() < deadline) {
            screen = Screen();
            if (screen.find(text) == std::string::npos) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return ::testing::AssertionFailure() << "\"" << text << "\" stays on the screen:\n" << screen;
    }

    // The File pull-down from the start screen (the bar on Help).
    ::testing::AssertionResult OpenFileMenu()
    {
        Keys("Right Enter");
        return WaitFor("Load file from disk");
    }
    // Esc out of the pull-down, then the bar waits on File again.
    ::testing::AssertionResult CloseFileMenu()
    {
        Keys("Escape");
        return WaitGone("   Shell  ");
    }

    std::string Board(size_t address, size_t count) { return ReadAll(dir / "board.ram").substr(address, count); }

    fs::path dir;

private:
    std::string Tmux(const std::string& arguments) { return Run("tmux -L " + server + " " + arguments + " 2>&1"); }
    std::string server;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class DialogsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        session.Start();
        ASSERT_TRUE(session.WaitFor("ASCII"));
    }
    MenuSession session;
};

TEST_F(DialogsEndToEnd, LoadedHexFileShowsInTheDumpAtItsFirstAddress)
{
    std::ofstream(session.dir / "rom.hex", std::ios::binary)
        << ":04101000DEADBEEFA4\r\n:02101400414257\r\n:00000001FF\r\n";
    // Option, File type: Binary becomes Intel hex.
    session.Keys("Right Right Right Enter");
    ASSERT_TRUE(session.WaitFor(" File      Bin "));
    session.Keys("Down Down Enter");
    ASSERT_TRUE(session.WaitFor(" Intel     Hex "));
    session.Keys("Escape");
    ASSERT_TRUE(session.WaitGone(" Intel     Hex "));
    session.Keys("Left Left Enter");
    ASSERT_TRUE(session.WaitFor("Load file from disk"));
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("FILE NAME :"));
    session.Type("rom.hex");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("Offset    :"));
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("LOAD FILE"));
    ASSERT_TRUE(session.WaitGone("Offset    :")) << "a good load clears the window";
    session.Keys("Escape");
    ASSERT_TRUE(session.WaitGone("LOAD FILE"));
    ASSERT_TRUE(session.CloseFileMenu());
    ASSERT_TRUE(session.WaitFor("  1010 DE AD BE EF 41 42 FF FF - FF"));
    EXPECT_TRUE(session.WaitFor("  1000 FF FF")) << "the page of the first record";
    EXPECT_EQ(session.Board(0x1010, 6), "\xDE\xAD\xBE\xEF\x41\x42");
}

TEST_F(DialogsEndToEnd, FillShowsOnTheBoardAndInTheDump)
{
    ASSERT_TRUE(session.OpenFileMenu());
    session.Keys("Down Down Enter");
    ASSERT_TRUE(session.WaitFor("FILL"));
    ASSERT_TRUE(session.WaitFor("Start Address : "));
    session.Type("1000");
    session.Keys("Enter");
    session.Type("10FF");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("Data     : "));
    session.Type("5A");
    session.Keys("Enter");
    // The box asks for the next fill once this one is done.
    ASSERT_TRUE(session.WaitGone("Data     : "));
    EXPECT_EQ(session.Board(0x1000, 0x100), std::string(0x100, '\x5A'));
    EXPECT_EQ(session.Board(0x0FFF, 1), "\xFF");
    EXPECT_EQ(session.Board(0x1100, 1), "\xFF");
    session.Keys("Escape");
    ASSERT_TRUE(session.WaitGone("FILL"));
    ASSERT_TRUE(session.CloseFileMenu());
    EXPECT_TRUE(session.WaitFor("  1000 5A 5A 5A 5A 5A 5A 5A 5A - 5A"));
    EXPECT_TRUE(session.WaitFor("  10F0 5A 5A 5A 5A 5A 5A 5A 5A - 5A 5A 5A 5A 5A 5A 5A 5A    ZZZZZZZZZZZZZZZZ"));
}

TEST_F(DialogsEndToEnd, SavedRangeMatchesTheBoardFile)
{
    // Something other than erased memory to save: a fill of 100-1FF first.
    ASSERT_TRUE(session.OpenFileMenu());
    session.Keys("Down Down Enter");
    ASSERT_TRUE(session.WaitFor("Start Address : "));
    session.Type("180");
    session.Keys("Enter");
    session.Type("1BF");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("Data     : "));
    session.Type("3C");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitGone("Data     : "));
    session.Keys("Escape");
    ASSERT_TRUE(session.WaitGone("FILL"));

    session.Keys("Up Enter");
    ASSERT_TRUE(session.WaitFor("SAVE to FILE"));
    session.Type("100");
    session.Keys("Enter");
    session.Type("1FF");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitFor("FILE NAME : "));
    session.Type("out.bin");
    session.Keys("Enter");
    ASSERT_TRUE(session.WaitGone("SAVE to FILE"));
    ASSERT_TRUE(session.CloseFileMenu());

    fs::path saved;
    for (const auto& entry : fs::directory_iterator(session.dir))
        if (entry.path().filename() == "OUT.BIN" || entry.path().filename() == "out.bin") saved = entry.path();
    ASSERT_FALSE(saved.empty()) << "no saved file";
    std::string bytes = ReadAll(saved);
    EXPECT_EQ(bytes, session.Board(0x100, 0x100));
    EXPECT_EQ(bytes.substr(0x80, 0x40), std::string(0x40, '\x3C'));
}

}  // namespace
