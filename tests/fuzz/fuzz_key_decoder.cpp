// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the key decoder: any terminal input ends in keys, swallowed
// sequences and the end, never a crash or a read that makes no progress.
// Input bytes: 00h-FEh are characters; FFh makes the next byte a curses
// function key code (KEY_MIN + byte); a byte of 80h-9Fh after FFh is a gap
// between two key presses instead.
#include "platform/console/key_decoder.h"

#include <curses.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

constexpr uint8_t Escape = 0xFF;
constexpr int Gap = -1;

struct FuzzSource {
    std::deque<TermInput> inputs;
    std::size_t reads = 0;
};

bool FuzzNext(void* context, bool wait, TermInput& input)
{
    auto& source = *static_cast<FuzzSource*>(context);
    ++source.reads;
    while (!source.inputs.empty() && source.inputs.front().value == Gap) {
        if (!wait) return false;
        source.inputs.pop_front();
    }
    if (source.inputs.empty()) return false;
    input = source.inputs.front();
    source.inputs.pop_front();
    return true;
}

void FuzzUnget(void* context, TermInput input) { static_cast<FuzzSource*>(context)->inputs.push_front(input); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzSource source;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == Escape && i + 1 < size) {
            uint8_t next = data[++i];
            if (next >= 0x80 && next < 0xA0)
                source.inputs.push_back({Gap, false});
            else
                source.inputs.push_back({KEY_MIN + next, true});
        } else {
            source.inputs.push_back({data[i], false});
        }
    }
    KeySource keys{&source, FuzzNext, FuzzUnget};
    PcKey key{};
    std::size_t decoded = 0;
    for (Decoded result; (result = DecodeKey(keys, key)) != Decoded::End;) {
        if (result == Decoded::Key && key.character == 0 && key.scanCode == 0) std::abort();  // extended: a scan code
        if (++decoded > size + 1) std::abort();  // each result uses input
    }
    if (source.reads > 4 * size + 4) std::abort();  // no reading in circles
    return 0;
}
