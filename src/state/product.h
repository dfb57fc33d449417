// SPDX-License-Identifier: GPL-2.0-or-later
// Everything that differs between romux and romuxpp, as constants.
#pragma once
#include <array>
#include <cstdint>

struct Product {
    const char* programName;    // "ROMUX" / "ROMUXPP", as the usage text names it
    const char* version;        // "1.1" / "2.1", as the banner and --version give it
    unsigned delayScale;        // every settle delay of the link is multiplied by this
    bool selfCheck;             // checks its own file's CRC at start-up
    const char* bannerProduct;  // banner line 2 content, 42 characters
    const char* bannerMaker;    // banner line 3 content, 42 characters
    const char* title1;         // menu screen row 1
    const char* title2;         // menu screen row 2 (maker line)
    std::array<const char*, 6> usageExamples;  // usage lines 3 to 8
};

inline constexpr Product romuxProduct{
    "ROMUX",
    "1.1",
    1,
    true,
    " VL-ROMUX                    Version 1.1  ",
    " Made by the ROMUX developers, 1995       ",
    "                            EPROM Emulator VL-ROMUX",
    "                       by the ROMUX developers",
    {
        "        ROMUX                    ; For menu drive",
        "        ROMUX filename           ; Load binary file",
        "        ROMUX filename -h        ; Load intel hex format file",
        "        ROMUX filenaem -h nnnnn  ; nnnnn = offset address(Hex)",
        "        ROMUX filename -s        ; Load Motorola hex format file",
        "        ROMUX filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2",
    },
};

inline constexpr Product romuxppProduct{
    "ROMUXPP",
    "2.1",
    2,
    false,
    " VL-ROMUXPP                  Version 2.1  ",
    " Made by the ROMUX developers, 1998       ",
    "                      EPROM Emulator VL-ROMUX VER 2.1 DP2",
    "                      by the ROMUX developers, for 8 and 16 bit CPUs     ",
    {
        "        ROMUXPP                    ; For menu drive",
        "        ROMUXPP filename           ; Load binary file",
        "        ROMUXPP filename -h        ; Load intel hex format file",
        "        ROMUXPP filenaem -h nnnnn  ; nnnnn = offset address(Hex)",
        "        ROMUXPP filename -s        ; Load Motorola hex format file",
        "        ROMUXPP filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2",
    },
};

// The one this program was built as (defined in product_romux.cpp or
// product_romuxpp.cpp; tests link the romux one).
extern const Product& product;
