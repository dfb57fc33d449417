// Placeholder: replaced by the real unit.
#include "images/dialogs.h"

void SaveDialog() {}
