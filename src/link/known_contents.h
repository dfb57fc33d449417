// What the program knows each board holds: every byte written to it or read
// from it through a port, in any mode, kept for the port form behind the
// port (one record per device or board file) from run to run. A port that is
// not installed keeps no record. Delta loads trust it only after a sample.
#pragma once
#include <cstdint>

// The link tells it every byte on its way to or from the board at portBase.
void NoteKnownByte(uint16_t portBase, int32_t address, uint8_t value);
// The value the board at portBase is known to hold at address (bits 18 and
// up do not reach the board); false when it is not known.
bool KnownByte(uint16_t portBase, int32_t address, uint8_t& value);
// True when the port keeps a record at all.
bool HasKnownRecord(uint16_t portBase);
// Nothing of the board is known any more (it was found to differ).
void ForgetKnownContents(uint16_t portBase);
// Lets go of every record; they are on disk already. Run at exit.
void CloseKnownContents();
