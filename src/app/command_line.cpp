// Placeholder: replaced by the real unit.
#include "app/command_line.h"

void ShowBanner() {}
int RunCommandLine(const std::vector<std::string>&) { return 1; }
