#include "CPairwickDlg.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "CContextMenuKeys.h"
#include "CDupDetailDlg.h"
#include "CEnterKeyAction.h"
#include "CMoveChosenCommand.h"
#include "CResultChoice.h"
#include "CResultList.h"
#include "CRunFields.h"
#include "CWindowRun.h"
#include "ControlIds.h"
#include "DisplayText.h"
#include "IUserDialogs.h"
#include "JapaneseErrorTexts.h"
#include "MainWindowAccess.h"
#include "ResultColumns.h"
#include "ResultFoldersLabel.h"
#include "SaveResultsCommand.h"
#include "Texts.h"

#include <QAction>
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
#include <QTimer>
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

} // namespace

CPairwickDlg::CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent)
    : QDialog(pParent),
      m_cancelEvent(cancelEvent),
      m_dialogs(dialogs),
      m_hIcon(LoadAppIcon()),
      m_controls(BuildDialog(*this, LoadDialogTemplate(kMainDialogId))),
      m_pResultFolders(CreateResultFoldersLabel(*this)),
      m_pDetectButton(m_controls.Get<QPushButton>(MainWindowIds::kDetect)),
      m_pMoveChosenButton(m_controls.Get<QPushButton>(MainWindowIds::kMoveChosen)),
      m_pMoveChosenAction(new QAction(FromUtf8(apptexts::kMoveChosen), this)),
      m_pFields(std::make_unique<CRunFields>(m_controls, dialogs, *this))
{
    UseJapaneseErrorTexts();
    QTreeView& resultList = *m_controls.Get<QTreeView>(MainWindowIds::kResultList);
    m_pList = std::make_unique<CResultList>(resultList, [this](uint32_t nTag) { return FiguresOf(nTag); });
    m_pRun = std::make_unique<CWindowRun>(*this, cancelEvent, dialogs, *m_pList,
                                          *m_controls.Get<QLabel>(MainWindowIds::kStatus),
                                          CWindowRun::Events{[this] { OnRunCleared(); },
                                                             [this] { m_pChoice->OfferRemoval(); },
                                                             [this](RunOutcome outcome) { return OnRunEnded(outcome); }});
    m_pChoice = std::make_unique<CResultChoice>(m_controls, *m_pList, dialogs, *this, m_pRun->State());
    m_pMoveChosen = std::make_unique<CMoveChosenCommand>(*this, dialogs, m_pRun->State(), m_pChoice->Choices());

    connect(m_pDetectButton, &QPushButton::clicked, this, &CPairwickDlg::OnDetect);
    connect(&resultList, &QAbstractItemView::doubleClicked, this, &CPairwickDlg::OnOpenGroupDetail);
    new CEnterKeyAction(resultList, [this] { OnOpenGroupDetail(); });
    connect(m_controls.Get<QPushButton>(MainWindowIds::kClose), &QPushButton::clicked, this, &CPairwickDlg::reject);

    // Save results: the result list's context menu, and Ctrl+S anywhere in the window.
    auto* pResultMenu = new QMenu(&resultList);
    auto* pSave = new QAction(FromUtf8(apptexts::kSaveResults), this);
    pSave->setShortcut(QKeySequence::Save);
    addAction(pSave);
    pResultMenu->setAccessibleName(FromUtf8(apptexts::kResultMenuName));
    pResultMenu->addAction(pSave);
    new CContextMenuKeys(resultList, *pResultMenu);
    connect(pSave, &QAction::triggered, this, &CPairwickDlg::OnSaveResults);

    // Every chosen copy to the trash: the button, the list's menu, and
    // Delete while the list has the focus.
    m_pMoveChosenAction->setShortcut(QKeySequence::Delete);
    m_pMoveChosenAction->setShortcutContext(Qt::WidgetShortcut);
    resultList.addAction(m_pMoveChosenAction);
    pResultMenu->addAction(m_pMoveChosenAction);
    m_pChoice->AddChoiceCommand(*m_pMoveChosenButton, *m_pMoveChosenAction);
    connect(m_pMoveChosenAction, &QAction::triggered, this, &CPairwickDlg::OnMoveChosen);
    connect(m_pMoveChosenButton, &QPushButton::clicked, this, &CPairwickDlg::OnMoveChosen);
    connect(m_pMoveChosen.get(), &CMoveChosenCommand::Applied, m_pChoice.get(), &CResultChoice::ShowAftermath);
    connect(m_pMoveChosen.get(), &CMoveChosenCommand::Ended, this, [this] {
        ShowActivity();
        if (m_bCloseWhenMoveEnds)
            QDialog::reject();
    });

    setWindowIcon(m_hIcon);
    m_pChoice->OfferRules(false);
    NameMainWindowControls(m_controls);
    OrderMainWindowTabs(m_controls);
    // Typing the folder comes first; Enter there runs Detect.
    m_controls.Get<QLineEdit>(MainWindowIds::kFolder1)->setFocus();
}

CPairwickDlg::~CPairwickDlg() = default;

void CPairwickDlg::FillFolders(const CString& strFolder1, const CString& strFolder2)
{
    m_pFields->Fill(strFolder1, strFolder2);
}

bool CPairwickDlg::IsRunning() const
{
    return m_pRun->IsRunning();
}

bool CPairwickDlg::IsMoving() const
{
    return m_pMoveChosen && m_pMoveChosen->IsGoing();
}

CCopyChoices& CPairwickDlg::CopyChoices()
{
    return m_pChoice->Choices();
}

const CCopyChoices& CPairwickDlg::CopyChoices() const
{
    return m_pChoice->Choices();
}

const CRunState& CPairwickDlg::RunState() const
{
    return *m_pRun->State();
}

IRunWindow& CPairwickDlg::RunHost()
{
    return *m_pRun;
}

void CPairwickDlg::SetRunProcedure(CRunWorker::RunProcedure run)
{
    m_pRun->SetRunProcedure(std::move(run));
}

// Detect, the move and the commands on the list's choice refuse what the
// others' work forbids.
void CPairwickDlg::ShowActivity()
{
    m_pDetectButton->setEnabled(!IsRunning() && !IsMoving());
    m_pChoice->SetActivity(IsRunning(), IsMoving());
}

// --- Running --------------------------------------------------------------

void CPairwickDlg::OnDetect()
{
    if (IsRunning() || IsMoving())
        return;
    const std::optional<RunRequest> request = m_pFields->Read();
    if (!request)
        return;
    // Detect is shown refused for the run. Focus on it goes to the list
    // meanwhile, not on to the next button, which would become the default
    // button and take Enter.
    if (m_pDetectButton->hasFocus())
        m_pList->View().setFocus();
    m_pRun->Start(*request);
    m_pChoice->OfferRules(false);
    ShowActivity();
}

// The totals go with the results they add up: a run refused before this
// point leaves both on screen.
void CPairwickDlg::OnRunCleared()
{
    ShowResultFolders(*m_pResultFolders, m_pRun->RunFolders().first,
                      m_pRun->RunFolders().second);
    m_pChoice->NewResult();
}

bool CPairwickDlg::OnRunEnded(RunOutcome outcome)
{
    if (outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips)
        m_pChoice->ShowTotals(m_pRun->WasFiltered());
    m_pChoice->OfferRules(true);
    m_pList->SpanOnlyIn2Line(RunState());
    QTreeView& resultList = m_pList->View();
    const bool bParked = resultList.hasFocus();
    ShowActivity();
    if (bParked && !resultList.selectionModel()->hasSelection())
        m_pDetectButton->setFocus();
    if (m_bCloseWhenRunEnds) {
        QDialog::reject();
        return false;
    }
    return true;
}

// A line's figures: from the groups the run has handed over while it goes,
// from the group table once it has ended.
std::optional<LineFigures> CPairwickDlg::FiguresOf(uint32_t nTag) const
{
    if (nTag == CRunState::kOnlyIn2Tag)
        return std::nullopt;
    const CEntryList<FileEntry>* pGroup = IsRunning() ? m_pRun->HandedGroup(nTag) : RunState().FindGroupForTag(nTag);
    if (!pGroup || pGroup->GetCount() < 1)
        return std::nullopt;
    const uint64_t nFileSize = pGroup->GetAt(0)->nSize;
    const uint64_t nCount = static_cast<uint64_t>(pGroup->GetCount());
    return LineFigures{nFileSize, nFileSize * (nCount - 1), m_pChoice->Choices().Of(static_cast<int>(nTag)).size()};
}

// --- A group's window ------------------------------------------------------

void CPairwickDlg::OnOpenGroupDetail()
{
    const int nRow = m_pList->SelectedRow();
    if (nRow < 0)
        return;
    const uint32_t nTag = m_pList->TagAt(nRow);
    if (IsRunning()) {
        // The run owns the group table: only the groups it has handed over
        // are the window's to read, and nothing may be moved out of them.
        const CEntryList<FileEntry>* pHanded = m_pRun->HandedGroup(nTag);
        if (pHanded && pHanded->GetCount() > 0)
            OpenGroupDetail(const_cast<CEntryList<FileEntry>&>(*pHanded), *m_pRun->HandedFolders(), nTag, false);
        return;
    }
    CRunState& state = *m_pRun->State();
    if (nTag == CRunState::kOnlyIn2Tag && state.m_bGroupLinesShown && state.m_onlyIn2Proof.IsWithheld()) {
        m_dialogs.ShowMessage(this,
                              FromUtf8(apptexts::kOnlyIn2WithheldReason).arg(ToDisplayName(state.m_onlyIn2Proof.UnlistedFolder())),
                              FromUtf8(texts::kOnlyIn2Withheld), MessageIcon::Information);
        return;
    }
    CEntryList<FileEntry>* pGroup = state.FindGroupForTag(nTag);
    if (!pGroup)
        return;
    if (IsMoving()) {
        // The move reads the groups: they are only looked at meanwhile, and
        // the move's end waits for the window to close.
        m_pMoveChosen->Hold();
        OpenGroupDetail(*pGroup, state.m_groups.Folders(), nTag, false);
        m_pMoveChosen->Release();
        return;
    }
    OpenGroupDetail(*pGroup, state.m_groups.Folders(), nTag, true);
    m_pChoice->SettleAfterDetail(nTag);
}

void CPairwickDlg::OpenGroupDetail(CEntryList<FileEntry>& group, const CFolderTable& folders, uint32_t nTag,
                                   bool bMovesAllowed)
{
    CDupDetailDlg detail(group, folders, m_dialogs, this);
    detail.SetMovesAllowed(bMovesAllowed);
    if (nTag == CRunState::kOnlyIn2Tag) {
        detail.SetFilesHaveCopies(false);
        if (!IsRunning())
            detail.OfferSave([this, &detail] { SaveOnlyIn2(&detail, m_dialogs, RunState()); });
    } else if (bMovesAllowed) {
        detail.EditChoice(m_pChoice->Choices(), static_cast<int>(nTag));
        connect(&detail, &CDupDetailDlg::ChoiceChanged, m_pChoice.get(), &CResultChoice::ShowChoices);
        connect(&detail, &CDupDetailDlg::GroupChanged, this, [this, nTag] {
            m_pList->ShowGroupChange(nTag, RunState());
            m_pList->SpanOnlyIn2Line(RunState());
            m_pChoice->ShowChoices();
        });
    }
    detail.exec();
}

// --- Commands -------------------------------------------------------------

void CPairwickDlg::OnSaveResults()
{
    m_pList->ShowQueued();
    SaveResults(this, m_dialogs, RunState(), m_pList->Lines(), IsRunning());
}

void CPairwickDlg::OnMoveChosen()
{
    if (IsRunning() || IsMoving() || !RunState().m_bGroupLinesShown)
        return;
    if (!m_pMoveChosen->Start())
        return;
    // Focus leaves the buttons that are greyed out meanwhile.
    if (m_pMoveChosenButton->hasFocus() || m_pDetectButton->hasFocus())
        m_pList->View().setFocus();
    ShowActivity();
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
    if (!IsRunning()) {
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
    if (!IsRunning()) {
        QDialog::reject();
        return;
    }
    m_bCloseWhenRunEnds = true;
    m_pRun->Abandon();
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
    m_pFields->Drop(LocalPathsOf(*pEvent->mimeData()), childAt(pEvent->position().toPoint()));
}
