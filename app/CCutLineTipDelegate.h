#pragma once

#include <QStyledItemDelegate>

// Shows a line's whole text as a tooltip when the row is too narrow for it,
// so a name cut short with "…" can still be read. Rows that show their
// whole text get no tooltip.
class CCutLineTipDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the row at index cuts its text, drawn with option in pView.
    bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index, const QAbstractItemView* pView) const;
};
