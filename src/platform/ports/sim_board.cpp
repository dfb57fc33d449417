// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/sim_board.h"

#include "platform/ports/sim_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every control line released: STROBE, AUTOFD and SELECT IN high, INIT low.
constexpr uint8_t IdleLevels = ControlLevels(0);
constexpr uint8_t DataD0 = 0x01;
constexpr uint8_t DataD1 = 0x02;
constexpr uint8_t StatusBusyBit = 0x80;

// Three bytes and the high-address word each go through 24-stage shift
// registers; what sits in the last stage when the board latches is the bit
// of the first clock.
constexpr uint32_t ShiftMask = 0xFFFFFF;
constexpr int LastStage = 23;
constexpr uint32_t EarlierStages = ShiftMask >> 1;  // the bits of clocks 2 to 24
constexpr uint32_t AddressMask = BoardSize - 1;
constexpr uint8_t ErasedByte = 0xFF;
constexpr int MaxBoards = 8;
// Two boards are driven from two threads at once (a pair load); each board
// on its own cache line keeps one thread's clocks from stalling the other's.
constexpr std::size_t CacheLine = 64;

struct alignas(CacheLine) SimBoard {
    bool inUse = false;
    int fd = -1;
    uint8_t* ram = nullptr;
    bool stuck = false;
    uint32_t stuckFirst = 0, stuckLast = 0;
    bool absent = false;
    bool highShift = false;
    SimFaults faults;
    unsigned long long flakyReads = 0;  // fetches of the unstable cell so far
    bool clocked = false;     // a shift clock fell, its settle wait still to come
    bool initStore = false;
    ResetLine resetLine{};
    int targetLog = -1;
    // The data lines whose change is more than a bit on its way: D1 (its
    // fall fetches a byte) and the reset line.
    uint8_t watchedLines = DataD1;

    uint8_t data = 0;
    uint8_t control = 0;
    uint32_t byteShift = 0;   // complemented D0 of the byte clocks
    uint32_t bankShift = 0;   // D1 of the byte clocks: the early copy of A16
    uint32_t highShift0 = 0;  // complemented D0 of the high-address clocks: A16
    uint32_t highShift1 = 0;  // complemented D1 of the high-address clocks: A17
    uint16_t latchedLow = 0;
    uint8_t latchedValue = 0;
    bool latchedBank = false;
    bool latchedQuiet = false; // D1 was low on byte clocks 2 to 24
    uint8_t output = 0;       // byte being shifted out on BUSY
    bool driving = false;     // the board drives BUSY; otherwise it floats
};

SimBoard boards[MaxBoards];

uint32_t Shift(uint32_t reg, bool bit) { return ((reg << 1) | (bit ? 1u : 0u)) & ShiftMask; }

bool LastStageBit(uint32_t reg) { return (reg >> LastStage) & 1; }

// The board sees the control lines' levels on the connector, not the
// register's bits.
constexpr bool Low(uint8_t levels, uint8_t line) { return !(levels & line); }
constexpr bool Fell(uint8_t before, uint8_t after, uint8_t line) { return !Low(before, line) && Low(after, line); }
constexpr bool Rose(uint8_t before, uint8_t after, uint8_t line) { return Low(before, line) && !Low(after, line); }

uint32_t Address(const SimBoard& b)
{
    return FaultyAddress(b.faults, (static_cast<uint32_t>(LastStageBit(b.highShift1)) << 17) |
                                       (static_cast<uint32_t>(LastStageBit(b.highShift0)) << 16) | b.latchedLow);
}

// The board only answers when both copies of A16 agree and every clock after
// the first of each word carried its idle level (D1 low on the byte clocks,
// D0 and D1 high on the high-address clocks), so a protocol that puts a bit
// on the wrong clock cannot go unnoticed.
bool Selected(const SimBoard& b)
{
    return b.latchedBank == LastStageBit(b.highShift0) && b.latchedQuiet && (b.highShift0 & EarlierStages) == 0 &&
           (b.highShift1 & EarlierStages) == 0;
}

// What a control register write does on the board, worked out once for
// every pair of old and new line levels: a load makes tens of millions.
enum ControlEvent : uint8_t {
    ClockOutput = 0x01,  // STROBE fell with SELECT IN low: next bit onto BUSY
    ClockByte = 0x02,    // STROBE fell with AUTOFD low: a byte clock
    ClockHigh = 0x04,    // STROBE fell alone: a high-address clock
    LatchBytes = 0x08,   // AUTOFD fell alone
    StartDriving = 0x10, // AUTOFD fell alone with SELECT IN low
    Store = 0x20,        // INIT rose with SELECT IN high
    StoreStray = 0x40,   // INIT rose with SELECT IN low: not the protocol's
    StopDriving = 0x80,  // SELECT IN rose
};

constexpr uint8_t EventsOf(uint8_t beforeControl, uint8_t afterControl)
{
    const uint8_t before = ControlLevels(beforeControl);
    const uint8_t after = ControlLevels(afterControl);
    uint8_t events = 0;
    if (Fell(before, after, ControlStrobe)) {
        if (Low(after, ControlSelectIn))
            events |= ClockOutput;
        else if (Low(after, ControlAutoFeed))
            events |= ClockByte;
        else
            events |= ClockHigh;
    }
    if (Fell(before, after, ControlAutoFeed) && !Low(after, ControlStrobe))
        events |= Low(after, ControlSelectIn) ? StartDriving : LatchBytes;
    if (Rose(before, after, ControlInit)) events |= Low(after, ControlSelectIn) ? StoreStray : Store;
    if (Rose(before, after, ControlSelectIn)) events |= StopDriving;
    return events;
}

constexpr int ControlStates = ControlLines + 1;

struct ControlEvents {
    uint8_t of[ControlStates][ControlStates];
};

constexpr ControlEvents MakeControlEvents()
{
    ControlEvents table{};
    for (int before = 0; before < ControlStates; ++before)
        for (int after = 0; after < ControlStates; ++after)
            table.of[before][after] = EventsOf(static_cast<uint8_t>(before), static_cast<uint8_t>(after));
    return table;
}

constexpr ControlEvents controlEvents = MakeControlEvents();

void ShiftHighWord(SimBoard& b)
{
    b.highShift0 = Shift(b.highShift0, !(b.data & DataD0));
    b.highShift1 = Shift(b.highShift1, !(b.data & DataD1));
}

// On a board that keeps no high word between operations the byte clocks
// reach its register too, so that only the 24 clocks after them leave it
// right. Which kind a board is, a run of writes asks once, out of the
// clocks' way; a single write asks at its byte clock.
enum class HighWord { Kept, Lost, Ask };

template <HighWord kind>
[[gnu::always_inline]] inline void ByteClock(SimBoard& b)
{
    b.byteShift = Shift(b.byteShift, !(b.data & DataD0));
    b.bankShift = Shift(b.bankShift, b.data & DataD1);
    if constexpr (kind == HighWord::Lost) ShiftHighWord(b);
    if constexpr (kind == HighWord::Ask)
        if (b.highShift) ShiftHighWord(b);
    b.clocked = true;
}

void HighClock(SimBoard& b)
{
    ShiftHighWord(b);
    b.clocked = true;
}

void OutputClock(SimBoard& b)
{
    b.output = static_cast<uint8_t>(b.output << 1);
    b.clocked = false;
}

void Clock(SimBoard& b, uint8_t events)
{
    if (events & ClockOutput) {
        OutputClock(b);
    } else if (events & ClockByte) {
        ByteClock<HighWord::Ask>(b);
    } else {
        HighClock(b);
    }
}

// A board too slow for the wait after a shift clock takes the wrong bit on
// each line of that clock.
void TakeWrongBit(SimBoard& b)
{
    if (Low(ControlLevels(b.control), ControlAutoFeed)) {
        b.byteShift ^= 1;
        b.bankShift ^= 1;
    } else {
        b.highShift0 ^= 1;
        b.highShift1 ^= 1;
    }
}

void Latch(SimBoard& b)
{
    b.latchedLow = static_cast<uint16_t>(b.byteShift >> 8);
    b.latchedValue = static_cast<uint8_t>(b.byteShift);
    b.latchedBank = LastStageBit(b.bankShift);
    b.latchedQuiet = (b.bankShift & EarlierStages) == 0;
}

void Commit(SimBoard& b)
{
    const uint32_t address = Address(b);
    if (b.absent || !Selected(b)) return;
    if (b.stuck && address >= b.stuckFirst && address <= b.stuckLast) return;
    b.ram[address & AddressMask] = FaultyData(b.faults, b.latchedValue);
}

constexpr uint8_t AnyClock = ClockOutput | ClockByte | ClockHigh;

// Once per read, when the board takes BUSY to shift the fetched byte out.
void StartDrivingBusy(SimBoard& b)
{
    b.driving = Selected(b);
    if (!b.driving || b.faults.flakyAddress < 0) return;
    const uint32_t address = Address(b) & AddressMask;
    if (address == static_cast<uint32_t>(b.faults.flakyAddress))
        b.output = FlakyData(b.faults, address, ++b.flakyReads, b.output);
}

// Every event of a control write, in the order the board sees them.
[[gnu::noinline]] void ApplyControlEvents(SimBoard& b, uint8_t events)
{
    if (events & AnyClock) Clock(b, events);
    if (events & LatchBytes) Latch(b);
    if (events & StartDriving) StartDrivingBusy(b);
    if ((events & Store) || ((events & StoreStray) && b.initStore)) Commit(b);
    if (events & StopDriving) b.driving = false;
}

// A falling D1 with every control line idle fetches the addressed byte
// into the output register.
[[gnu::noinline]] void DataFell(SimBoard& b)
{
    if ((ControlLevels(b.control) & ControlLines) == IdleLevels)
        b.output = FaultyData(b.faults, b.ram[Address(b) & AddressMask]);
}

// The target's reset pin follows its line.
void ResetLineMoved(const SimBoard& b)
{
    const bool held = (b.data & b.resetLine.mask) == ResetLevelBits(b.resetLine, Target::Held);
    LogTarget(b.targetLog, held ? Target::Held : Target::Running);
}

[[gnu::noinline]] void DataChanged(SimBoard& b, uint8_t before)
{
    if (before & ~b.data & DataD1) DataFell(b);
    if ((before ^ b.data) & b.resetLine.mask) ResetLineMoved(b);
}

uint8_t ReadStatus(const SimBoard& b)
{
    if (b.absent || !b.driving) return StatusBusyBit;
    return b.output & StatusBusyBit;
}

// A load makes tens of millions of writes, nearly all of them a data bit, a
// shift clock or its release: those take a path that calls nothing, and
// everything else goes the long way, out of line so that the short path
// saves no registers for it.
template <HighWord kind>
[[gnu::always_inline]] inline void WriteRegister(SimBoard& b, int reg, uint8_t value)
{
    if (reg == ControlRegister) {
        const uint8_t events = controlEvents.of[b.control & ControlLines][value & ControlLines];
        b.control = value;
        if (events == ClockByte)
            ByteClock<kind>(b);
        else if (events == ClockHigh)
            HighClock(b);
        else if (events == ClockOutput)
            OutputClock(b);
        else if (events != 0)
            ApplyControlEvents(b, events);
        return;
    }
    if (reg == DataRegister) {
        const uint8_t before = b.data;
        b.data = value;
        if ((before ^ value) & b.watchedLines) DataChanged(b, before);
    }
}

void BoardWrite(void* context, int reg, uint8_t value)
{
    WriteRegister<HighWord::Ask>(*static_cast<SimBoard*>(context), reg, value);
}

template <HighWord kind>
void WriteRun(SimBoard& b, const PortWrite* writes, int count)
{
    for (int i = 0; i < count; ++i) WriteRegister<kind>(b, writes[i].reg, writes[i].value);
}

void BoardWriteMany(void* context, const PortWrite* writes, int count)
{
    SimBoard& b = *static_cast<SimBoard*>(context);
    if (b.highShift)
        WriteRun<HighWord::Lost>(b, writes, count);
    else
        WriteRun<HighWord::Kept>(b, writes, count);
}

uint8_t BoardRead(void* context, int reg)
{
    const SimBoard& b = *static_cast<SimBoard*>(context);
    if (reg == DataRegister) return b.data;
    if (reg == ControlRegister) return b.control;
    return ReadStatus(b);
}

void BoardSettled(void* context, unsigned long long nanoseconds)
{
    SimBoard& b = *static_cast<SimBoard*>(context);
    if (b.clocked && ClockTooShort(b.faults, nanoseconds)) TakeWrongBit(b);
    b.clocked = false;
}

// Runs from PlatformStop, possibly in a signal handler: system calls only.
void BoardClose(void* context)
{
    SimBoard& b = *static_cast<SimBoard*>(context);
    if (b.ram) munmap(b.ram, BoardSize);
    if (b.fd >= 0) close(b.fd);  // also drops the lock
    if (b.targetLog >= 0) close(b.targetLog);
    b.ram = nullptr;
    b.fd = -1;
    b.targetLog = -1;
    b.inUse = false;
}

SimBoard* FreeBoard()
{
    for (SimBoard& b : boards)
        if (!b.inUse) return &b;
    return nullptr;
}

// Makes sure the file is a board file; a new (empty) one gets its space
// reserved first, so that a full disk fails here and not on a later store.
bool PrepareFile(int fd, bool& fresh, std::string& error)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    fresh = st.st_size == 0;
    if (fresh) {
        const int rc = posix_fallocate(fd, 0, BoardSize);
        if (rc != 0) {
            error = std::strerror(rc);
            return false;
        }
        return true;
    }
    if (static_cast<size_t>(st.st_size) != BoardSize) {
        error = "not a board file (size " + std::to_string(st.st_size) + ", expected " +
                std::to_string(BoardSize) + ")";
        return false;
    }
    return true;
}

bool MapFile(SimBoard& b, const std::string& path, std::string& error)
{
    b.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (b.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (flock(b.fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno);
        return false;
    }
    bool fresh = false;
    if (!PrepareFile(b.fd, fresh, error)) return false;
    void* map = mmap(nullptr, BoardSize, PROT_READ | PROT_WRITE, MAP_SHARED, b.fd, 0);
    if (map == MAP_FAILED) {
        error = std::strerror(errno);
        return false;
    }
    b.ram = static_cast<uint8_t*>(map);
    if (fresh) std::memset(b.ram, ErasedByte, BoardSize);
    return true;
}

}  // namespace

const PortBackend simBoardBackend{"sim", BoardWrite, BoardRead, BoardClose, true, nullptr, nullptr, BoardWriteMany};

// Only a board that is slower than some settle waits needs to be told them:
// the telling costs a call per clock.
const PortBackend slowSimBoardBackend{"sim", BoardWrite, BoardRead, BoardClose, true, nullptr, BoardSettled};

const PortBackend* SimBoardBackendFor(const SimBoardOptions& options)
{
    return options.faults.slowNanoseconds != 0 ? &slowSimBoardBackend : &simBoardBackend;
}

void* OpenSimBoard(const SimBoardOptions& options, std::string& error)
{
    SimBoard* b = FreeBoard();
    if (!b) {
        error = "too many simulated boards";
        return nullptr;
    }
    *b = SimBoard{};
    b->inUse = true;
    if (!MapFile(*b, options.path, error)) {
        BoardClose(b);
        return nullptr;
    }
    b->stuck = options.stuck;
    b->stuckFirst = static_cast<uint32_t>(options.stuckFirst);
    b->stuckLast = static_cast<uint32_t>(options.stuckLast);
    b->absent = options.absent;
    b->highShift = options.highShift;
    b->faults = options.faults;
    b->flakyReads = 0;
    b->initStore = options.initStore;
    if (IsWired(options.resetLine)) {
        b->resetLine = options.resetLine;
        b->targetLog = OpenTargetLog(options.path, options.resetLine, b->data, error);
        if (b->targetLog < 0) {
            BoardClose(b);
            return nullptr;
        }
        b->watchedLines = static_cast<uint8_t>(DataD1 | options.resetLine.mask);
    }
    return b;
}

bool IsOpenBoardFile(dev_t device, ino_t inode)
{
    for (const SimBoard& b : boards) {
        struct stat info {};
        if (b.inUse && b.fd >= 0 && fstat(b.fd, &info) == 0 && info.st_dev == device && info.st_ino == inode)
            return true;
    }
    return false;
}
