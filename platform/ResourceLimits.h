#pragma once

// How many files one task may hold open at once without starving the rest of
// the process: half of what the descriptor limit leaves after a reserve.
int GetOpenFileBudget();
