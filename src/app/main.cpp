#include "app/settings.h"
#include "platform/machine.h"

#include <cstdio>

int main(int, char**)
{
    std::puts("romux: not built yet");
    return 0;
}
