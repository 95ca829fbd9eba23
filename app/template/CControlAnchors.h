#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// Keeps a resizable dialog's controls where its template anchors them: a
// control anchored to an edge keeps its distance to that edge, and one
// anchored to two opposite edges grows with the dialog. At the dialog's
// first size every control is exactly where the template put it.
class CControlAnchors : public QObject
{
    Q_OBJECT

public:
    struct Anchor
    {
        QWidget* pControl;
        QRect rcAtFirstSize;
        bool bLeft, bTop, bRight, bBottom;
    };

    CControlAnchors(QWidget& dialog, QSize firstSize);
    void Add(const Anchor& anchor) { m_anchors.push_back(anchor); }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Place(QSize size) const;

    QWidget& m_dialog;
    QSize m_firstSize;
    std::vector<Anchor> m_anchors;
};
