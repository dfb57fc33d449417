// Placeholder: replaced by the real unit.
#include "screen/menus.h"

MenuTable mainMenu{};
MenuTable fileMenu{};
MenuTable optionsMenu{};
const StatusTexts fileMenuStatus{};
const StatusTexts optionsMenuStatus{};
void MenuBar(int16_t&, int, int, int, int, const MenuTable&, int16_t) {}
void PullDownMenu(int16_t&, char& key, int, int, int, int, MenuTable&, const StatusTexts&) { key = 0x1B; }
