/*
 * Filters the dialog's resize events and lays its anchored controls out anew for each size,
 * working from their first rectangles.
 */
#include "CControlAnchors.h"

#include <QEvent>
#include <QWidget>

CControlAnchors::CControlAnchors(QWidget& dialog, QSize firstSize)
    : QObject(&dialog), m_dialog(dialog), m_firstSize(firstSize)
{
    dialog.installEventFilter(this);
}

bool CControlAnchors::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == &m_dialog && pEvent->type() == QEvent::Resize)
        Place(m_dialog.size());
    return QObject::eventFilter(pWatched, pEvent);
}

void CControlAnchors::Place(QSize size) const
{
    const int nGrownX = size.width() - m_firstSize.width();
    const int nGrownY = size.height() - m_firstSize.height();
    for (const Anchor& anchor : m_anchors) {
        QRect rc = anchor.rcAtFirstSize;
        // Growth counts from the first size, so repeated resizes add up no error. With a dialog 40
        // pixels wider, a control anchored left and right gets 40 wider; one anchored right only
        // moves 40 right.
        if (anchor.bRight && anchor.bLeft)
            rc.setWidth(std::max(0, rc.width() + nGrownX));
        else if (anchor.bRight)
            rc.moveLeft(rc.left() + nGrownX);
        if (anchor.bBottom && anchor.bTop)
            rc.setHeight(std::max(0, rc.height() + nGrownY));
        else if (anchor.bBottom)
            rc.moveTop(rc.top() + nGrownY);
        anchor.pControl->setGeometry(rc);
    }
}
