// SPDX-License-Identifier: GPL-2.0-or-later
// The page-printer console device: screens as plain text when output is not a terminal.
#pragma once
// For output that is not a terminal: every key wait prints the screen as
// plain UTF-8 text (trailing blanks and empty rows at the bottom left out,
// an empty line between pages) and answers with a blank key; a wait with
// nothing new on the screen is answered with Esc. The last screen is printed
// when the device closes, unless it was printed already.
void UsePagePrinterConsole();
