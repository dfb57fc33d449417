// SPDX-License-Identifier: GPL-2.0-or-later
// What a load takes a file as, and which of its bytes a board gets: the
// names the menu's Options and the command line's letters share.
#pragma once
#include <cstdint>

enum LoadMethod : int16_t { Odd = 1, Even = 2, All = 3 };
enum FileType : char { Binary = 'B', IntelHex = 'H', MotorolaS = 'S', ElfImage = 'F' };

// Highest emulator address the tools use (128 KB).
constexpr int32_t MemoryTop = 0x1FFFF;
