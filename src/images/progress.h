// The loaders' progress line: " Loading..." blinks while a file goes to the
// board and is rewritten steady, in place, when the load ends.
#pragma once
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
// Stops the blinking and puts the cursor back where the text began.
void ReturnToProgress(const ProgressMark& mark);
