#pragma once

#include "CNamedEvent.h"
#include "IRunHost.h"

// True when someone has raised the cancel signal. Never waits.
inline bool PollCancel(const CNamedEvent& cancel)
{
    return cancel.IsRaised();
}

// Clears the signal and tells the user the run was stopped.
void ReportCancel(IRunHost& host, CNamedEvent& cancel);
