#pragma once

struct CRunState;
class CTaggedLineModel;
class IUserDialogs;
class QWidget;

// "Save results...": asks for a file and writes the last run's groups to it
// as the console prints them, text or JSON by the file's extension: the
// groups whose lines the list still shows, and in a two-folder run's JSON
// the files only in folder 2 while their line is shown. A write that fails
// says so and leaves no half-written file behind.
void SaveResults(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state, const CTaggedLineModel& lines,
                 bool bRunning);

// The only-in-2 list's own window saves that list, as the console's
// --only-in-2 prints it.
void SaveOnlyIn2(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state);
