#pragma once

#include "CTaggedLineModel.h"

class QTreeView;

// The result list's columns beside each line (the size of one file, the
// room the copies beyond one take, the copies chosen) and sorting by them:
// a click on a header sorts by its column and a second one turns the order
// round; the first column's header gives the lines' own order back. From
// the keyboard, Ctrl+1 to Ctrl+4 on the list do what a click on the first to
// fourth header does; each header's tip names its key.
void SetUpResultColumns(QTreeView& list, CTaggedLineModel& lines, LineFiguresOf figuresOf);

// Sorting is offered only while no search is filling the list.
void AllowResultSorting(QTreeView& list, bool bAllowed);

// The header shows the lines' own order (a new search starts in it).
void ShowOwnOrder(QTreeView& list);
