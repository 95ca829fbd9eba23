#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Gives Enter (either key) on a widget an action of its own. A list view
// lets Enter go on to its dialog, whose default button would take it; with
// this the list keeps it.
class CEnterKeyAction : public QObject
{
public:
    CEnterKeyAction(QWidget& target, std::function<void()> action);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    std::function<void()> m_action;
};
