#pragma once

#include "CDialogBuilder.h"
#include "CInstanceRegistry.h"
#include "CRunWorker.h"

#include <QDialog>
#include <QIcon>

#include <memory>

class CCopyChoices;
class CMoveChosenCommand;
class CNamedEvent;
class CResultChoice;
class CResultList;
class CRunFields;
class CWindowRun;
class IRunWindow;
class IUserDialogs;
class QAction;
class QLabel;
class QPushButton;
struct CRunState;
struct LineFigures;

// The main window: the fields a run is asked for with (CRunFields), Detect
// and the run it starts (CWindowRun), the result list (CResultList), what
// of it is chosen for a clean-up (CResultChoice) and the command that moves
// the chosen copies (CMoveChosenCommand). The window ties them together:
// it starts nothing while something else goes, and closes only once a run
// or a move has stopped.
//
// A run goes on a thread of its own and reaches the window through queued
// calls, so the window is live all along. While a run is going, Detect is
// refused; a cancel (a second start) shows at once; closing the window asks
// first, then stops the run quietly and closes once the run has unwound. A
// group line's detail opens during a run too, from the group the run handed
// over with the line.
class CPairwickDlg : public QDialog
{
    Q_OBJECT

public:
    CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent = nullptr);
    ~CPairwickDlg() override;

    // Folders named on the command line: shown in the fields, nothing starts.
    void FillFolders(const CString& strFolder1, const CString& strFolder2);

    bool IsRunning() const;
    bool IsMoving() const;
    // The copies chosen in each group of the results on screen.
    CCopyChoices& CopyChoices();
    const CCopyChoices& CopyChoices() const;
    // The move of every chosen copy (its progress dialog, for tests).
    CMoveChosenCommand& MoveChosenCommand() { return *m_pMoveChosen; }
    // Only while no run is going: a run owns it.
    const CRunState& RunState() const;
    // What a run does to the window (a benchmark feeds it lines).
    IRunWindow& RunHost();
    // The detection run by default.
    void SetRunProcedure(CRunWorker::RunProcedure run);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void OnDetect();
    void OnOpenGroupDetail();
    void OpenGroupDetail(CEntryList<FileEntry>& group, const CFolderTable& folders, uint32_t nTag, bool bMovesAllowed);
    void OnSaveResults();
    void OnMoveChosen();
    void OnRunCleared();
    bool OnRunEnded(RunOutcome outcome);
    void ShowActivity();
    std::optional<LineFigures> FiguresOf(uint32_t nTag) const;

    CNamedEvent& m_cancelEvent;
    bool m_bCancelEventChecked = false;
    IUserDialogs& m_dialogs;
    QIcon m_hIcon;
    CDialogControls m_controls;
    QLabel* m_pResultFolders;
    QPushButton* m_pDetectButton;
    QPushButton* m_pMoveChosenButton;
    QAction* m_pMoveChosenAction; // the same command in the list's menu, and Delete on the list
    // In this order: the run's state outlives what reads it, and a move
    // still going (it reads the groups) stops and is joined first.
    std::unique_ptr<CRunFields> m_pFields;
    std::unique_ptr<CResultList> m_pList;
    std::unique_ptr<CWindowRun> m_pRun;
    std::unique_ptr<CResultChoice> m_pChoice;
    std::unique_ptr<CMoveChosenCommand> m_pMoveChosen;
    bool m_bCloseWhenRunEnds = false;
    bool m_bCloseWhenMoveEnds = false;
    CInstanceRegistry m_registry;
};
