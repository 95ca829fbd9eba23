#pragma once

#include "CBulkTrashMove.h"

#include <QString>

#include <vector>

struct CRunState;
class CCopyChoices;

// A size as the windows write it for a Japanese desktop.
QString DataSizeText(uint64_t nBytes);

// The question before every chosen copy goes: how many and how big, the
// first ten paths, and, in a two-folder run, how many groups would keep no
// member in folder 1.
QString MoveChosenConfirmation(const CRunState& state, const CCopyChoices& choices);

// The progress dialog's text.
QString MoveChosenProgress(const BulkMoveCount& done, const BulkMoveCount& total);

// What the message after a move says, empty when there is nothing to say:
// whether it was stopped and how far it came, then every chosen file left
// where it was, with why. Read before the results are taken in (it names
// the members by their positions at the start).
QString MoveChosenOutcome(const CRunState& state, const std::vector<GroupMoveResult>& results, bool bStopped,
                          const BulkMoveCount& total);
