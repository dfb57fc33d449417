// The File menu's Load dialog.
#pragma once

void LoadDialog();
