#pragma once

#include "CopyChoiceRules.h"

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;

// The menu of "自動選択": the rules that choose the copies to move in every
// group, and clearing the choice. chosen is called with the rule picked,
// or with none for "選択を解除".
class CCopyChoiceMenu
{
public:
    using Chosen = std::function<void(std::optional<CopyChoiceRule> rule)>;

    CCopyChoiceMenu(QPushButton& button, Chosen chosen);

    // Folder 2's copies can be chosen only after a run over two folders.
    void OfferFolder2(bool bOffered);
    QMenu& Menu() const { return *m_pMenu; }

private:
    QMenu* m_pMenu;
    QAction* m_pFolder2;
};
