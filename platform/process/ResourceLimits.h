#pragma once

// Files a comparison must be able to hold open at once: the two files it
// compares. With fewer, no result can be had.
inline constexpr int kMinimumOpenFiles = 2;

// Lifts this process's soft limit on open files towards its hard limit, so
// that files compared side by side can stay open. Harmless when it cannot.
void RaiseOpenFileLimit();

// Descriptors this process holds open right now, whoever opened them (a
// process can inherit hundreds from whatever started it).
int CountOpenDescriptors();

// How many files one task may hold open at once without starving the rest of
// the process: half of what the descriptor limit leaves free, after the
// descriptors already open and a reserve. Never below kMinimumOpenFiles.
int GetOpenFileBudget();

// Whether kMinimumOpenFiles more descriptors can be had now; tried for real,
// so the limit of the whole system counts too.
bool CanOpenMinimumFiles();

// Has every thread of the process allocate from one heap. A run's threads
// allocate little, and mostly buffers that outlive one size class: with a
// heap per thread, what one thread gives back cannot serve another, and
// the process holds both. Call before any thread starts.
void ShareOneHeap();
