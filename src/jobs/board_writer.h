// The end of every load's chain: each byte written to a board and, with
// verify, read back. Before each byte it asks whether the user wants the
// load to end; a byte sent after the port stopped answering never arrived,
// whatever a read-back says.
#pragma once
#include "images/image_sink.h"
#include "link/link.h"

// The stop question asked before each byte: Ok, or LoadStopped.
using StopCheck = Status (*)();
// Esc in the menu program, a stop signal on the command line.
Status StopBeforeByte();
// A stop signal alone: for a board's own thread, which must not read keys.
Status StopSignalBeforeByte();

struct BoardWriter {
    Board board;
    bool verify = false;
    StopCheck stopCheck = StopBeforeByte;
};
ImageSink BoardSink(BoardWriter& writer);
