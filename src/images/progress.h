// The loaders' progress line: " Loading..." blinks while a file goes to the
// board and is rewritten steady, in place, when the load ends. On a terminal
// the part of the file read so far shows beside it meanwhile.
#pragma once
#include "platform/files.h"

#include <cstdint>
#include <string_view>

inline constexpr std::string_view LoadingText = " Loading...";
// What stands right behind it when a load stops.
inline constexpr std::string_view InvalidFileText = "Invalid file type";
inline constexpr std::string_view WriteErrorText = "Writing ROMUX error...";

struct ProgressMark {
    int x, y;
};

// Starts a new line with the blinking text; everything written until
// ReturnToProgress blinks too (the loaders' error texts rely on that).
ProgressMark ShowBlinkingProgress();
// The loader has read count more bytes of its file: a percentage beside the
// text, renewed a few times a second. Not part of the line: a pipe or file
// never sees it, and it is gone before the load's closing text.
void NoteLoadRead(const DosFile& file, uint16_t count);
// Stops the blinking and puts the cursor back where the text began.
void ReturnToProgress(const ProgressMark& mark);
