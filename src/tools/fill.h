// Fill: one byte over a range of emulator memory.
#pragma once

void FillMemory();
