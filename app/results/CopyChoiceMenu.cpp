/*
 * Fills a push button's menu from a fixed table of rules and turns each pick into one call of the
 * callback, with the picked rule or with no value for the clearing entry. The folder 2 entry
 * starts disabled and stays so until OfferFolder2 allows it.
 */
#include "CopyChoiceMenu.h"

#include "AppTexts.h"

#include <QMenu>
#include <QPushButton>

namespace {

struct RuleItem
{
    const char* pszText;
    CopyChoiceRule rule;
};

constexpr RuleItem kRules[] = {
    {apptexts::kRuleKeepFirst, CopyChoiceRule::KeepFirst},
    {apptexts::kRuleKeepOldest, CopyChoiceRule::KeepOldest},
    {apptexts::kRuleKeepNewest, CopyChoiceRule::KeepNewest},
    {apptexts::kRuleKeepShortestPath, CopyChoiceRule::KeepShortestPath},
    {apptexts::kRuleFolder2Copies, CopyChoiceRule::Folder2Copies},
    {apptexts::kRuleUnderFolder, CopyChoiceRule::UnderFolder},
};

} // namespace

CCopyChoiceMenu::CCopyChoiceMenu(QPushButton& button, Chosen chosen) : m_pMenu(new QMenu(&button)), m_pFolder2(nullptr)
{
    m_pMenu->setAccessibleName(QString::fromUtf8(apptexts::kAutoSelectMenuName));
    for (const RuleItem& item : kRules) {
        QAction* pAction = m_pMenu->addAction(QString::fromUtf8(item.pszText));
        const CopyChoiceRule rule = item.rule;
        // The callback and the rule are captured by value, because the constructor's parameter is
        // gone by the time an entry is picked.
        QObject::connect(pAction, &QAction::triggered, m_pMenu, [chosen, rule] { chosen(rule); });
        // OfferFolder2 uses this pointer unchecked, so the table must keep its Folder2Copies row.
        if (rule == CopyChoiceRule::Folder2Copies)
            m_pFolder2 = pAction;
    }
    m_pMenu->addSeparator();
    QAction* pClear = m_pMenu->addAction(QString::fromUtf8(apptexts::kRuleClear));
    QObject::connect(pClear, &QAction::triggered, m_pMenu, [chosen] { chosen(std::nullopt); });
    OfferFolder2(false);
    // A click, Space or the mnemonic opens the menu.
    button.setMenu(m_pMenu);
}

void CCopyChoiceMenu::OfferFolder2(bool bOffered)
{
    m_pFolder2->setEnabled(bOffered);
}
