#include "CContextMenuKeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMenu>

CContextMenuKeys::CContextMenuKeys(QAbstractItemView& list, QMenu& menu) : QObject(&list), m_list(list), m_menu(menu)
{
    m_list.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) { ShowAt(pt); });
    m_list.installEventFilter(this);
}

// Some platforms turn the Menu key into a context-menu request themselves;
// others, and Shift+F10 everywhere, arrive as plain keys.
bool CContextMenuKeys::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress)
        return QObject::eventFilter(pWatched, pEvent);
    const auto* pKey = static_cast<QKeyEvent*>(pEvent);
    const Qt::KeyboardModifiers modifiers = pKey->modifiers() & ~Qt::KeypadModifier;
    const bool bMenuKey = pKey->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool bShiftF10 = pKey->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (!bMenuKey && !bShiftF10)
        return false;
    ShowAt(KeyboardPoint());
    return true;
}

void CContextMenuKeys::ShowAt(const QPoint& ptInList)
{
    // A platform's own request and the key itself may both come.
    if (m_menu.isVisible())
        return;
    m_menu.popup(m_list.viewport()->mapToGlobal(ptInList));
}

// Just below the start of the line with the focus frame, or the list's
// top corner when it has none or it is scrolled out of sight.
QPoint CContextMenuKeys::KeyboardPoint() const
{
    const QRect rcLine = m_list.visualRect(m_list.currentIndex());
    if (rcLine.isValid() && m_list.viewport()->rect().intersects(rcLine))
        return rcLine.bottomLeft();
    return QPoint(0, 0);
}
