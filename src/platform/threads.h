// SPDX-License-Identifier: GPL-2.0-or-later
// Worker threads for long link work.
#pragma once
#include <thread>

// Starts body in a thread that takes no signals, so that a stop always
// reaches the thread that can give up a blocked read; the new one polls
// StopSignal. False when no thread could be made.
bool StartThreadWithoutSignals(std::thread& thread, void (*body)(void*), void* argument);
// The same for one of the workers of a job that run side by side (worker
// counted from 0 of workers): when the process may use two CPUs or more,
// each worker runs on CPUs of its own, a share of the allowed set that no
// other worker of the job has (every workers'th CPU of it from the
// worker'th; with two CPUs, one each), so that the workers never wait for
// each other's time slices. Otherwise it runs where it is put.
bool StartWorkerThread(std::thread& thread, void (*body)(void*), void* argument, int worker, int workers);
// The CPUs this process may run on (at least 1).
int UsableCpus();

// A worker's link work goes in steps (one byte operation each), so that the
// way out on a signal can wait until no worker is in the middle of one
// before it gives back the ports and the records the workers touch. Outside
// a worker a step is always taken and never waited for.
// False once the steps are closed: the operation is not to begin.
bool EnterWorkerStep();
void LeaveWorkerStep();
// No step begins any more; waits until the steps under way are done, at
// most limitNs. Lock-free: it may run in a signal handler.
void CloseWorkerSteps(long limitNs);

// One operation as a step, for the scope it is declared in.
struct WorkerStep {
    const bool taken = EnterWorkerStep();
    WorkerStep() = default;
    WorkerStep(const WorkerStep&) = delete;
    WorkerStep& operator=(const WorkerStep&) = delete;
    ~WorkerStep() { LeaveWorkerStep(); }
};
