/*
 * Filters the view's events ahead of the view itself: a plain Enter press runs the stored action
 * and stops there, anything else goes on.
 */
#include "CEnterKeyAction.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>

// The view, as parent, deletes this object, so callers need not keep the pointer.
CEnterKeyAction::CEnterKeyAction(QAbstractItemView& target, std::function<void()> action)
    : QObject(&target), m_view(target), m_action(std::move(action))
{
    target.installEventFilter(this);
}

bool CEnterKeyAction::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress)
        return QObject::eventFilter(pWatched, pEvent);
    const auto* pKey = static_cast<QKeyEvent*>(pEvent);
    // The keypad's Enter carries KeypadModifier, so that one is ignored; Ctrl+Enter still reaches
    // the view.
    if ((pKey->key() != Qt::Key_Return && pKey->key() != Qt::Key_Enter) || pKey->modifiers() & ~Qt::KeypadModifier)
        return false;
    const QModelIndex current = m_view.currentIndex();
    if (current.isValid() && !m_view.selectionModel()->isSelected(current))
        m_view.selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    m_action();
    return true;
}
