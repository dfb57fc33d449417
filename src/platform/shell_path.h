// Tests point the shell item at another program (one that ends at once, or
// one that does not exist) instead of the user's interactive /bin/sh.
#pragma once

void SetCommandInterpreter(const char* path);
