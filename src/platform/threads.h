// SPDX-License-Identifier: GPL-2.0-or-later
// Worker threads for long link work.
#pragma once
#include <thread>

// Starts body in a thread that takes no signals, so that a stop always
// reaches the thread that can give up a blocked read; the new one polls
// StopSignal. False when no thread could be made.
bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument);
// The same for one of several workers of a job that run side by side
// (worker counted from 0): when the process may use two CPUs or more, each
// worker runs on one of its own (the worker'th of the allowed set, round
// again when there are more workers than CPUs), so that the workers never
// wait for each other's time slices. Otherwise it runs where it is put.
bool StartWorkerThread(std::thread& thread, void (*body)(void*), void* argument, int worker);
// The CPUs this process may run on (at least 1).
int UsableCpus();
