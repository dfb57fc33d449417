// The File menu's Save dialog.
#pragma once

void SaveDialog();
