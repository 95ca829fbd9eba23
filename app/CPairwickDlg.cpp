#include "CPairwickDlg.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "CContextMenuKeys.h"
#include "CCutLineTipDelegate.h"
#include "CDupDetailDlg.h"
#include "CMoveChosenCommand.h"
#include "CEnterKeyAction.h"
#include "CFileFind.h"
#include "ControlIds.h"
#include "DetectionRun.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "FilterFields.h"
#include "GroupLineUpdate.h"
#include "IUserDialogs.h"
#include "JapaneseErrorTexts.h"
#include "MainWindowAccess.h"
#include "ResultColumns.h"
#include "MoveAftermath.h"
#include "OnlyIn2Proof.h"
#include "ResultFoldersLabel.h"
#include "ResultSummaryText.h"
#include "SaveResultsCommand.h"
#include "Texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QUrl>

namespace {

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

std::vector<CString> LocalPathsOf(const QMimeData& mimeData)
{
    std::vector<CString> paths;
    for (const QUrl& url : mimeData.urls())
        if (url.isLocalFile())
            paths.push_back(LocalPathBytesOf(url));
    return paths;
}

// The wait cursor for work done on the window's thread, off on every way out.
class CWaitCursorScope
{
public:
    CWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursorScope() { QApplication::restoreOverrideCursor(); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
};

QString SkippedEntryLine(const SkippedEntry& entry)
{
    return ToDisplayName(entry.strPath) + QStringLiteral(": ") + ToDisplay(SystemErrorText(entry.nError)) + u'\n';
}

QString SkippedEntriesText(const CSkippedEntries& skipped)
{
    QString strList;
    for (const SkippedEntry& entry : skipped.First())
        strList += SkippedEntryLine(entry);
    if (skipped.GetCount() > skipped.First().size())
        strList += FromUtf8(apptexts::kSkippedEntriesMore).arg(skipped.GetCount() - skipped.First().size());
    return FromUtf8(apptexts::kSkippedEntries).arg(skipped.GetCount()).arg(strList.trimmed());
}

} // namespace

CPairwickDlg::CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent)
    : QDialog(pParent),
      m_cancelEvent(cancelEvent),
      m_cancel(cancelEvent),
      m_dialogs(dialogs),
      m_hIcon(LoadAppIcon()),
      m_controls(BuildDialog(*this, LoadDialogTemplate(kMainDialogId))),
      m_folder1(m_controls.Get<QLineEdit>(MainWindowIds::kFolder1)),
      m_folder2(m_controls.Get<QLineEdit>(MainWindowIds::kFolder2)),
      m_pIncludeSubfolders(m_controls.Get<QCheckBox>(MainWindowIds::kIncludeSubfolders)),
      m_pIncludeSubfolders2(m_controls.Get<QCheckBox>(MainWindowIds::kIncludeSubfolders2)),
      m_pResultList(m_controls.Get<QTreeView>(MainWindowIds::kResultList)),
      m_pResultMenu(new QMenu(m_pResultList)),
      m_pStatus(m_controls.Get<QLabel>(MainWindowIds::kStatus)),
      m_pRemoveButton(m_controls.Get<QPushButton>(MainWindowIds::kRemoveLine)),
      m_pDetectButton(m_controls.Get<QPushButton>(MainWindowIds::kDetect)),
      m_pResultFolders(CreateResultFoldersLabel(*this)),
      m_pMinSize(m_controls.Get<QLineEdit>(MainWindowIds::kMinSize)),
      m_pMinSizeUnit(m_controls.Get<QComboBox>(MainWindowIds::kMinSizeUnit)),
      m_pExclude(m_controls.Get<QLineEdit>(MainWindowIds::kExclude)),
      m_pMoveChosenButton(m_controls.Get<QPushButton>(MainWindowIds::kMoveChosen)),
      m_pMoveChosenAction(new QAction(QString::fromUtf8(apptexts::kMoveChosen), this)),
      m_pMoveChosen(new CMoveChosenCommand(*this, dialogs, m_pState, m_copyChoices)),
      m_pSummary(m_controls.Get<QLabel>(MainWindowIds::kSummary)),
      m_pAutoSelect(m_controls.Get<QPushButton>(MainWindowIds::kAutoSelect)),
      m_choiceMenu(*m_pAutoSelect, [this](std::optional<CopyChoiceRule> rule) { OnChooseCopies(rule); }),
      m_worker(std::make_unique<CRunWorker>(*this, m_cancel, m_pState))
{
    UseJapaneseErrorTexts();
    m_pResultList->setModel(&m_lines);
    m_pResultList->setItemDelegate(new CCutLineTipDelegate(m_pResultList));

    connect(m_controls.Get<QPushButton>(MainWindowIds::kPickFolder1), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder1); });
    connect(m_controls.Get<QPushButton>(MainWindowIds::kPickFolder2), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder2); });
    connect(m_pDetectButton, &QPushButton::clicked, this, &CPairwickDlg::OnDetect);
    connect(m_pResultList, &QAbstractItemView::doubleClicked, this, &CPairwickDlg::OnOpenGroupDetail);
    new CEnterKeyAction(*m_pResultList, [this] { OnOpenGroupDetail(); });
    connect(m_pRemoveButton, &QPushButton::clicked, this, &CPairwickDlg::OnRemoveSelectedLine);
    connect(m_controls.Get<QPushButton>(MainWindowIds::kClose), &QPushButton::clicked, this, &CPairwickDlg::reject);

    // Save results: the result list's context menu, and Ctrl+S anywhere in the window.
    auto* pSave = new QAction(FromUtf8(apptexts::kSaveResults), this);
    pSave->setShortcut(QKeySequence::Save);
    addAction(pSave);
    m_pResultMenu->setAccessibleName(FromUtf8(apptexts::kResultMenuName));
    m_pResultMenu->addAction(pSave);
    new CContextMenuKeys(*m_pResultList, *m_pResultMenu);
    connect(pSave, &QAction::triggered, this, &CPairwickDlg::OnSaveResults);
    SetUpResultColumns(*m_pResultList, m_lines, [this](uint32_t nTag) { return FiguresOf(nTag); });

    // Every chosen copy to the trash: the button, the list's menu, and
    // Delete while the list has the focus.
    m_pMoveChosenAction->setShortcut(QKeySequence::Delete);
    m_pMoveChosenAction->setShortcutContext(Qt::WidgetShortcut);
    m_pResultList->addAction(m_pMoveChosenAction);
    m_pResultMenu->addAction(m_pMoveChosenAction);
    connect(m_pMoveChosenAction, &QAction::triggered, this, &CPairwickDlg::OnMoveChosen);
    connect(m_pMoveChosenButton, &QPushButton::clicked, this, &CPairwickDlg::OnMoveChosen);
    connect(m_pMoveChosen, &CMoveChosenCommand::Applied, this, &CPairwickDlg::ShowMoveAftermath);
    connect(m_pMoveChosen, &CMoveChosenCommand::Ended, this, [this] {
        UpdateCleanUpCommands();
        m_pDetectButton->setEnabled(!m_bRunning);
        if (m_bCloseWhenMoveEnds)
            QDialog::reject();
    });
    m_copyChoices.SetListener([this] { UpdateCleanUpCommands(); });

    m_lineTimer.setSingleShot(true);
    connect(&m_lineTimer, &QTimer::timeout, this, &CPairwickDlg::ShowQueuedLinesWhenDue);
    // Told on the run's thread; read once the run has ended.
    m_pState->m_skipped.SetListener([this](const SkippedEntry& entry) { m_allSkipped.push_back(entry); });
    m_cancelWatch.setInterval(50);
    connect(&m_cancelWatch, &QTimer::timeout, this, &CPairwickDlg::WatchForCancel);

    OnInitDialog();
}

CPairwickDlg::~CPairwickDlg()
{
    // A move still going reads the groups: it stops and is joined first.
    delete m_pMoveChosen;
    m_pMoveChosen = nullptr;
    m_copyChoices.SetListener({});
    m_worker.reset();
    // Wait cursors of a run that never got to say it was done.
    for (; m_nWaitCursors > 0; --m_nWaitCursors)
        QApplication::restoreOverrideCursor();
}

void CPairwickDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    OfferCleanUp(false);
    SetUpFilterFields(*m_pMinSize, *m_pMinSizeUnit, *m_pExclude, *m_controls.Get<QLabel>(MainWindowIds::kMinSizeLabel),
                      *m_controls.Get<QLabel>(MainWindowIds::kExcludeLabel));
    NameMainWindowControls(m_controls);
    OrderMainWindowTabs(m_controls);
    // Typing the folder comes first; Enter there runs Detect.
    m_controls.Get<QLineEdit>(MainWindowIds::kFolder1)->setFocus();
}

// --- Commands -------------------------------------------------------------

void CPairwickDlg::OnPickFolder(CFolderField& target)
{
    const QString strFolder =
        m_dialogs.PickFolder(this, FromUtf8(apptexts::kPickFolderTitle), PickerStartFolder(target));
    if (!strFolder.isEmpty())
        target.SetPath(FromDisplay(strFolder));
}

void CPairwickDlg::OnDetect()
{
    if (m_bRunning || IsMoving())
        return;
    FilterSettings filters;
    if (!ReadFilters(filters))
        return;
    m_bRunning = true;
    m_bRunFiltered = !filters.IsEmpty();
    m_bStopShown = false;
    m_allSkipped.clear();
    m_handedGroups.clear();
    m_pHandedFolders = nullptr;
    m_pHandedOnlyIn2 = nullptr;
    // Detect is shown refused for the run. Focus on it goes to the list
    // meanwhile, not on to the next button, which would become the default
    // button and take Enter.
    if (m_pDetectButton->hasFocus())
        m_pResultList->setFocus();
    m_pDetectButton->setEnabled(false);
    OfferCleanUp(false);
    m_cancelWatch.start();
    m_runFolders = {m_folder1.TakePath(), m_folder2.TakePath()};
    m_worker->Start({m_runFolders.first, m_runFolders.second, m_pIncludeSubfolders->isChecked(),
                     m_pIncludeSubfolders2->isChecked(), std::move(filters)});
}

// A size or pattern that cannot be used is said before any run starts, and
// the results on screen stay.
bool CPairwickDlg::ReadFilters(FilterSettings& filters)
{
    QString strProblem;
    QString strCaption;
    const std::optional<FilterSettings> read =
        ReadFilterFields({m_pMinSize->text(), m_pMinSizeUnit->currentIndex(), m_pExclude->text()}, strProblem, strCaption);
    if (!read) {
        m_dialogs.ShowMessage(this, strProblem, strCaption, MessageIcon::Warning);
        return false;
    }
    filters = *read;
    return true;
}

// The run's last call: everything it did before has reached the window.
void CPairwickDlg::RunEnded(RunOutcome outcome, std::exception_ptr error)
{
    m_worker->Join();
    m_pState = m_worker->State();
    m_cancelWatch.stop();
    ShowQueuedLines();
    m_bRunning = false;
    if (outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips) {
        m_bSummaryShown = true;
        ShowSummary();
    }
    OfferCleanUp(true);
    SpanOnlyIn2Line();
    const bool bParked = m_pResultList->hasFocus();
    m_pDetectButton->setEnabled(true);
    UpdateCleanUpCommands();
    if (bParked && !m_pResultList->selectionModel()->hasSelection())
        m_pDetectButton->setFocus();
    if (m_bCloseWhenRunEnds) {
        QDialog::reject();
        return;
    }
    // A cancel that came too late to stop the run: it did finish.
    if (m_bStopShown && (outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips) && !error)
        m_pStatus->setText(FromUtf8(texts::kStatusCompleted));
    if (error)
        ShowUnexpectedError(error);
    else if (outcome == RunOutcome::CompletedWithSkips)
        ShowSkippedEntries();
}

// The count and the first few in the box, every one in its details.
void CPairwickDlg::ShowSkippedEntries()
{
    QString strAll;
    for (const SkippedEntry& entry : m_allSkipped)
        strAll += SkippedEntryLine(entry);
    m_dialogs.ShowMessageWithDetails(this, SkippedEntriesText(m_pState->m_skipped),
                                     FromUtf8(apptexts::kSkippedEntriesCaption), MessageIcon::Warning,
                                     strAll.trimmed());
}

// In place of the list: which folder of folder 1 kept it from being made.
void CPairwickDlg::ShowOnlyIn2Withheld()
{
    m_dialogs.ShowMessage(this,
                          FromUtf8(apptexts::kOnlyIn2WithheldReason).arg(ToDisplayName(m_pState->m_onlyIn2Proof.UnlistedFolder())),
                          FromUtf8(texts::kOnlyIn2Withheld), MessageIcon::Information);
}

// Whatever escaped the run, the window says so and goes on.
void CPairwickDlg::ShowUnexpectedError(std::exception_ptr error)
{
    QString strWhat;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        strWhat = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    m_pStatus->setText(FromUtf8(texts::kStatusStopped));
    m_dialogs.ShowMessage(this, FromUtf8(apptexts::kUnexpectedError).arg(strWhat).trimmed(),
                          FromUtf8(apptexts::kUnexpectedErrorCaption), MessageIcon::Error);
}

void CPairwickDlg::OnOpenGroupDetail()
{
    const int nRow = SelectedRow();
    if (nRow < 0)
        return;
    const uint32_t nTag = m_lines.TagAt(nRow);
    if (m_bRunning) {
        // The run owns the group table: only the groups it has handed over
        // are the window's to read, and nothing may be moved out of them.
        if (nTag == CRunState::kOnlyIn2Tag && m_pHandedOnlyIn2 && m_pHandedOnlyIn2->GetCount() > 0)
            OpenGroupDetail(const_cast<CEntryList<FileEntry>&>(*m_pHandedOnlyIn2), *m_pHandedFolders, nTag, false);
        else if (nTag < m_handedGroups.size() && m_handedGroups[nTag])
            OpenGroupDetail(const_cast<CEntryList<FileEntry>&>(*m_handedGroups[nTag]), *m_pHandedFolders, nTag, false);
        return;
    }
    if (nTag == CRunState::kOnlyIn2Tag && m_pState->m_bGroupLinesShown && m_pState->m_onlyIn2Proof.IsWithheld()) {
        ShowOnlyIn2Withheld();
        return;
    }
    CEntryList<FileEntry>* pGroup = m_pState->FindGroupForTag(nTag);
    if (!pGroup)
        return;
    if (IsMoving()) {
        // The move reads the groups: they are only looked at meanwhile, and
        // the move's end waits for the window to close.
        m_pMoveChosen->Hold();
        OpenGroupDetail(*pGroup, m_pState->m_groups.Folders(), nTag, false);
        m_pMoveChosen->Release();
        return;
    }
    OpenGroupDetail(*pGroup, m_pState->m_groups.Folders(), nTag, true);
    SettleAfterDetail(nTag);
}

void CPairwickDlg::OpenGroupDetail(CEntryList<FileEntry>& group, const CFolderTable& folders, uint32_t nTag,
                                   bool bMovesAllowed)
{
    CDupDetailDlg detail(group, folders, m_dialogs, this);
    detail.SetMovesAllowed(bMovesAllowed);
    if (nTag == CRunState::kOnlyIn2Tag) {
        detail.SetFilesHaveCopies(false);
        if (!m_bRunning)
            detail.OfferSave([this, &detail] { SaveOnlyIn2(&detail, m_dialogs, *m_pState); });
    } else if (bMovesAllowed) {
        detail.EditChoice(m_copyChoices, static_cast<int>(nTag));
        connect(&detail, &CDupDetailDlg::ChoiceChanged, this, &CPairwickDlg::ShowChoices);
        connect(&detail, &CDupDetailDlg::GroupChanged, this, [this, nTag, &group] {
            ShowGroupChange(m_lines, nTag, group);
            SpanOnlyIn2Line();
            ShowSummary();
        });
    }
    detail.exec();
}

void CPairwickDlg::OnDropFiles(const std::vector<CString>& paths, CFolderField& target)
{
    if (paths.empty())
        return;
    if (paths.size() >= 2) {
        m_dialogs.ShowMessage(this, FromUtf8(apptexts::kTooManyDropped), FromUtf8(apptexts::kTooManyDroppedCaption),
                              MessageIcon::Warning);
        return;
    }
    // Whether it is a folder is for Detect to say.
    target.SetPath(paths.front());
}

void CPairwickDlg::OnRemoveSelectedLine()
{
    const int nRow = SelectedRow();
    if (nRow < 0) {
        m_dialogs.ShowMessage(this, FromUtf8(apptexts::kNothingToRemove), FromUtf8(apptexts::kNothingToRemoveCaption),
                              MessageIcon::Warning);
        return;
    }
    const uint32_t nTag = m_lines.TagAt(nRow);
    m_lines.RemoveLine(nRow);
    // A group the user took off the list is out of the clean-up too: no
    // later rule, total or move reaches copies the list no longer shows.
    // (A running run's lines are tagged by group too; the next run's
    // start forgets it all.)
    if (nTag != CRunState::kOnlyIn2Tag) {
        m_copyChoices.Withdraw(static_cast<int>(nTag));
        ShowChoices();
    }
    // The list keeps a current row and would select the next line, which
    // a second click would then remove unasked.
    m_pResultList->selectionModel()->clear();
    UpdateCleanUpCommands();
}

// --- Moving every chosen copy ----------------------------------------------

bool CPairwickDlg::IsMoving() const
{
    return m_pMoveChosen && m_pMoveChosen->IsGoing();
}

void CPairwickDlg::OnMoveChosen()
{
    if (m_bRunning || IsMoving() || !m_pState->m_bGroupLinesShown)
        return;
    if (!m_pMoveChosen->Start())
        return;
    // Focus leaves the buttons that are greyed out meanwhile.
    if (m_pMoveChosenButton->hasFocus() || m_pDetectButton->hasFocus())
        m_pResultList->setFocus();
    m_pDetectButton->setEnabled(false);
    UpdateCleanUpCommands();
}

// Nothing is removed, chosen or moved while a move goes or when the list is
// empty; the move needs chosen copies and no run.
void CPairwickDlg::UpdateCleanUpCommands()
{
    const bool bListed = m_lines.rowCount() > 0 || m_lines.HasQueuedLines();
    const bool bFree = !IsMoving() && bListed;
    m_pRemoveButton->setEnabled(m_bRemoveOffered && bFree);
    m_pAutoSelect->setEnabled(m_bCleanUpOffered && bFree && m_pState->m_bGroupLinesShown && m_pState->m_nGroupCount > 0);
    const bool bMove = !m_bRunning && !IsMoving() && m_copyChoices.FileCount() > 0;
    m_pMoveChosenButton->setEnabled(bMove);
    m_pMoveChosenAction->setEnabled(bMove);
}

void CPairwickDlg::ShowMoveAftermath(const MoveAftermath& aftermath)
{
    for (const int nGroup : aftermath.changedGroups)
        if (const CEntryList<FileEntry>* pGroup = m_pState->m_groups.Find(nGroup))
            ShowGroupChange(m_lines, static_cast<uint32_t>(nGroup), *pGroup);
    if (aftermath.bOnlyIn2Grew)
        ShowOnlyIn2Change();
    SpanOnlyIn2Line();
    ShowChoices();
}

// A group's window may have moved copies: in a two-folder run a group left
// with members of one folder only is no group any more.
void CPairwickDlg::SettleAfterDetail(uint32_t nTag)
{
    if (nTag == CRunState::kOnlyIn2Tag)
        return;
    const int nGroup = static_cast<int>(nTag);
    MoveAftermath aftermath;
    aftermath.bOnlyIn2Grew = SettleTwoFolderGroup(*m_pState, m_copyChoices, nGroup);
    if (const CEntryList<FileEntry>* pGroup = m_pState->m_groups.Find(nGroup); pGroup && pGroup->GetCount() == 0)
        aftermath.changedGroups.push_back(nGroup);
    ShowMoveAftermath(aftermath);
}

// The only-in-2 line says its new count, where the user left it.
void CPairwickDlg::ShowOnlyIn2Change()
{
    m_lines.Flush();
    for (int nRow = 0; nRow < m_lines.rowCount(); ++nRow) {
        if (m_lines.TagAt(nRow) != CRunState::kOnlyIn2Tag)
            continue;
        m_lines.RemoveLine(nRow);
        m_lines.Add(ToDisplay(OnlyIn2LineText(m_pState->m_onlyIn2Proof, m_pState->m_onlyIn2.GetCount())),
                    CRunState::kOnlyIn2Tag);
        m_lines.Flush();
        return;
    }
}

void CPairwickDlg::OnSaveResults()
{
    m_lines.Flush();
    SaveResults(this, m_dialogs, *m_pState, m_lines, m_bRunning);
}

// A rule's choice replaces every group's; none clears them all.
void CPairwickDlg::OnChooseCopies(std::optional<CopyChoiceRule> rule)
{
    if (m_bRunning || !m_pState->m_bGroupLinesShown)
        return;
    if (!rule) {
        m_copyChoices.Clear();
        ShowChoices();
        return;
    }
    CString strFolder;
    if (*rule == CopyChoiceRule::UnderFolder) {
        const QString strPicked = m_dialogs.PickFolder(this, FromUtf8(apptexts::kPickRuleFolderTitle),
                                                       ToDisplay(m_pState->m_groups.Folders().RootOf(CFolderTable::kRoot)));
        if (strPicked.isEmpty())
            return;
        strFolder = FromDisplay(strPicked);
    }
    {
        // The age rules look at every member on disk.
        const CWaitCursorScope waitCursor;
        ChooseInEveryGroup(*rule, *m_pState, m_copyChoices, strFolder);
    }
    ShowChoices();
}

// Escape alone closes nothing: one stray press (after closing a menu, say)
// would throw the results away. "終了する" and the close box close.
void CPairwickDlg::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->matches(QKeySequence::Cancel)) {
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

// The close button and the window's close box come here.
void CPairwickDlg::reject()
{
    if (IsMoving()) {
        if (m_bCloseWhenMoveEnds)
            return;
        if (!m_dialogs.AskOkCancel(this, FromUtf8(apptexts::kCloseWhileMoving),
                                   FromUtf8(apptexts::kCloseWhileRunningCaption), MessageIcon::Warning))
            return;
        // The move may have ended while the question was open.
        if (!IsMoving()) {
            QDialog::reject();
            return;
        }
        m_bCloseWhenMoveEnds = true;
        m_pMoveChosen->Stop(true);
        return;
    }
    if (!m_bRunning) {
        QDialog::reject();
        return;
    }
    if (m_bCloseWhenRunEnds)
        return;
    const bool bStop = m_dialogs.AskOkCancel(this, FromUtf8(apptexts::kCloseWhileRunning),
                                             FromUtf8(apptexts::kCloseWhileRunningCaption), MessageIcon::Warning);
    if (!bStop)
        return;
    // The run may have ended while the question was open.
    if (!m_bRunning) {
        QDialog::reject();
        return;
    }
    m_bCloseWhenRunEnds = true;
    m_cancel.Abandon();
    ShowStopped();
}

// --- Window events --------------------------------------------------------

void CPairwickDlg::showEvent(QShowEvent* pEvent)
{
    m_registry.Register();
    QDialog::showEvent(pEvent);
    // Once, as soon as the window is there to own the box.
    if (!m_bCancelEventChecked && !pEvent->spontaneous()) {
        m_bCancelEventChecked = true;
        if (!m_cancelEvent.IsValid())
            QTimer::singleShot(0, this, [this] {
                m_dialogs.ShowMessage(this, FromUtf8(apptexts::kNoCancelEvent), FromUtf8(apptexts::kNoCancelEventCaption),
                                      MessageIcon::Warning);
            });
    }
}

void CPairwickDlg::hideEvent(QHideEvent* pEvent)
{
    // A minimised window is still there for a second start to find.
    if (!pEvent->spontaneous())
        m_registry.Unregister();
    QDialog::hideEvent(pEvent);
}

void CPairwickDlg::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void CPairwickDlg::dropEvent(QDropEvent* pEvent)
{
    pEvent->acceptProposedAction();
    // Onto folder 2's field it names folder 2; anywhere else, folder 1.
    const QWidget* pAt = childAt(pEvent->position().toPoint());
    QLineEdit* pFolder2 = m_controls.Get<QLineEdit>(MainWindowIds::kFolder2);
    const bool bOnFolder2 = pAt && (pAt == pFolder2 || pFolder2->isAncestorOf(pAt));
    OnDropFiles(LocalPathsOf(*pEvent->mimeData()), bOnFolder2 ? m_folder2 : m_folder1);
}

// --- What a run does to the window ----------------------------------------

// The totals go with the results they add up: a run refused before this
// point leaves both on screen.
void CPairwickDlg::ClearResultList()
{
    ShowResultFolders(*m_pResultFolders, m_runFolders.first, m_runFolders.second);
    m_pSummary->clear();
    m_bSummaryShown = false;
    m_copyChoices.Reset();
    m_lines.Clear();
    UpdateCleanUpCommands();
    ShowOwnOrder(*m_pResultList);
    m_listPacer.Reset();
    m_handedGroups.clear();
    m_pHandedOnlyIn2 = nullptr;
}

void CPairwickDlg::AddResultLine(const CString& strText, uint32_t nTag)
{
    const bool bFirst = m_lines.rowCount() == 0 && !m_lines.HasQueuedLines();
    m_lines.Add(ToDisplay(strText), nTag);
    if (bFirst)
        UpdateCleanUpCommands();
    ShowQueuedLinesWhenDue();
}

void CPairwickDlg::AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                                const CFolderTable& folders)
{
    m_pHandedFolders = &folders;
    if (nTag == CRunState::kOnlyIn2Tag) {
        m_pHandedOnlyIn2 = &group;
        AddResultLine(strText, nTag);
        return;
    }
    if (m_handedGroups.size() <= nTag)
        m_handedGroups.resize(size_t{nTag} + 1, nullptr);
    m_handedGroups[nTag] = &group;
    AddResultLine(strText, nTag);
}

// Once the run was asked to stop, its progress would say it goes on.
void CPairwickDlg::SetStatusText(const CString& strText)
{
    const QString strStatus = ToDisplay(strText);
    if (m_bStopShown && m_bRunning && strStatus != FromUtf8(texts::kStatusStopped))
        return;
    m_pStatus->setText(strStatus);
}

void CPairwickDlg::EnableRemoveCommand()
{
    m_bRemoveOffered = true;
    UpdateCleanUpCommands();
}

void CPairwickDlg::ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon)
{
    ShowQueuedLines();
    m_dialogs.ShowMessage(this, ToDisplay(strText), ToDisplay(strCaption), icon);
}

void CPairwickDlg::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_nWaitCursors;
}

void CPairwickDlg::EndWaitCursor()
{
    if (m_nWaitCursors == 0)
        return;
    QApplication::restoreOverrideCursor();
    --m_nWaitCursors;
}

// --- Helpers --------------------------------------------------------------

// The folder the field names, when it is one; otherwise the user's home.
QString CPairwickDlg::PickerStartFolder(const CFolderField& field)
{
    const CString strPath = field.Path();
    CFileFind finder;
    if (!strPath.IsEmpty() && finder.FindFile(strPath)) {
        finder.FindNextFile();
        if (finder.IsDirectory())
            return ToDisplay(strPath);
    }
    return QDir::homePath();
}

int CPairwickDlg::SelectedRow() const
{
    const QModelIndexList selected = m_pResultList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// A line's figures: from the groups the run has handed over while it goes,
// from the group table once it has ended.
std::optional<LineFigures> CPairwickDlg::FiguresOf(uint32_t nTag) const
{
    if (nTag == CRunState::kOnlyIn2Tag)
        return std::nullopt;
    const CEntryList<FileEntry>* pGroup = nullptr;
    if (m_bRunning)
        pGroup = nTag < m_handedGroups.size() ? m_handedGroups[nTag] : nullptr;
    else
        pGroup = m_pState->FindGroupForTag(nTag);
    if (!pGroup || pGroup->GetCount() < 1)
        return std::nullopt;
    const uint64_t nFileSize = pGroup->GetAt(0)->nSize;
    const uint64_t nCount = static_cast<uint64_t>(pGroup->GetCount());
    return LineFigures{nFileSize, nFileSize * (nCount - 1), m_copyChoices.Of(static_cast<int>(nTag)).size()};
}

// The line of the files only in folder 2 has no figures: its text takes
// the whole row.
void CPairwickDlg::SpanOnlyIn2Line()
{
    if (!m_pState->m_bGroupLinesShown || !m_pState->m_groups.Folders().HasSecondRoot())
        return;
    for (int nRow = m_lines.rowCount() - 1; nRow >= 0; --nRow)
        if (m_lines.TagAt(nRow) == CRunState::kOnlyIn2Tag)
            m_pResultList->setFirstColumnSpanned(nRow, QModelIndex(), true);
}

void CPairwickDlg::ShowChoices()
{
    m_lines.FiguresChanged();
    ShowSummary();
}

void CPairwickDlg::ShowSummary()
{
    if (m_bSummaryShown)
        m_pSummary->setText(ResultSummaryText(*m_pState, m_bRunFiltered, m_copyChoices));
}

// Sorting and the rules work on a result that no run is changing.
void CPairwickDlg::OfferCleanUp(bool bOffered)
{
    AllowResultSorting(*m_pResultList, bOffered);
    m_bCleanUpOffered = bOffered;
    m_choiceMenu.OfferFolder2(bOffered && m_pState->m_groups.Folders().HasSecondRoot());
    UpdateCleanUpCommands();
}

// The run was asked to stop (a second start, or closing the window): say so
// at once, even while the run is still inside a read that takes its time.
void CPairwickDlg::ShowStopped()
{
    m_bStopShown = true;
    m_pStatus->setText(FromUtf8(texts::kStatusStopped));
}

void CPairwickDlg::WatchForCancel()
{
    if (m_bRunning && !m_bStopShown && m_cancel.IsRaised())
        ShowStopped();
}

// Taking lines in costs the view a relayout of the whole list, so a list
// that grows fast takes them in a few times a second.
void CPairwickDlg::ShowQueuedLinesWhenDue()
{
    if (!m_lines.HasQueuedLines())
        return;
    if (m_listPacer.IsDue()) {
        const auto start = CListRefreshPacer::Clock::now();
        m_lines.Flush();
        m_listPacer.Refreshed(start);
        return;
    }
    if (!m_lineTimer.isActive())
        m_lineTimer.start(50);
}

// Everything at once: before a box, and when a run ends.
void CPairwickDlg::ShowQueuedLines()
{
    m_lineTimer.stop();
    m_lines.Flush();
}
