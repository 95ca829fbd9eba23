#pragma once

struct CRunState;
class IUserDialogs;
class QWidget;

// "Save results...": asks for a file and writes the last run's groups to it
// as the console prints them, text or JSON by the file's extension. A write
// that fails says so and leaves no half-written file behind.
void SaveResults(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state, bool bRunning);
