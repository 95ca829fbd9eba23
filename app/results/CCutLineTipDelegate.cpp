/*
 * Clips a row to the view's visible right edge, both to draw it and to decide whether it needs a
 * tooltip. Painting and IsCut start from the same clipped rectangle, so the test measures the
 * width the text was drawn in.
 */
#include "CCutLineTipDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

QStyleOptionViewItem CCutLineTipDelegate::VisiblePart(const QStyleOptionViewItem& option,
                                                      const QAbstractItemView* pView)
{
    QStyleOptionViewItem visible = option;
    // With a row reaching x = 899 and a viewport ending at 399, the right edge becomes 399; a
    // shorter row keeps its own.
    if (pView)
        visible.rect.setRight(std::min(option.rect.right(), pView->viewport()->rect().right()));
    return visible;
}

void CCutLineTipDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(pPainter, VisiblePart(option, qobject_cast<const QAbstractItemView*>(option.widget)),
                               index);
}

bool CCutLineTipDelegate::IsCut(const QStyleOptionViewItem& option, const QModelIndex& index,
                                const QAbstractItemView* pView) const
{
    QStyleOptionViewItem item = VisiblePart(option, pView);
    // Fills in the index's text and font, which the measurement below needs.
    initStyleOption(&item, index);
    const QStyle* pStyle = pView ? pView->style() : item.widget->style();
    const QRect rcText = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &item, pView);
    // The style keeps this margin on either side of an item's text.
    const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pView) + 1;
    // A 200 pixel text area with margin 3 leaves 194: a text 194 wide fits, one 195 wide is cut.
    return item.fontMetrics.horizontalAdvance(item.text) > rcText.width() - 2 * nMargin;
}

bool CCutLineTipDelegate::helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (pEvent->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(pEvent, pView, option, index);
    // Hiding also clears a tip left from another row.
    if (IsCut(option, index, pView))
        QToolTip::showText(pEvent->globalPos(), index.data(Qt::DisplayRole).toString(), pView->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}
