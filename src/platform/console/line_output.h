// The line-output console device for command-line mode.
#pragma once
// Line output to stdout, teletype style; for command-line mode. Each screen
// row goes out as a line of UTF-8 when a line feed leaves it, up to the
// furthest column written on it; bells follow the row's text. A row still
// open when the device closes goes out as a last line. On a terminal the
// text shows as it is written (a move back: carriage return and rewrite;
// blink: SGR 5), leaving the same text visible.
void UseLineConsole();
