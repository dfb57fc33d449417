// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard and line input.
#pragma once
#include <cstdint>
#include <string>

enum ScanCode : uint16_t {
    ScanAltA = 30,
    ScanF1 = 59,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanCtrlEnd = 117,
    ScanCtrlHome = 119,
};

constexpr char KeyEnter = 0x0D;
constexpr char KeyEsc = 0x1B;
constexpr char KeyBackspace = 0x08;
// What InputLine gives when the user pressed Esc.
inline const std::string EscText(1, KeyEsc);

uint16_t ReadKeyCode(char& key);
// Whether the user wants long work over the link to end: Esc in the menu
// program (other keys that came meanwhile are dropped), or SIGINT/SIGTERM
// during a command-line load.
bool StopRequested();
std::string InputLine(std::string& text, uint8_t maximum);
