// The settle delays' busy wait: never shorter than asked.
#pragma once

// Safe in a signal handler.
void BusyWait(unsigned long long nanoseconds);
