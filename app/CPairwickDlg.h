#pragma once

#include "CCopyChoices.h"
#include "CDialogBuilder.h"
#include "CFolderField.h"
#include "CInstanceRegistry.h"
#include "CListRefreshPacer.h"
#include "CRunState.h"
#include "CRunWorker.h"
#include "CTaggedLineModel.h"
#include "CancelSignal.h"
#include "CopyChoiceMenu.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CMoveChosenCommand;
class IUserDialogs;
struct MoveAftermath;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

// The main window: the folder fields, the Detect command and the result
// list. It owns the state of the runs it hosts and shows what they do.
//
// A run goes on a thread of its own (CRunWorker) and reaches the window
// through queued calls, so the window is live all along. While a run is
// going, Detect is refused; a cancel (a second start) shows at once; closing
// the window asks first, then stops the run quietly and closes once the run
// has unwound. A group line's detail opens during a run too, from the group
// the run handed over with the line.
class CPairwickDlg : public QDialog, public IRunWindow
{
    Q_OBJECT

public:
    CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent = nullptr);
    ~CPairwickDlg() override;

    bool IsRunning() const { return m_bRunning; }
    bool IsMoving() const;
    // The copies chosen for the trash in each group of the last run.
    CCopyChoices& CopyChoices() { return m_copyChoices; }
    // The move of every chosen copy (its progress dialog, for tests).
    CMoveChosenCommand& MoveChosenCommand() { return *m_pMoveChosen; }
    // Only while no run is going: a run owns it.
    const CRunState& RunState() const { return *m_pState; }
    // The copies chosen in each group of the results on screen.
    const CCopyChoices& CopyChoices() const { return m_copyChoices; }
    // The detection run by default.
    void SetRunProcedure(CRunWorker::RunProcedure run) { m_worker->SetRunProcedure(std::move(run)); }

    // What a run does to the window, on the window's thread.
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

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void OnInitDialog();
    void OnPickFolder(CFolderField& target);
    void OnDetect();
    bool ReadFilters(FilterSettings& filters);
    void OnOpenGroupDetail();
    void OpenGroupDetail(CEntryList<FileEntry>& group, const CFolderTable& folders, uint32_t nTag, bool bMovesAllowed);
    void OnDropFiles(const std::vector<CString>& paths, CFolderField& target);
    void OnRemoveSelectedLine();
    void OnSaveResults();
    void OnChooseCopies(std::optional<CopyChoiceRule> rule);
    void OnMoveChosen();
    void UpdateCleanUpCommands();
    void ShowMoveAftermath(const MoveAftermath& aftermath);
    void SettleAfterDetail(uint32_t nTag);
    void ShowOnlyIn2Change();

    static QString PickerStartFolder(const CFolderField& field);
    int SelectedRow() const;
    std::optional<LineFigures> FiguresOf(uint32_t nTag) const;
    void ShowChoices();
    void SpanOnlyIn2Line();
    void ShowSummary();
    void OfferCleanUp(bool bOffered);
    void ShowStopped();
    void WatchForCancel();
    void ShowQueuedLinesWhenDue();
    void ShowQueuedLines();
    void ShowSkippedEntries();
    void ShowOnlyIn2Withheld();
    void ShowUnexpectedError(std::exception_ptr error);

    CNamedEvent& m_cancelEvent;
    bool m_bCancelEventChecked = false;
    CCancelSignal m_cancel;
    IUserDialogs& m_dialogs;
    // The worker's, taken back when a run ends (a run left behind in a
    // stuck request keeps its own and leaves a new one); read only while
    // no run is going.
    std::shared_ptr<CRunState> m_pState = std::make_shared<CRunState>();
    QIcon m_hIcon;
    CDialogControls m_controls;
    CTaggedLineModel m_lines;
    CCopyChoices m_copyChoices;
    CFolderField m_folder1;
    CFolderField m_folder2;
    QCheckBox* m_pIncludeSubfolders;
    QCheckBox* m_pIncludeSubfolders2;
    QTreeView* m_pResultList;
    QMenu* m_pResultMenu;
    QLabel* m_pStatus;
    QPushButton* m_pRemoveButton;
    QPushButton* m_pDetectButton;
    QLabel* m_pResultFolders;
    QLineEdit* m_pMinSize;
    QComboBox* m_pMinSizeUnit;
    QLineEdit* m_pExclude;
    QPushButton* m_pMoveChosenButton;
    QAction* m_pMoveChosenAction;  // the same command in the list's menu, and Delete on the list
    CMoveChosenCommand* m_pMoveChosen;
    bool m_bCloseWhenMoveEnds = false;
    QLabel* m_pSummary;           // the totals under the list, after a run
    bool m_bSummaryShown = false; // the results on screen are a completed run's
    QPushButton* m_pAutoSelect;
    bool m_bCleanUpOffered = false; // no run changes the result: sorting and the rules are offered
    bool m_bRemoveOffered = false;  // a run has completed since the start
    CCopyChoiceMenu m_choiceMenu;
    bool m_bRunFiltered = false;  // the last run had filters: the totals say what they left out
    // Folders 1 and 2 as the last Detect read them; the results are theirs
    // once that run clears the list.
    std::pair<CString, CString> m_runFolders;

    CListRefreshPacer m_listPacer;
    QTimer m_lineTimer;          // shows queued lines once the list is due for them
    QTimer m_cancelWatch;        // while a run goes: a second start's cancel, seen at once
    bool m_bRunning = false;
    bool m_bStopShown = false;   // the run was asked to stop: its progress no longer shows
    bool m_bCloseWhenRunEnds = false;
    int m_nWaitCursors = 0;
    // The groups of this run's group lines, by tag, as the run handed them over.
    std::vector<const CEntryList<FileEntry>*> m_handedGroups;
    const CFolderTable* m_pHandedFolders = nullptr;
    const CEntryList<FileEntry>* m_pHandedOnlyIn2 = nullptr;  // the only-in-2 list, once handed over
    std::vector<SkippedEntry> m_allSkipped;  // what the last run could not look at, all of it
    CInstanceRegistry m_registry;
    // Last: the run's thread is stopped and joined before anything it uses goes.
    std::unique_ptr<CRunWorker> m_worker;
};
