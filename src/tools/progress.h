// SPDX-License-Identifier: GPL-2.0-or-later
// The loaders' progress line: " Loading..." blinks while a file goes to the
// board and is rewritten steady, in place, when the load ends, followed by
// the outcome in the words of its file type. On a terminal the part of the
// file read so far shows beside it meanwhile.
#pragma once
#include "images/image_sink.h"
#include "images/image_types.h"

#include <chrono>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view LoadingText = " Loading...";
// A compare writes nothing: its line must not read as a load.
inline constexpr std::string_view ComparingText = " Comparing...";

struct ProgressMark {
    int x, y;
};

// A sink that covers another and shows the progress line from the file's
// open on.
struct LoadProgress {
    CoveringSink cover;  // first, as every covering sink's
    std::string_view text = LoadingText;  // kept by ShowingProgress
    bool shown = false;
    ProgressMark mark{};
    bool noted = false;
    std::chrono::steady_clock::time_point lastNote{};
};
ImageSink ShowingProgress(LoadProgress& progress, const ImageSink& covered);

// The closing text of a load that shows its progress: for a binary file the
// steady " Loading..." (and " Stopped"), with its bell; for a hex file that,
// the refusal, "  complete       " and the closing bell line. A binary load's
// caller tells the rest of the outcome.
void EndBinaryProgress(const LoadProgress& progress, const Outcome& outcome);
void EndHexProgress(const LoadProgress& progress, const Outcome& outcome);
void EndProgress(const LoadProgress& progress, FileType type, const Outcome& outcome);
// A compare's: the steady text, the refusal of a file that was refused
// behind it, and the bell; never a word of completion, as the compare's
// own line tells what it found.
void EndCompareProgress(const LoadProgress& progress, const Outcome& outcome);

// Starts a new line with the blinking text; everything written until
// ReturnToProgress blinks too (the loaders' error texts rely on that).
ProgressMark ShowBlinkingProgress(std::string_view text = LoadingText);
// Stops the blinking and puts the cursor back where the text began.
void ReturnToProgress(const ProgressMark& mark);
