#pragma once

#include <QObject>

#include <functional>

class QWidget;

class QAbstractItemView;

// Gives Enter (either key) on a list an action of its own. A list view lets
// Enter go on to its dialog, whose default button would take it; with this
// the list keeps it. The line with the keyboard's focus frame is the one
// Enter acts on: it is selected first, if it was not.
class CEnterKeyAction : public QObject
{
public:
    CEnterKeyAction(QAbstractItemView& target, std::function<void()> action);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QAbstractItemView& m_view;
    std::function<void()> m_action;
};
