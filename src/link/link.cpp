// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/link.h"

#include "link/known_contents.h"
#include "state/product.h"
#include "platform/ports/port_registers.h"
#include "platform/ports/ports.h"
#include "platform/port_startup.h"
#include "platform/threads.h"

namespace {

// Control register values, with the levels they put on the connector (the
// port inverts STROBE, AUTOFD and SELECT IN, not INIT). Bits 4 and 5 stay 0:
// no interrupt, data lines driven by us.
struct ControlValues {
    uint8_t between;      // 00h: all clocks released
    uint8_t highClock;    // 01h: STROBE low alone
    uint8_t latchPulse;   // 02h: AUTOFD low alone, after the three bytes
    uint8_t byteClock;    // 03h: STROBE and AUTOFD low together
    uint8_t commit;       // 04h: INIT high, stores the byte
    uint8_t rest;         // 08h: SELECT IN low, resting level after an operation
    uint8_t readClock;    // 09h: STROBE low with SELECT IN, next bit onto BUSY
    uint8_t readPrepare;  // 0Ah: AUTOFD low with SELECT IN, board drives BUSY
};
constexpr ControlValues Control{
    0,
    ControlStrobe,
    ControlAutoFeed,
    ControlStrobe | ControlAutoFeed,
    ControlInit,
    ControlResting,
    ControlResting | ControlStrobe,
    ControlResting | ControlAutoFeed,
};

// Settle delays in units, before the product's scale.
constexpr unsigned ClockDelay = 2;
constexpr unsigned CommitDelay = 4;
constexpr unsigned ReadSetupDelay = 2;
constexpr unsigned ReadLineDelay = 1;
constexpr unsigned ReadEnableDelay = 2;

constexpr int BitsPerByte = 8;
constexpr int HighAddressClocks = 24;
constexpr uint8_t D0 = 0x01;
constexpr uint8_t D1 = 0x02;
constexpr uint8_t BothLines = D0 | D1;
constexpr uint8_t StatusBit = 0x80;  // the complement of BUSY
constexpr uint8_t NoBoard = 0xFF;

void Settle(const PortHandle& port, unsigned units) { SettleDelay(port, units * product.delayScale); }

// What the two written registers hold. A write of the value a register
// already holds changes no line, so it is not sent; the settle delay after
// it still is, since it belongs to the edge before. An operation starts
// from what the port's last writes left (the port keeps it); until the
// first write to a port nothing is known, so that write always goes out.
struct HeldValues {
    uint16_t data = NotHeld;
    uint16_t control = NotHeld;
};

HeldValues HeldBy(const PortHandle& port)
{
    return {HeldValue(port, DataRegister), HeldValue(port, ControlRegister)};
}

// Tests that want the step list write for write turn this on.
bool everyStep = false;

// The writes of a byte operation up to its first read are gathered in a run
// and sent at once: a load makes tens of millions of them, and where the
// port takes a run in one call, a call each would cost more than the board's
// work on them.
constexpr int ShiftedBytes = 3;    // the middle and low address bytes, the value
constexpr int WritesPerClock = 3;  // the data lines, the clock, its release
constexpr int LatchWrites = 2;
constexpr int PrepareReadWrites = 7;
constexpr int ShiftOutWrites =
    ShiftedBytes * BitsPerByte * WritesPerClock + LatchWrites + HighAddressClocks * WritesPerClock;
constexpr int MaxRunWrites = ShiftOutWrites + PrepareReadWrites;

// Where the writes of a byte operation go. Straight to the port, write by
// write with each settle delay after it: every real port, and any port that
// is traced or whose delays are watched. Or into a run, which a port that
// takes every line change at once (the simulated board) gets in one call.
struct DirectSink {
    const PortHandle* port;
    DirectSink Out(PortRegister reg, uint8_t value, unsigned) const
    {
        PortOut(*port, reg, value);
        return *this;
    }
    DirectSink Wait(unsigned settle) const
    {
        Settle(*port, settle);
        return *this;
    }
};

struct RunSink {
    PortWrite* at;
    RunSink Out(PortRegister reg, uint8_t value, unsigned settle) const
    {
        *at = PortWrite{static_cast<uint8_t>(reg), value, static_cast<uint8_t>(settle)};
        return {at + 1};
    }
    RunSink Wait(unsigned) const { return *this; }  // nothing settles in a run
};

// The writes of an operation with what they left in the registers: a small
// value handed along and returned, so that the compiler keeps it in
// registers.
template <typename Sink>
struct Writes {
    Sink sink;
    HeldValues held;
    uint8_t resetBits;  // the target's reset line at its level, in every data value

    // Every data register value goes out here.
    Writes Data(uint8_t value, unsigned settle = 0) const
    {
        return Put(DataRegister, held.data, static_cast<uint8_t>(value | resetBits), settle);
    }
    Writes Control(uint8_t value, unsigned settle = 0) const
    {
        return Put(ControlRegister, held.control, value, settle);
    }

private:
    Writes Put(PortRegister reg, uint16_t before, uint8_t value, unsigned settle) const
    {
        Writes next = *this;
        if (before != value || everyStep) {
            next.sink = next.sink.Out(reg, value, settle);
            (reg == DataRegister ? next.held.data : next.held.control) = value;
        }
        if (settle) next.sink = next.sink.Wait(settle);
        return next;
    }
};

// Runs one phase of writes (a function of the writes that gives them back)
// the way the port takes them; what the registers hold after it.
template <typename Phase>
HeldValues WritePhase(const PortHandle& port, HeldValues held, Phase phase)
{
    if (port.writeMany) {
        PortWrite run[MaxRunWrites];
        const Writes<RunSink> end = phase(Writes<RunSink>{{run}, held, port.resetBits});
        port.writeMany(port.context, run, static_cast<int>(end.sink.at - run));
        NoteHeld(port, DataRegister, end.held.data);
        NoteHeld(port, ControlRegister, end.held.control);
        return end.held;
    }
    return phase(Writes<DirectSink>{{&port}, held, port.resetBits}).held;
}

// Eight clocks of b on D0, most significant bit first and complemented; D1
// carries s on the first clock only.
template <typename Writes>
Writes ShiftOutByte(Writes out, uint8_t b, bool s)
{
    uint8_t x = static_cast<uint8_t>(~b);
    uint8_t d1 = s ? D1 : 0;
    for (int k = 0; k < BitsPerByte; ++k) {
        out = out.Data(static_cast<uint8_t>((x >> 7) | d1))
                  .Control(Control.byteClock, ClockDelay)
                  .Control(Control.between);
        x = static_cast<uint8_t>(x << 1);
        d1 = 0;
    }
    return out;
}

// Address bits 16 and 17, complemented, on the first of 24 STROBE clocks.
template <typename Writes>
Writes ShiftOutHigh(Writes out, uint8_t h)
{
    uint8_t lines = static_cast<uint8_t>(~h & BothLines);
    for (int k = 0; k < HighAddressClocks; ++k) {
        out = out.Data(lines).Control(Control.highClock, ClockDelay).Control(Control.between);
        lines = BothLines;
    }
    return out;
}

// The three bytes, the latch pulse, and the high-address word unless the
// board still holds the one this operation needs (the short form).
template <typename Writes>
Writes ShiftOutAddressAndValue(Writes out, int32_t address, uint8_t value, bool refillHigh = true)
{
    const auto a = static_cast<uint32_t>(address);
    const auto low = static_cast<uint8_t>(a);
    const auto middle = static_cast<uint8_t>(a >> 8);
    const auto high = static_cast<uint8_t>(a >> 16);
    out = ShiftOutByte(out, middle, high & 1);
    out = ShiftOutByte(out, low, false);
    out = ShiftOutByte(out, value, false);
    out = out.Control(Control.latchPulse).Control(Control.between);
    return refillHigh ? ShiftOutHigh(out, high) : out;
}

template <typename Writes>
Writes PrepareRead(Writes out)
{
    return out.Control(Control.between, ReadSetupDelay)
        .Data(D1, ReadLineDelay)
        .Control(Control.between)
        .Data(0)  // a low pulse on D1 fetches the byte
        .Data(D1)
        .Control(Control.readPrepare, ReadEnableDelay)
        .Control(Control.rest);
}

uint8_t ShiftInByte(const PortHandle& port, HeldValues held)
{
    Writes<DirectSink> out{{&port}, held, port.resetBits};
    unsigned result = 0;
    for (int k = 0; k < BitsPerByte; ++k) {
        result = (result << 1) | ((PortIn(port, StatusRegister) & StatusBit) ? 1u : 0u);
        out = out.Control(Control.rest).Control(Control.readClock);
    }
    out.Control(Control.rest);
    return static_cast<uint8_t>(result);
}

// The chain note of a port (see NoteChain): what its shift chain holds, so
// that the port can be parked before it is released. The board stores the
// chain whenever INIT rises, and outside the protocol INIT rises too: the
// kernel's claim of a port writes 0Ch, the printer driver pulses INIT. After
// a write the chain holds the pair just stored, harmless; after a read it
// holds the address with 00h, which a stray store would put into the cell.
// Parked, the chain holds the address with the value the cell holds.
constexpr uint32_t NoteAddressMask = LinkAddressMask;
constexpr int NoteAddressShift = 8;
constexpr uint32_t NotePairMask = (NoteAddressMask << NoteAddressShift) | 0xFF;
constexpr uint32_t NoteKnownPair = 1u << 26;  // the pair is one the cell at its address holds
constexpr uint32_t NoteStateMask = 3u << 27;
constexpr uint32_t NoteStored = 1u << 27;  // the chain holds the pair just stored
constexpr uint32_t NoteRead = 2u << 27;    // the chain holds the read's address with 00h
constexpr uint32_t NoteBusy = 3u << 27;    // an operation is under way

constexpr uint32_t Pair(int32_t address, uint8_t value)
{
    return ((static_cast<uint32_t>(address) & NoteAddressMask) << NoteAddressShift) | value;
}
constexpr int32_t PairAddress(uint32_t note)
{
    return static_cast<int32_t>((note >> NoteAddressShift) & NoteAddressMask);
}

// Keeps the pair of the last operation that finished, which the cell still
// holds; before the first one, the address of this one, to be read.
void NoteStart(const PortHandle& port, int32_t address)
{
    const uint32_t note = ChainNote(port);
    const uint32_t pair = (note & NoteKnownPair) ? note & (NotePairMask | NoteKnownPair) : Pair(address, 0);
    NoteChain(port, NoteBusy | pair);
}

uint8_t ReadByte(const PortHandle& port, int32_t address, bool refillHigh, HeldValues held)
{
    held = WritePhase(port, held, [&](auto out) {
        return PrepareRead(ShiftOutAddressAndValue(out, address, 0x00, refillHigh));
    });
    return ShiftInByte(port, held);
}

// The operations that may leave the high-address word out.
HighWordForm highWordForm = HighWordForm::AsRecorded;
constexpr uint32_t HighWordBits = 0x30000;  // A16 and A17

// The word may be left out when the last operation on the port ended whole
// with the same A16 and A17, and the board keeps its word between
// operations. Before the first operation of a run (note 0) nothing is
// known of what the board holds.
bool HighWordHeld(const Board& board, const PortHandle& port, int32_t address)
{
    if (highWordForm == HighWordForm::Full) return false;
    const uint32_t note = ChainNote(port);
    const uint32_t state = note & NoteStateMask;
    if ((state != NoteStored && state != NoteRead) || !(note & NoteKnownPair)) return false;
    if (((static_cast<uint32_t>(PairAddress(note)) ^ static_cast<uint32_t>(address)) & HighWordBits) != 0) return false;
    return highWordForm == HighWordForm::Short || KeepsHighWord(board);
}

// The pair shifted in without a commit, then the resting level. A port
// stopped in the middle of an operation first gets every clock released, so
// that the pair's first clock is a clock. Possibly in a signal handler, in
// the middle of a write: what the registers hold is not taken as known.
void ParkChain(const PortHandle& port, uint32_t note)
{
    const uint32_t state = note & NoteStateMask;
    if (state != NoteRead && state != NoteBusy) return;
    const int32_t address = PairAddress(note);
    auto value = static_cast<uint8_t>(note);
    HeldValues held;
    if (state == NoteBusy) {
        PortOut(port, ControlRegister, Control.between);
        held.control = Control.between;
        if (!(note & NoteKnownPair)) value = ReadByte(port, address, true, held);
        held = {};
    }
    WritePhase(port, held, [&](auto out) { return ShiftOutAddressAndValue(out, address, value).Control(Control.rest); });
}

// The port layer cannot know the chain, so the link tells it how to park.
[[maybe_unused]] const bool parkInstalled = (SetPortPark(ParkChain), true);

}  // namespace

namespace {

Status Answered(uint16_t dataPort) { return PortFailed(dataPort) ? Status::PortStopped : Status::Ok; }

// The target's address or value as the board holds it. The wiring between
// the target's socket and the board exchanges lines in pairs, so the same
// exchange brings a value read from the board back to the target's.
int32_t WiredAddress(const PortHandle& port, int32_t address)
{
    return port.swaps ? SwapAddressLines(*port.swaps, address) : address;
}
uint8_t WiredValue(const PortHandle& port, uint8_t value) { return port.swaps ? SwapDataLines(*port.swaps, value) : value; }

}  // namespace

void LinkSendEveryStep(bool every) { everyStep = every; }

void UseHighWordForm(HighWordForm form) { highWordForm = form; }

Board BoardOfLpt(int lpt) { return {BiosPrinterBase(lpt), lpt, KnownRecordOfLpt(lpt), &AttachedBoardSetup(lpt)}; }

Status LinkWriteByte(const Board& board, int32_t address, uint8_t value)
{
    if (board.dataPort == 0) return Status::NotInstalled;  // never drive base 0
    // The program is on its way out: the port and the record are given back.
    const WorkerStep step;
    if (!step.taken) return Status::LoadStopped;
    const PortHandle port = PortHandleOf(board.dataPort);
    const int32_t wired = WiredAddress(port, address);
    const uint8_t wiredValue = WiredValue(port, value);
    const bool refillHigh = !HighWordHeld(board, port, wired);
    NoteStart(port, wired);
    const HeldValues held = WritePhase(
        port, HeldBy(port), [&](auto out) { return ShiftOutAddressAndValue(out, wired, wiredValue, refillHigh); });
    // Noted before the store: a stray one from here on stores this pair too.
    NoteChain(port, NoteStored | NoteKnownPair | Pair(wired, wiredValue));
    WritePhase(port, held,
               [](auto out) { return out.Control(Control.commit, CommitDelay).Control(Control.rest); });
    // Sent is not taken: the cell is known as read only once it is read.
    // What went after the port stopped may not have arrived at all.
    const Status status = Answered(board.dataPort);
    if (status == Status::Ok)
        NoteSentByte(board, address, value);
    else
        ForgetKnownByte(board, address);
    return status;
}

Status LinkReadByte(const Board& board, int32_t address, uint8_t& value)
{
    value = NoBoard;
    if (board.dataPort == 0) return Status::NotInstalled;
    const WorkerStep step;
    if (!step.taken) return Status::LoadStopped;
    const PortHandle port = PortHandleOf(board.dataPort);
    const int32_t wired = WiredAddress(port, address);
    const bool refillHigh = !HighWordHeld(board, port, wired);
    NoteStart(port, wired);
    const uint8_t wiredValue = ReadByte(port, wired, refillHigh, HeldBy(port));
    NoteChain(port, NoteRead | NoteKnownPair | Pair(wired, wiredValue));
    value = WiredValue(port, wiredValue);
    const Status status = Answered(board.dataPort);
    if (status == Status::Ok) NoteReadByte(board, address, value);
    return status;
}
