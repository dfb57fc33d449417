// SPDX-License-Identifier: GPL-2.0-or-later
// Worker threads for long link work.
#pragma once
#include <thread>

// Starts body in a thread that takes no signals, so that a stop always
// reaches the thread that can give up a blocked read; the new one polls
// StopSignal. False when no thread could be made.
bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument);
// The CPUs this process may run on (at least 1).
int UsableCpus();
