#pragma once

#include "CCopyChoices.h"
#include "CopyChoiceMenu.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class CDialogControls;
class CResultList;
class IUserDialogs;
class QAction;
class QLabel;
class QPushButton;
class QWidget;
struct CRunState;
struct MoveAftermath;

// What of the result on screen is chosen for a clean-up, and the commands
// that change it: the rules of "自動選択", taking a line off the list, the
// totals under the list. The list shown is the one source of what a rule,
// a total or a command on the chosen copies can reach: a line taken off
// takes its group out of all of them.
//
// Nothing is chosen or taken off while a command works on the chosen
// copies, nor while nothing is listed; those commands need chosen copies
// and no run.
class CResultChoice : public QObject
{
    Q_OBJECT

public:
    CResultChoice(const CDialogControls& controls, CResultList& list, IUserDialogs& dialogs, QWidget& owner,
                  const std::shared_ptr<CRunState>& pState);
    ~CResultChoice() override;

    CCopyChoices& Choices() { return m_choices; }
    const CCopyChoices& Choices() const { return m_choices; }
    // A command that acts on the chosen copies: enabled while there are some.
    void AddChoiceCommand(QWidget& button, QAction& action);

    // A run's results replace those on screen: nothing chosen, no totals.
    void NewResult();
    // The run completed: the totals are shown from now on.
    void ShowTotals(bool bFiltered);
    // Sorting and the rules work on a result that no run is changing.
    void OfferRules(bool bOffered);
    // A run has completed: lines may be taken off from now on.
    void OfferRemoval();
    // What goes on: a run, a command on the chosen copies.
    void SetActivity(bool bRunning, bool bActing);

    void RemoveSelectedLine();
    // A rule's choice replaces every listed group's; none clears them all.
    void Choose(std::optional<CopyChoiceRule> rule);
    // The choice or the groups changed: the figures and totals say so.
    void ShowChoices();
    // Groups a command or a group's window changed.
    void ShowAftermath(const MoveAftermath& aftermath);
    void SettleAfterDetail(uint32_t nTag);

private:
    void UpdateCommands();

    CResultList& m_list;
    IUserDialogs& m_dialogs;
    QWidget& m_owner;
    const std::shared_ptr<CRunState>& m_pState;
    CCopyChoices m_choices;
    QLabel* m_pSummary;
    QPushButton* m_pRemoveButton;
    QPushButton* m_pAutoSelect;
    CCopyChoiceMenu m_menu;
    std::vector<std::pair<QWidget*, QAction*>> m_choiceCommands;
    bool m_bTotalsShown = false;    // the results on screen are a completed run's
    bool m_bFiltered = false;       // ... which had filters: the totals say what they left out
    bool m_bRulesOffered = false;
    bool m_bRemovalOffered = false; // a run has completed since the start
    bool m_bRunning = false;
    bool m_bActing = false;
};
