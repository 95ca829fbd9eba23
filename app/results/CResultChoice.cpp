/*
 * Keeps the chosen files, the summary line and the enabled state of the commands in step with the
 * result list. Callers report the run's progress through flags, and UpdateCommands works out every
 * button afresh from those flags, the list, the choices and the run state. Changes made by a rule,
 * a removed line or a move end in ShowChoices, which refreshes the list's figures and, once
 * ShowTotals has run, the summary.
 */
#include "CResultChoice.h"

#include "AppTexts.h"
#include "CDialogBuilder.h"
#include "CRunState.h"
#include "CResultList.h"
#include "ControlIds.h"
#include "DisplayText.h"
#include "IUserDialogs.h"
#include "MoveAftermath.h"
#include "ResultColumns.h"
#include "ResultSummaryText.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

namespace {

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

// The wait cursor for work done on the window's thread, off on every way out.
class CWaitCursorScope
{
public:
    CWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursorScope() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single set.
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
};

} // namespace

CResultChoice::CResultChoice(const CDialogControls& controls, CResultList& list, IUserDialogs& dialogs, QWidget& owner,
                             const std::shared_ptr<CRunState>& pState)
    : QObject(),
      m_list(list),
      m_dialogs(dialogs),
      m_owner(owner),
      m_pState(pState),
      m_pSummary(controls.Get<QLabel>(MainWindowIds::kSummary)),
      m_pRemoveButton(controls.Get<QPushButton>(MainWindowIds::kRemoveLine)),
      m_pAutoSelect(controls.Get<QPushButton>(MainWindowIds::kAutoSelect)),
      m_menu(*m_pAutoSelect, [this](std::optional<CopyChoiceRule> rule) { Choose(rule); })
{
    connect(m_pRemoveButton, &QPushButton::clicked, this, &CResultChoice::RemoveSelectedLine);
    connect(&m_list, &CResultList::EmptinessChanged, this, &CResultChoice::UpdateCommands);
    m_choices.SetListener([this] { UpdateCommands(); });
    UpdateCommands();
}

CResultChoice::~CResultChoice()
{
    // The listener captures this object, so it is taken off before the members it uses are
    // destroyed.
    m_choices.SetListener({});
}

void CResultChoice::AddChoiceCommand(QWidget& button, QAction& action)
{
    // UpdateCommands uses both pointers without a check, so the button and action must live as
    // long as updates can come.
    m_choiceCommands.emplace_back(&button, &action);
    UpdateCommands();
}

void CResultChoice::NewResult()
{
    m_pSummary->clear();
    m_pSummary->setAccessibleName(FromUtf8(apptexts::kSummaryName));
    // Until ShowTotals sets this again, ShowChoices leaves the summary empty.
    m_bTotalsShown = false;
    m_choices.Reset();
    UpdateCommands();
}

void CResultChoice::ShowTotals(bool bFiltered)
{
    m_bTotalsShown = true;
    m_bFiltered = bFiltered;
    ShowChoices();
}

void CResultChoice::OfferRules(bool bOffered)
{
    // Sorting by the user is allowed and withdrawn together with the rules.
    AllowResultSorting(m_list.View(), bOffered);
    m_bRulesOffered = bOffered;
    m_menu.OfferFolder2(bOffered && m_pState->m_groups.Folders().HasSecondRoot());
    UpdateCommands();
}

void CResultChoice::OfferRemoval()
{
    // NewResult leaves this on; from here the button depends only on the list having lines and no
    // action being under way.
    m_bRemovalOffered = true;
    UpdateCommands();
}

void CResultChoice::SetActivity(bool bRunning, bool bActing)
{
    m_bRunning = bRunning;
    m_bActing = bActing;
    UpdateCommands();
}

void CResultChoice::UpdateCommands()
{
    // A run in progress blocks the rules and the choice commands but not removal: with lines
    // listed and bRunning set, the remove button can be enabled while the other two stay grey.
    const bool bFree = !m_bActing && !m_list.IsEmpty();
    m_pRemoveButton->setEnabled(m_bRemovalOffered && bFree);
    m_pAutoSelect->setEnabled(m_bRulesOffered && bFree && !m_bRunning && m_pState->m_bGroupLinesShown
                              && m_pState->m_nGroupCount > 0);
    const bool bAct = !m_bRunning && !m_bActing && m_choices.FileCount() > 0;
    for (const auto& [pButton, pAction] : m_choiceCommands) {
        pButton->setEnabled(bAct);
        pAction->setEnabled(bAct);
    }
}

void CResultChoice::RemoveSelectedLine()
{
    const int nRow = m_list.SelectedRow();
    if (nRow < 0) {
        m_dialogs.ShowMessage(&m_owner, FromUtf8(apptexts::kNothingToRemove), FromUtf8(apptexts::kNothingToRemoveCaption),
                              MessageIcon::Warning);
        return;
    }
    // The tag is read first, since after RemoveLine the row number no longer stands for this line.
    const uint32_t nTag = m_list.TagAt(nRow);
    m_list.RemoveLine(nRow);
    // The group is out of every later rule, total and command. (A running
    // run's lines are tagged by group too; the next run's start forgets it.)
    if (nTag != CRunState::kOnlyIn2Tag)
        m_choices.Withdraw(static_cast<int>(nTag));
    ShowChoices();
}

void CResultChoice::Choose(std::optional<CopyChoiceRule> rule)
{
    // A rule that arrives during a run or an action, or before the group lines are shown, is
    // dropped without a message.
    if (m_bRunning || m_bActing || !m_pState->m_bGroupLinesShown)
        return;
    // No rule means the user wants the choices cleared.
    if (!rule) {
        m_choices.Clear();
        ShowChoices();
        return;
    }
    CString strFolder;
    if (*rule == CopyChoiceRule::UnderFolder) {
        const QString strPicked = m_dialogs.PickFolder(&m_owner, FromUtf8(apptexts::kPickRuleFolderTitle),
                                                       ToDisplay(m_pState->m_groups.Folders().RootOf(CFolderTable::kRoot)));
        // Returning here leaves the earlier choices as they were.
        if (strPicked.isEmpty())
            return;
        strFolder = FromDisplay(strPicked);
    }
    {
        // The age rules look at every member on disk.
        const CWaitCursorScope waitCursor;
        // strFolder is filled only for UnderFolder and stays empty for the other rules. The inner
        // block ends the wait cursor before the result is shown.
        ChooseInEveryGroup(*rule, *m_pState, m_choices, strFolder);
    }
    ShowChoices();
}

void CResultChoice::ShowChoices()
{
    // The list's figures are refreshed even while no totals are shown; only the summary waits for
    // them.
    m_list.FiguresChanged();
    if (m_bTotalsShown) {
        const QString strSummary = ResultSummaryText(*m_pState, m_bFiltered, m_choices);
        m_pSummary->setText(strSummary);
        // A screen reader reads the name: it is the line itself.
        m_pSummary->setAccessibleName(strSummary);
    }
    UpdateCommands();
}

void CResultChoice::ShowAftermath(const MoveAftermath& aftermath)
{
    for (const int nGroup : aftermath.changedGroups)
        m_list.ShowGroupChange(static_cast<uint32_t>(nGroup), *m_pState);
    if (aftermath.bOnlyIn2Grew)
        m_list.ShowOnlyIn2Change(*m_pState);
    // This runs even when the line did not grow, after the updates above that may have changed the
    // list.
    m_list.SpanOnlyIn2Line(*m_pState);
    ShowChoices();
}

// A group's window may have moved copies: in a two-folder run a group left
// with members of one folder only is no group any more.
void CResultChoice::SettleAfterDetail(uint32_t nTag)
{
    // This tag marks the line of files only in folder 2, not a group number, so there is nothing
    // to settle.
    if (nTag == CRunState::kOnlyIn2Tag)
        return;
    const int nGroup = static_cast<int>(nTag);
    MoveAftermath aftermath;
    aftermath.bOnlyIn2Grew = SettleTwoFolderGroup(*m_pState, m_choices, nGroup);
    // Looked up only after settling, which may have changed the group. Only a group that is found
    // and has no members left is reported as changed.
    if (const CEntryList<FileEntry>* pGroup = m_pState->m_groups.Find(nGroup); pGroup && pGroup->GetCount() == 0)
        aftermath.changedGroups.push_back(nGroup);
    // Called even with nothing to report, so the summary and buttons take in whatever changed
    // while the group's window was open.
    ShowAftermath(aftermath);
}
