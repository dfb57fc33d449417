// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437 as Unicode: video memory keeps the PC's bytes, and Unicode
// appears only where cells leave for a terminal or a file.
#pragma once
#include <cstdint>
#include <string>

// The glyph the PC shows for a byte; 00h-1Fh and 7Fh as their graphic forms
// (00h as a blank).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte whose glyph is the code point (ASCII as itself); -1 when none.
int UnicodeToCp437(char32_t codePoint);
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends the byte's glyph in UTF-8.
void AppendCp437(std::string& out, uint8_t byte);
