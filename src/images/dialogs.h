// The File menu's Load and Save dialogs.
#pragma once

void LoadDialog();
void SaveDialog();
