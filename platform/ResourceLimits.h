#pragma once

// Lifts this process's soft limit on open files towards its hard limit, so
// that files compared side by side can stay open. Harmless when it cannot.
void RaiseOpenFileLimit();

// How many files one task may hold open at once without starving the rest of
// the process: half of what the descriptor limit leaves after a reserve.
int GetOpenFileBudget();
