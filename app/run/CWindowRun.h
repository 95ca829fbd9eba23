#pragma once

#include "CRunState.h"
#include "CRunWorker.h"
#include "CancelSignal.h"
#include "IRunWindow.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CResultList;
class IUserDialogs;
class QLabel;
class QWidget;
struct LineFigures;

// A run as the main window hosts it: started with the request the fields
// gave, it goes on a thread of its own (CRunWorker) and reaches the window
// through queued calls, so the window stays live all along. Its lines go to
// the result list, its progress to the status line, its boxes to the
// owner; a cancel (a second start) shows at once. What the rest of the
// window does about a run is said through the events.
class CWindowRun : public QObject, public IRunWindow
{
    Q_OBJECT

public:
    struct Events
    {
        std::function<void()> cleared;             // this run's results replace those on screen
        std::function<void()> removable;           // lines may be taken off from now on
        std::function<bool(RunOutcome)> ended;     // false: the window closes, nothing more is said
    };

    CWindowRun(QWidget& owner, CNamedEvent& cancelEvent, IUserDialogs& dialogs, CResultList& list, QLabel& status,
               Events events);
    ~CWindowRun() override;

    void Start(const RunRequest& request);
    bool IsRunning() const { return m_bRunning; }
    // Stops the run quietly (the window is closing); it says so at once.
    void Abandon();
    // The last run's state; only while no run is going (a run owns it).
    // The pointer itself stays: each run leaves a state of its own in it.
    const std::shared_ptr<CRunState>& State() const { return m_pState; }
    // Folders 1 and 2 as the last run read them.
    const std::pair<CString, CString>& RunFolders() const { return m_runFolders; }
    bool WasFiltered() const { return m_bRunFiltered; }
    // The group a line names while the run goes: only those it handed over.
    const CEntryList<FileEntry>* HandedGroup(uint32_t nTag) const;
    const CFolderTable* HandedFolders() const { return m_pHandedFolders; }
    void SetRunProcedure(CRunWorker::RunProcedure run) { m_worker->SetRunProcedure(std::move(run)); }

    // What the run does to the window, on the window's thread.
    void ClearResultList() override;
    void AddResultLine(const CString& strText, uint32_t nTag) override;
    void SetStatusText(const CString& strText) override;
    void EnableRemoveCommand() override;
    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                      const CFolderTable& folders) override;
    void RunEnded(RunOutcome outcome, std::exception_ptr error) override;

private:
    void ShowStopped();
    void WatchForCancel();
    void ShowSkippedEntries();
    void ShowUnexpectedError(std::exception_ptr error);

    QWidget& m_owner;
    CCancelSignal m_cancel;
    IUserDialogs& m_dialogs;
    CResultList& m_list;
    QLabel& m_status;
    Events m_events;
    // The worker's, taken back when a run ends (a run left behind in a
    // stuck request keeps its own and leaves a new one).
    std::shared_ptr<CRunState> m_pState = std::make_shared<CRunState>();
    std::pair<CString, CString> m_runFolders;
    bool m_bRunFiltered = false;
    bool m_bRunning = false;
    bool m_bStopShown = false; // the run was asked to stop: its progress no longer shows
    int m_nWaitCursors = 0;
    QTimer m_cancelWatch;      // while a run goes: a second start's cancel, seen at once
    // The groups of this run's group lines, by tag, as the run handed them over.
    std::vector<const CEntryList<FileEntry>*> m_handedGroups;
    const CFolderTable* m_pHandedFolders = nullptr;
    const CEntryList<FileEntry>* m_pHandedOnlyIn2 = nullptr;
    std::vector<SkippedEntry> m_allSkipped; // what the last run could not look at, all of it
    // Last: the run's thread is stopped and joined before anything it uses goes.
    std::unique_ptr<CRunWorker> m_worker;
};
