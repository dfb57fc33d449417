// SPDX-License-Identifier: GPL-2.0-or-later
// The headless console device, for tests: video memory only, keys from a script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Headless device: video memory only, keys from a script.
void UseHeadlessConsole();
// Appends bytes to the key script: ordinary keys as their character, an
// extended key as 0 then its scan code (see ExtendedKey).
void HeadlessKeys(std::string_view keys);
std::string ExtendedKey(uint8_t scanCode);
std::size_t HeadlessKeysLeft();
// Keys of the script are never waiting for KeyWaiting unless arranged: from
// this call, the first polls answer no and the next one yes (when the script
// holds a key); after that one, no again until the next arrangement. Long
// work polls once a byte, so polls is also the number of bytes done.
void HeadlessKeyWaitingAfter(std::size_t polls);
// Called when a read finds the script empty; the default prints a message
// and aborts, so that a test that runs out of keys fails instead of hanging.
void SetHeadlessOutOfKeys(void (*handler)());
// Bells sounded since the last call (headless device only).
int HeadlessBellsTaken();
