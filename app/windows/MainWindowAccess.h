#pragma once

class CDialogControls;

// What a screen reader calls each control of the main window: a name that
// says which folder it serves, where the visible texts of the two folders'
// controls are the same.
void NameMainWindowControls(const CDialogControls& controls);

// Tab goes as the eye reads the window: the folders' column from the top,
// then the list, then the buttons under it.
void OrderMainWindowTabs(const CDialogControls& controls);
