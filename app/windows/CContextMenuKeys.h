#pragma once

#include <QObject>

class QAbstractItemView;
class QMenu;

// A list's context menu, for the mouse and the keyboard alike: the right
// button, the Menu key and Shift+F10 open the same menu, at the pointer or
// at the line with the keyboard's focus frame. The menu is a widget of its
// own while open, so a screen reader reads it with its entries.
class CContextMenuKeys : public QObject
{
public:
    CContextMenuKeys(QAbstractItemView& list, QMenu& menu);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void ShowAt(const QPoint& ptInList);
    QPoint KeyboardPoint() const;

    QAbstractItemView& m_list;
    QMenu& m_menu;
};
