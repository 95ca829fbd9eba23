#pragma once

#include "CString.h"

// The window's own words for the system errors a run, a move to the trash
// and a save can meet, whatever the process's locale. An error not in the
// table gives an empty text: the system's own is used then.
CString JapaneseErrorText(int nError);

// Makes every error text the window shows come from the table above.
void UseJapaneseErrorTexts();
