#include "platform/console/console_device.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

std::deque<uint8_t> script;
int bells = 0;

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

const ConsoleDevice headlessDevice{.name = "headless", .readKey = ReadScriptedKey, .bell = CountBell};

}  // namespace

void UseHeadlessConsole()
{
    script.clear();
    bells = 0;
    UseConsoleDevice(&headlessDevice);
}

void HeadlessKeys(std::string_view keys)
{
    for (char ch : keys) script.push_back(static_cast<uint8_t>(ch));
}

std::string ExtendedKey(uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

std::size_t HeadlessKeysLeft() { return script.size(); }

void SetHeadlessOutOfKeys(void (*handler)()) { outOfKeys = handler ? handler : OutOfKeysAbort; }

int HeadlessBellsTaken()
{
    int taken = bells;
    bells = 0;
    return taken;
}
