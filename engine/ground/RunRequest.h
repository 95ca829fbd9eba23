#pragma once

#include "CString.h"
#include "FilterSettings.h"

// What a run is asked to do, as its host read it when the run was asked
// for. The run is handed it whole, keeps its own copy, and never asks its
// host for an input again.
struct RunRequest
{
    CString strFolder1;
    CString strFolder2;               // empty: a run over folder 1 alone
    bool bIncludeSubfolders = true;
    bool bIncludeSubfolders2 = true;  // folder 2's own switch
    FilterSettings filters;           // what the run leaves out
    // Lets a second thread list folders and read files ahead of the run's
    // own thread. Nothing a run shows or leaves depends on it, only its speed.
    bool bSecondThread = HasSecondCore();

    static bool HasSecondCore();
};
