// SPDX-License-Identifier: GPL-2.0-or-later
// The console on the user's terminal through ncursesw. Video memory stays
// the screen model; a copy of what the terminal shows lets each redraw write
// only the cells that changed. Keys go through the key decoder to become
// the PC's characters and scan codes.
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/terminal.h"
#include "platform/console/cp437.h"
#include "platform/console/key_decoder.h"
#include "platform/console/screen_text.h"
#include "platform/console/video.h"

#include <curses.h>
#include <term.h>
#undef bell  // term.h's macro for the capability would take the device's hook of that name
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

namespace {

constexpr int NeededColumns = 80;
constexpr int NeededRows = 24;   // row 25 may be left out
constexpr int EscDelayMs = 25;   // a lone Esc must not feel late
constexpr long PresentIntervalNs = 50'000'000;
constexpr long KeyPollIntervalNs = 50'000'000;  // long work asks for Esc once a byte; curses is asked this often
constexpr int EndOfInputErrors = 50;  // reads failing in a row: the terminal is gone
constexpr int ResizeCheckMs = 200;    // a key wait looks at the size this often
constexpr uint8_t CursorOffBit = 0x20;  // in the start line, as the CRT controller takes it
constexpr int TallCursorLines = 3;      // shapes taller than this show as a block

enum class Colours { None, Eight, Sixteen };

// PC colour order to curses' (blue and red change places).
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct TerminalState {
    bool open = false;       // curses owns the terminal
    bool suspended = false;  // handed to a child program
    bool keepScreen = false;
    bool unicode = true;     // wide glyphs; false: ACS line drawing
    Colours colours = Colours::None;
    SCREEN* screen = nullptr;
    uint16_t shown[ScreenCells] = {};
    bool shownValid = false;
    uint8_t shownMode = 0;   // the two modes read the same attribute differently
    int cursorMode = -1;     // last curs_set value
    bool tooSmall = false;
    std::deque<uint8_t> keys;              // bytes of a key still to hand out
    std::deque<TermInput> pushedBack;
    timespec lastPresent{};
    timespec lastKeyPoll{};
    bool dirty = false;
    bool presentAtOnce = false;            // the first output after a key shows at once
    termios savedModes{};
    char resetSequence[256] = {};
    std::size_t resetLength = 0;
};

TerminalState terminal;

long NanosecondsSince(const timespec& then)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then.tv_sec) * 1'000'000'000L + (now.tv_nsec - then.tv_nsec);
}

// ---- Cells to curses --------------------------------------------------------

// Pair numbers: with 16 colours every foreground has its own; with 8 the
// bright ones share and add A_BOLD. Pair 0 cannot be set, so in that case
// grey on black (the usual text) takes it and black on black takes 64 - 8.
short PairFor(int foreground, int background)
{
    if (terminal.colours == Colours::Sixteen) return static_cast<short>(1 + foreground * 8 + background);
    int pair = (foreground & 7) * 8 + background;
    if (pair == 7 * 8) return 0;
    if (pair == 0) return 7 * 8;
    return static_cast<short>(pair);
}

void InitColourPairs()
{
    if (terminal.colours == Colours::Sixteen) {
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                init_pair(PairFor(fg, bg), static_cast<short>(cursesColour[fg & 7] + 8 * (fg >> 3)), cursesColour[bg]);
    } else if (terminal.colours == Colours::Eight) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int fg = 0; fg < 8; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                if (PairFor(fg, bg) != 0) init_pair(PairFor(fg, bg), cursesColour[fg], cursesColour[bg]);
    }
}

Colours ChooseColours()
{
    if (!has_colors() || start_color() == ERR) return Colours::None;
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) return Colours::Sixteen;
    if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) return Colours::Eight;
    return Colours::None;
}

// The monochrome adapter reads attributes its own way: 70h reverse, 01h
// underline, x0h/x8h with black foreground and background invisible.
attr_t MonochromeAttributes(uint8_t attribute, short& pair)
{
    pair = PairFor(7, 0);
    attr_t attrs = A_NORMAL;
    if ((attribute & 0x77) == 0) attrs |= A_INVIS;
    else if ((attribute & 0x70) == 0x70) attrs |= A_REVERSE;
    else if ((attribute & 0x07) == 0x01) attrs |= A_UNDERLINE;
    if (attribute & IntensityBit) attrs |= A_BOLD;
    return attrs;
}

attr_t CellAttributes(uint8_t attribute, short& pair)
{
    attr_t attrs = attribute & BlinkBit ? A_BLINK : A_NORMAL;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (BiosVideoMode() == MonoTextMode) return attrs | MonochromeAttributes(attribute, pair);
    pair = 0;
    if (terminal.colours == Colours::None) {
        if (background != 0) attrs |= A_REVERSE;
        if (foreground & IntensityBit) attrs |= A_BOLD;
        return attrs;
    }
    pair = PairFor(foreground, background);
    if (terminal.colours == Colours::Eight && (foreground & IntensityBit)) attrs |= A_BOLD;
    return attrs;
}

struct AcsGlyph {
    const char* bytes;  // code page 437 characters drawn with it
    char letter;        // its letter in the alternate character set
};

// Without wide characters the line drawing comes from the terminal's
// alternate character set; double lines show single.
chtype AcsFor(uint8_t ch)
{
    static const AcsGlyph table[] = {
        {"\xB3\xBA", 'x'},         {"\xC4\xCD", 'q'},         {"\xDA\xD5\xD6\xC9", 'l'}, {"\xBF\xB8\xB7\xBB", 'k'},
        {"\xC0\xD4\xD3\xC8", 'm'}, {"\xD9\xBE\xBD\xBC", 'j'}, {"\xC3\xC6\xC7\xCC", 't'}, {"\xB4\xB5\xB6\xB9", 'u'},
        {"\xC2\xD1\xD2\xCB", 'w'}, {"\xC1\xCF\xD0\xCA", 'v'}, {"\xC5\xD8\xD7\xCE", 'n'}, {"\xB0\xB1\xB2", 'a'},
        {"\xDB\xDC\xDD\xDE\xDF\xFE", '0'}, {"\x18", '-'}, {"\x19", '.'}, {"\x1A", '+'}, {"\x1B", ','},
        {"\xF8", 'f'},             {"\xF1", 'g'},             {"\x07\xF9\xFA", '~'},
    };
    if (ch >= 0x20 && ch < 0x7F) return ch;
    for (const auto& entry : table)
        if (ch != 0 && std::strchr(entry.bytes, ch)) return NCURSES_ACS(entry.letter);
    return ch == 0 || ch == 0xFF ? ' ' : '?';
}

void DrawCell(int x, int y, uint16_t cell)
{
    short pair = 0;
    attr_t attrs = CellAttributes(static_cast<uint8_t>(cell >> 8), pair);
    auto ch = static_cast<uint8_t>(cell);
    // The bottom-right cell reports ERR but is shown: the result is ignored.
    if (terminal.unicode) {
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
        cchar_t wide{};
        setcchar(&wide, glyph, attrs, pair, nullptr);
        mvadd_wch(y, x, &wide);
    } else {
        mvaddch(y, x, AcsFor(ch) | attrs | COLOR_PAIR(pair));
    }
}

// ---- Redraw -------------------------------------------------------------------

void ShowEnlargeRequest()
{
    erase();
    std::string request = "Please enlarge the terminal to at least 80 x 24";
    std::string now = "(it is " + std::to_string(COLS) + " x " + std::to_string(LINES) + " now)";
    int y = LINES / 2 - 1;
    mvaddstr(y < 0 ? 0 : y, std::max(0, (COLS - static_cast<int>(request.size())) / 2), request.c_str());
    mvaddstr(y + 1, std::max(0, (COLS - static_cast<int>(now.size())) / 2), now.c_str());
    curs_set(0);
    terminal.cursorMode = 0;
    refresh();
}

int RowsShown() { return LINES < ScreenRows ? LINES : ScreenRows; }

void PlaceCursor()
{
    uint8_t start = 0;
    uint8_t end = 0;
    GetCursorShape(start, end);
    int x = WindowLeft() + WhereX() - 1;
    int y = WindowTop() + WhereY() - 1;
    bool visible = start <= end && !(start & CursorOffBit) && y <= RowsShown();
    int mode = !visible ? 0 : end - start > TallCursorLines ? 2 : 1;
    if (mode != terminal.cursorMode) {
        curs_set(mode);
        terminal.cursorMode = mode;
    }
    if (visible) move(y - 1, x - 1);
}

void Present()
{
    if (!terminal.open || terminal.suspended) return;
    terminal.tooSmall = LINES < NeededRows || COLS < NeededColumns;
    clock_gettime(CLOCK_MONOTONIC, &terminal.lastPresent);
    terminal.dirty = false;
    terminal.presentAtOnce = false;
    if (terminal.tooSmall) {
        terminal.shownValid = false;
        ShowEnlargeRequest();
        return;
    }
    if (terminal.shownMode != BiosVideoMode()) terminal.shownValid = false;
    terminal.shownMode = BiosVideoMode();
    if (!terminal.shownValid) erase();
    const uint16_t* cells = ActiveVideoMemory();
    for (int y = 0; y < RowsShown(); ++y)
        for (int x = 0; x < ScreenColumns; ++x) {
            int index = y * ScreenColumns + x;
            if (terminal.shownValid && terminal.shown[index] == cells[index]) continue;
            DrawCell(x, y, cells[index]);
            terminal.shown[index] = cells[index];
        }
    terminal.shownValid = true;
    PlaceCursor();
    refresh();
}

// Long work writes progress texts without waiting for keys: they show at
// most every PresentIntervalNs, and at once when they follow a key.
void OutputDone()
{
    terminal.dirty = true;
    if (terminal.presentAtOnce || NanosecondsSince(terminal.lastPresent) >= PresentIntervalNs) Present();
}

// A tick comes before work that may block (a file read that waits), so
// what is pending shows now rather than after it; without new output it
// costs nothing.
void Tick()
{
    if (terminal.dirty) Present();
}

void Repaint()
{
    terminal.shownValid = false;
    clearok(curscr, TRUE);
    Present();
}

// ---- Keys ---------------------------------------------------------------------

// The resize signal can come just before the read blocks, and curses then
// reports it only with the next key: a key wait also compares the size
// itself, so an enlarged terminal leaves the request without a key.
void FollowSizeChange()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resize_term(size.ws_row, size.ws_col);
    Repaint();
}

bool TerminalNext(void*, bool wait, TermInput& input)
{
    if (!terminal.pushedBack.empty()) {
        input = terminal.pushedBack.front();
        terminal.pushedBack.pop_front();
        return true;
    }
    timeout(wait ? ResizeCheckMs : 0);
    for (int errors = 0; errors < EndOfInputErrors;) {
        wint_t ch = 0;
        timespec asked{};
        clock_gettime(CLOCK_MONOTONIC, &asked);
        int result = get_wch(&ch);
        if (result == ERR) {
            if (!wait) return false;
            // A wait that ran its time is no failure; one that ends at once
            // is a terminal that has gone.
            if (NanosecondsSince(asked) >= ResizeCheckMs * 1'000'000L / 2) {
                errors = 0;
                FollowSizeChange();
            } else {
                ++errors;
            }
            continue;
        }
        if (result == KEY_CODE_YES && ch == KEY_RESIZE) {
            Repaint();
            continue;
        }
        input = TermInput{static_cast<int>(ch), result == KEY_CODE_YES};
        return true;
    }
    return false;
}

void TerminalUnget(void*, TermInput input) { terminal.pushedBack.push_front(input); }

const KeySource terminalKeys{nullptr, TerminalNext, TerminalUnget};

// The terminal has gone (hung up, input closed): nothing can answer the
// program any more.
[[noreturn]] void TerminalLost()
{
    CloseConsoleDevice();
    std::exit(1);
}

void QueueKey(const PcKey& key)
{
    terminal.keys.push_back(key.character);
    if (key.character == 0) terminal.keys.push_back(key.scanCode);
}

int ReadTerminalKey()
{
    if (terminal.keys.empty()) {
        PcKey key{};
        for (;;) {
            Decoded result = DecodeKey(terminalKeys, key);
            if (result == Decoded::End) TerminalLost();
            if (result == Decoded::Key && !terminal.tooSmall) break;
        }
        QueueKey(key);
    }
    uint8_t byte = terminal.keys.front();
    terminal.keys.pop_front();
    if (terminal.keys.empty()) terminal.presentAtOnce = true;
    return byte;
}

// Asked between the bytes of long work: what curses already has is looked
// at without waiting, and only every KeyPollIntervalNs, so that a byte costs
// no more than a clock read. A key that arrived waits for ReadTerminalKey.
bool TerminalKeyWaiting()
{
    if (!terminal.keys.empty()) return true;
    if (terminal.pushedBack.empty()) {
        if (NanosecondsSince(terminal.lastKeyPoll) < KeyPollIntervalNs) return false;
        clock_gettime(CLOCK_MONOTONIC, &terminal.lastKeyPoll);
        TermInput input{};
        if (!TerminalNext(nullptr, false, input)) return false;
        terminal.pushedBack.push_back(input);
    }
    // Decoded now, so that input which makes no key (an unknown sequence)
    // cannot leave the caller's key read waiting.
    PcKey key{};
    if (DecodeKey(terminalKeys, key) != Decoded::Key || terminal.tooSmall) return false;
    QueueKey(key);
    return true;
}

// A terminfo string, or null when the terminal has none.
const char* Capability(const char* name)
{
    const char* value = tigetstr(name);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// Sequences terminfo may not name (tmux passes them whatever TERM says).
void DefineMissingKeys()
{
    const struct {
        const char* sequence;
        int code;
    } fallbacks[] = {
        {"\033[1~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME}, {"\033[7~", KEY_HOME},
        {"\033[4~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},  {"\033[8~", KEY_END},
        {"\033OM", KEY_ENTER},
    };
    for (const auto& key : fallbacks)
        if (key_defined(key.sequence) == 0) define_key(key.sequence, key.code);
    // Ctrl+Home and Ctrl+End: their codes differ between terminfo entries.
    const struct {
        const char* capability;
        const char* sequence;
        uint8_t scanCode;
    } controlKeys[] = {{"kHOM5", "\033[1;5H", 119}, {"kEND5", "\033[1;5F", 117}};
    int ownCode = KEY_MAX + 1;
    for (const auto& key : controlKeys) {
        const char* sequence = Capability(key.capability);
        int code = key_defined(sequence ? sequence : key.sequence);
        if (code <= 0) {
            for (char* bound; (bound = keybound(ownCode, 0)) != nullptr; ++ownCode) std::free(bound);
            define_key(key.sequence, ownCode);
            code = ownCode++;
        }
        MapFunctionKey(code, PcKey{0, key.scanCode});
    }
}

// ---- Giving the terminal back -------------------------------------------------

// Copies a terminfo string without its padding ($<...>).
void AppendCapability(const char* name)
{
    const char* value = Capability(name);
    if (!value) return;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        if (terminal.resetLength + 1 < sizeof terminal.resetSequence)
            terminal.resetSequence[terminal.resetLength++] = *p;
    }
}

void PrepareReset()
{
    terminal.resetLength = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(name);
}

// Run from the platform's cleanup stack, perhaps inside a signal handler:
// only write() and tcsetattr(), with what was prepared at start.
void RestoreTerminalModes()
{
    if (!terminal.open) return;
    terminal.open = false;
    if (!terminal.suspended) {
        ssize_t written = write(STDOUT_FILENO, terminal.resetSequence, terminal.resetLength);
        (void)written;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
}

// The alternate screen is gone after endwin, so the page that is to stay
// is printed again on the normal screen.
void PrintKeptScreen()
{
    bool bright = terminal.colours == Colours::Sixteen;
    int rows = RowsShown();
    std::string page = "\033[H\033[2J";
    for (int y = 1; y <= rows; ++y) page += "\033[" + std::to_string(y) + ";1H" + RowTextWithColours(y, bright);
    int cursorY = WindowTop() + WhereY() - 1;
    int cursorX = WindowLeft() + WhereX() - 1;
    if (cursorY > rows) cursorY = rows;
    page += "\033[" + std::to_string(cursorY) + ";" + std::to_string(cursorX) + "H";
    std::fwrite(page.data(), 1, page.size(), stdout);
    std::fflush(stdout);
}

void CloseTerminal()
{
    if (!terminal.open) return;
    if (!terminal.suspended) endwin();
    terminal.open = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal.savedModes);
    if (terminal.keepScreen) PrintKeptScreen();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
}

void Bell() { beep(); }

void Suspend()
{
    if (!terminal.open || terminal.suspended) return;
    def_prog_mode();
    endwin();
    terminal.suspended = true;
}

void Resume()
{
    if (!terminal.open || !terminal.suspended) return;
    reset_prog_mode();
    terminal.suspended = false;
    terminal.cursorMode = -1;
    Repaint();
}

const ConsoleDevice terminalDevice{.name = "terminal",
                                   .ownsTerminal = true,
                                   .present = Present,
                                   .readKey = ReadTerminalKey,
                                   .bell = Bell,
                                   .close = CloseTerminal,
                                   .flush = OutputDone,
                                   .tick = Tick,
                                   .suspend = Suspend,
                                   .resume = Resume,
                                   .keyWaiting = TerminalKeyWaiting};

// Wide glyphs need a UTF-8 character type; C.UTF-8 stands in for a locale
// that has none.
bool SetUpUnicode()
{
    std::setlocale(LC_CTYPE, "");
    auto isUtf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
    if (isUtf8()) return true;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && isUtf8()) return true;
    std::setlocale(LC_CTYPE, "");
    return false;
}

// A terminal that cannot place its cursor (dumb, a printing terminal)
// cannot show a screen.
bool CanAddressCursor()
{
    return Capability("cup") != nullptr;
}

// Start-up warnings went to standard error; the full screen would hide them
// before anyone could read them.
void LetWarningsBeRead()
{
    std::fputs("Press Enter to continue...", stderr);
    std::fflush(stderr);
    int ch = 0;
    while ((ch = std::getchar()) != EOF && ch != '\n') {
    }
}

}  // namespace

bool UseTerminalConsole()
{
    if (terminal.open) return true;
    if (!OnATerminal()) return false;
    if (ConsoleStartupWarnings() > 0) LetWarningsBeRead();
    if (tcgetattr(STDIN_FILENO, &terminal.savedModes) != 0) return false;
    terminal.unicode = SetUpUnicode();
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (!terminal.screen) return false;
    set_term(terminal.screen);
    if (!CanAddressCursor()) {
        endwin();
        delscreen(terminal.screen);
        terminal.screen = nullptr;
        return false;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Every refresh runs to its end, keys waiting or not: curses would give
    // one up while input is pending, and under a burst of keys (a paste,
    // keys typed while the shell started) the terminal could go on showing
    // a screen the program has left.
    typeahead(-1);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(EscDelayMs);
    terminal.colours = ChooseColours();
    InitColourPairs();
    DefineMissingKeys();
    PrepareReset();
    terminal.open = true;
    terminal.suspended = false;
    terminal.shownValid = false;
    terminal.cursorMode = -1;
    terminal.keys.clear();
    terminal.pushedBack.clear();
    PushConsoleCleanup(RestoreTerminalModes);
    UseConsoleDevice(&terminalDevice);
    Present();
    return true;
}

void KeepScreenOnExit() { terminal.keepScreen = true; }

bool OnATerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

const char* TerminalTypeProblem()
{
    static std::string reason;
    if (terminal.open) return nullptr;
    const char* type = std::getenv("TERM");
    if (!type || !*type) return "TERM is not set";
    int status = 0;
    if (setupterm(type, STDOUT_FILENO, &status) != OK) {
        reason = "TERM=" + std::string(type) + " is a terminal type this machine does not know";
        return reason.c_str();
    }
    const bool addressable = CanAddressCursor();
    del_curterm(cur_term);
    if (addressable) return nullptr;
    reason = "TERM=" + std::string(type) + " cannot place the cursor";
    return reason.c_str();
}
