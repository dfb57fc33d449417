// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/console_device.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

std::deque<uint8_t> script;
int bells = 0;
// A key of the script is only reported waiting (to long work that asks
// between bytes) when a test arranged it, after that many polls.
bool keyArranged = false;
std::size_t pollsBeforeKey = 0;

void OutOfKeysAbort()
{
    std::fputs("headless console: the key script ran out\n", stderr);
    std::abort();
}

void (*outOfKeys)() = OutOfKeysAbort;

int ReadScriptedKey()
{
    if (script.empty()) outOfKeys();
    if (script.empty()) return 0x1B;  // a handler that returned: end whatever waits
    uint8_t key = script.front();
    script.pop_front();
    return key;
}

void CountBell() { ++bells; }

bool ScriptedKeyWaiting()
{
    if (!keyArranged) return false;
    if (pollsBeforeKey > 0) {
        --pollsBeforeKey;
        return false;
    }
    keyArranged = false;
    return !script.empty();
}

const ConsoleDevice headlessDevice{
    .name = "headless", .readKey = ReadScriptedKey, .bell = CountBell, .keyWaiting = ScriptedKeyWaiting};

}  // namespace

void UseHeadlessConsole()
{
    script.clear();
    bells = 0;
    keyArranged = false;
    UseConsoleDevice(&headlessDevice);
}

void HeadlessKeys(std::string_view keys)
{
    for (char ch : keys) script.push_back(static_cast<uint8_t>(ch));
}

std::string ExtendedKey(uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

void HeadlessKeyWaitingAfter(std::size_t polls)
{
    keyArranged = true;
    pollsBeforeKey = polls;
}

std::size_t HeadlessKeysLeft() { return script.size(); }

void SetHeadlessOutOfKeys(void (*handler)()) { outOfKeys = handler ? handler : OutOfKeysAbort; }

int HeadlessBellsTaken()
{
    int taken = bells;
    bells = 0;
    return taken;
}
