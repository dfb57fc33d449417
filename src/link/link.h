// SPDX-License-Identifier: GPL-2.0-or-later
// The bit-serial protocol to the emulator board over a printer port. The
// port is resolved from its base word once per byte operation; each
// operation is whole in itself, so two threads may drive two ports at once.
#pragma once
#include "platform/ports/board_setup.h"
#include "platform/status.h"

#include <cstdint>

// The address bits that reach the board (0 to 17); the rest are never sent.
constexpr int LinkAddressLines = 18;
constexpr int32_t LinkAddressMask = (int32_t{1} << LinkAddressLines) - 1;

struct KnownRecord;  // what the program knows the board holds (known_contents.h)

// A board on a printer port: what the link and the messages need of it.
struct Board {
    uint16_t dataPort = 0;           // the port's base word; 0: not installed, never driven
    int lpt = 1;                     // LPT1..3, for the messages
    KnownRecord* record = nullptr;   // null: the port keeps no record
    const BoardSetup* setup = nullptr;  // as its port form says it is set up; null: nothing said
};

// The board on LPTn (1..3), installed or not, with its record and setup.
Board BoardOfLpt(int lpt);
// The EPROM type the board is set for; null when its port form says none.
inline const EpromType* EpromTypeOf(const Board& board) { return board.setup ? board.setup->type : nullptr; }

// The address and the value are the target's (the board's wiring may swap
// lines between it and the target's socket); the record keeps them so too.
// Each gives Ok, NotInstalled (nothing was sent; a read gives FFh) or
// PortStopped: the port stopped answering, so that what was sent from then
// on never arrived and a value read is not the board's.
Status LinkWriteByte(const Board& board, int32_t address, uint8_t value);
Status LinkReadByte(const Board& board, int32_t address, uint8_t& value);
// A write that leaves its register as it is changes no line and is not
// sent. Turned on, every write of the sequences goes out, for a test that
// wants the step list write for write.
void LinkSendEveryStep(bool every);
// Which operations leave out the 24 high-address clocks when A16 and A17
// are those of the operation before on that port: as the board's record
// says (only a board that -a found to keep its word), none, or all (what
// -a tries the board with).
enum class HighWordForm { AsRecorded, Full, Short };
void UseHighWordForm(HighWordForm form);
// The value alone, for work that asks the port's state on its own.
inline uint8_t LinkReadValue(const Board& board, int32_t address)
{
    uint8_t value = 0;
    LinkReadByte(board, address, value);
    return value;
}
