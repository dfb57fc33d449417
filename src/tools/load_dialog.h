// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu's Load dialog.
#pragma once
#include "images/image_sink.h"
#include "jobs/chain.h"
#include "jobs/image_file.h"

void LoadDialog();

// One load as the dialog runs it: the plan's file through its board's
// chain (a byte landing on another stops it), with the progress line and
// the closing texts of its type; the dump opens next where the load began.
LoadReport LoadPlanIntoMemory(const Plan& plan);
// The same for the image on the current board as the settings have it.
Outcome LoadIntoMemory(const ImageFile& image);
// The image to end in the board's place, with the same texts.
Outcome LoadIntoMemory(const ImageFile& image, const ImageSink& end);
