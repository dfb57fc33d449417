// Placeholder: replaced by the real unit.
#include "app/main_menu.h"

void MainMenuLoop() {}
