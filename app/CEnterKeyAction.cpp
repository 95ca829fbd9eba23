/*
 * Filters the target's key presses, and is deleted with the target as its child.
 */
#include "CEnterKeyAction.h"

#include <QKeyEvent>
#include <QWidget>

CEnterKeyAction::CEnterKeyAction(QWidget& target, std::function<void()> action)
    : QObject(&target), m_action(std::move(action))
{
    target.installEventFilter(this);
}

bool CEnterKeyAction::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress)
        return QObject::eventFilter(pWatched, pEvent);
    const auto* pKey = static_cast<QKeyEvent*>(pEvent);
    // Keypad Enter carries KeypadModifier, so that one is ignored; Ctrl+Enter, for one, passes on.
    if ((pKey->key() != Qt::Key_Return && pKey->key() != Qt::Key_Enter) || pKey->modifiers() & ~Qt::KeypadModifier)
        return false;
    m_action();
    return true;
}
