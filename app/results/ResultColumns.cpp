#include "ResultColumns.h"

#include "AppTexts.h"

#include <QAction>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

struct Column
{
    const char* pszHeader;
    const char* pszTip;
    const char* pszSortAction;
    const char* pszWidest; // the widest text it shows
    // Characters of the header's first line when it goes over two (0: one
    // line), so a header wider than its figures leaves the lines' text room
    // enough to show a group's line whole.
    int nHeaderBreak = 0;
};

constexpr Column kColumns[] = {
    {apptexts::kColumnLine, apptexts::kColumnLineTip, apptexts::kSortByLine, ""},
    {apptexts::kColumnFileSize, apptexts::kColumnFileSizeTip, apptexts::kSortByFileSize, "1023 バイト"},
    {apptexts::kColumnCopiesBytes, apptexts::kColumnCopiesBytesTip, apptexts::kSortByCopiesBytes, "1023.9 MB", 5},
    {apptexts::kColumnChosen, apptexts::kColumnChosenTip, apptexts::kSortByChosen, "99999"},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

QKeySequence SortKey(int nColumn)
{
    return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + nColumn));
}

// As a click on the header: the same column again turns the order round;
// another one starts from its largest figures, the first column from the top.
void SortAsClicked(QHeaderView& header, int nColumn)
{
    Qt::SortOrder order = nColumn == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (header.sortIndicatorSection() == nColumn)
        order = header.sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    header.setSortIndicator(nColumn, order);
}

QString HeaderShown(const Column& column)
{
    const QString strHeader = QString::fromUtf8(column.pszHeader);
    if (column.nHeaderBreak <= 0)
        return strHeader;
    return strHeader.left(column.nHeaderBreak) + u'\n' + strHeader.mid(column.nHeaderBreak);
}

// Each figure's column as wide as its header (its longest line) with room
// for the sort arrow, or as its widest figure; the lines' text takes the rest.
void SizeColumns(QTreeView& list, const QStringList& headers)
{
    QHeaderView& header = *list.header();
    header.setStretchLastSection(false);
    header.setSectionResizeMode(0, QHeaderView::Stretch);
    // Half a character each side beyond the cell's own margins.
    const int nPadding = (list.fontMetrics().averageCharWidth() * 3 + 3) / 4;
    const int nArrow = header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header);
    for (int nColumn = 1; nColumn < kColumnCount; ++nColumn) {
        int nHeaderWidth = 0;
        for (const QString& strLine : headers[nColumn].split(u'\n'))
            nHeaderWidth = std::max(nHeaderWidth, header.fontMetrics().horizontalAdvance(strLine));
        const QString strWidest = QString::fromUtf8(kColumns[nColumn].pszWidest);
        const int nWidth = std::max(nHeaderWidth + nArrow + 2 * nPadding,
                                    list.fontMetrics().horizontalAdvance(strWidest) + 2 * nPadding);
        header.setSectionResizeMode(nColumn, QHeaderView::Interactive);
        header.resizeSection(nColumn, nWidth);
    }
}

} // namespace

void SetUpResultColumns(QTreeView& list, CTaggedLineModel& lines, LineFiguresOf figuresOf)
{
    QStringList headers;
    QStringList tips;
    for (int nColumn = 0; nColumn < kColumnCount; ++nColumn) {
        headers << HeaderShown(kColumns[nColumn]);
        tips << QString::fromUtf8(apptexts::kColumnTip)
                    .arg(QString::fromUtf8(kColumns[nColumn].pszTip), SortKey(nColumn).toString(QKeySequence::NativeText));
    }
    lines.ShowFigures(headers, tips, std::move(figuresOf));
    SizeColumns(list, headers);

    QHeaderView& header = *list.header();
    header.setSortIndicator(0, Qt::AscendingOrder);
    // Clicks on a header come as changes of its indicator.
    list.setSortingEnabled(true);
    // The lines' own order has no arrow: it is no order by a column.
    header.setSortIndicatorShown(false);
    QObject::connect(&header, &QHeaderView::sortIndicatorChanged, &header,
                     [&header](int nColumn, Qt::SortOrder) { header.setSortIndicatorShown(nColumn > 0); });

    for (int nColumn = 0; nColumn < kColumnCount; ++nColumn) {
        auto* pSort = new QAction(QString::fromUtf8(kColumns[nColumn].pszSortAction), &list);
        pSort->setShortcut(SortKey(nColumn));
        pSort->setShortcutContext(Qt::WidgetShortcut);
        list.addAction(pSort);
        QObject::connect(pSort, &QAction::triggered, &list, [&header, nColumn] { SortAsClicked(header, nColumn); });
    }
}

void AllowResultSorting(QTreeView& list, bool bAllowed)
{
    list.header()->setSectionsClickable(bAllowed);
    for (QAction* pSort : list.actions())
        pSort->setEnabled(bAllowed);
}

void ShowOwnOrder(QTreeView& list)
{
    list.header()->setSortIndicator(0, Qt::AscendingOrder);
}
