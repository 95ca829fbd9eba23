#pragma once

#include <QStyledItemDelegate>

// Shows a line's whole text as a tooltip when the visible part of the list
// is too narrow for it, so a name cut short with "…" can still be read.
// Rows that show their whole text get no tooltip. A list's rows are as wide
// as its widest line, so lines are drawn, and cut, at the list's visible
// edge, in the way the view's elide mode says.
class CCutLineTipDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the row at index cuts its text, drawn with option in pView.
    bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index, const QAbstractItemView* pView) const;

private:
    static QStyleOptionViewItem VisiblePart(const QStyleOptionViewItem& option, const QAbstractItemView* pView);
};
