#pragma once

#include "CString.h"

class QDialog;
class QLabel;

// Under the status: the folders the results on screen come from. A run
// refused for its folder fields leaves the results of the run before, and
// this says which folders those are.
QLabel* CreateResultFoldersLabel(QDialog& window);

// strFolder2 empty: a run of one folder.
void ShowResultFolders(QLabel& label, const CString& strFolder1, const CString& strFolder2);
