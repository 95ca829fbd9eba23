#include "CTaggedLineModel.h"

#include "DataSizeText.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace {

enum FigureColumn { kFileSizeColumn = 1, kCopiesBytesColumn = 2, kChosenColumn = 3 };

uint64_t FigureIn(const LineFigures& figures, int nColumn)
{
    switch (nColumn) {
    case kFileSizeColumn: return figures.nFileSize;
    case kCopiesBytesColumn: return figures.nCopiesBytes;
    default: return figures.nChosen;
    }
}

} // namespace

CTaggedLineModel::CTaggedLineModel(QObject* pParent) : QAbstractTableModel(pParent), m_collation(QLocale()) {}

void CTaggedLineModel::Add(QString strText, uint32_t nTag)
{
    const CTextArena::Ref nLine = m_lines.Append(strText);
    const CLineCollation::KeyPrefix keyPrefix = m_collation.KeyPrefixOf(m_lines.Text(nLine));
    std::memcpy(m_lines.Header(nLine), &keyPrefix, sizeof keyPrefix);
    std::memcpy(m_lines.Header(nLine) + sizeof keyPrefix, &nTag, sizeof nTag);
    m_queued.push_back(nLine);
}

void CTaggedLineModel::Flush()
{
    if (m_queued.empty())
        return;
    std::vector<uint32_t> batch;
    batch.swap(m_queued);
    std::stable_sort(batch.begin(), batch.end(), [this](uint32_t a, uint32_t b) { return SortsBefore(a, b); });
    const std::vector<InsertedRun> runs = Merge(batch, m_merged);
    if (IsSorted()) {
        FlushIntoSorted(m_merged);
        return;
    }
    Announce(runs, m_merged);
    m_order.swap(m_merged);
}

// Lines that come while the rows are sorted by a figure (a group's line
// after a change) are sorted in with the rest.
void CTaggedLineModel::FlushIntoSorted(const std::vector<uint32_t>& merged)
{
    beginResetModel();
    m_order = merged;
    m_sorted = SortedByFigure(m_nSortColumn, m_sortOrder);
    endResetModel();
}

void CTaggedLineModel::Clear()
{
    beginResetModel();
    m_lines.Clear();
    m_order.clear();
    m_order.shrink_to_fit();
    m_merged.clear();
    m_merged.shrink_to_fit();
    m_queued.clear();
    m_nSortColumn = 0;
    m_sorted.clear();
    m_sorted.shrink_to_fit();
    endResetModel();
}

void CTaggedLineModel::RemoveLine(int nRow)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), nRow, nRow);
    // The arena keeps the line until the next Clear.
    if (IsSorted()) {
        const uint32_t nLine = m_sorted[static_cast<size_t>(nRow)];
        m_sorted.erase(m_sorted.begin() + nRow);
        m_order.erase(std::find(m_order.begin(), m_order.end(), nLine));
    } else {
        m_order.erase(m_order.begin() + nRow);
    }
    endRemoveRows();
}

void CTaggedLineModel::ShowFigures(QStringList headers, QStringList tips, LineFiguresOf figuresOf)
{
    beginResetModel();
    m_headers = std::move(headers);
    m_headerTips = std::move(tips);
    m_figuresOf = std::move(figuresOf);
    endResetModel();
}

void CTaggedLineModel::FiguresChanged()
{
    if (rowCount() > 0 && columnCount() > 1)
        emit dataChanged(index(0, kFileSizeColumn), index(rowCount() - 1, columnCount() - 1));
}

// The selection and the current row stay on their lines.
void CTaggedLineModel::sort(int nColumn, Qt::SortOrder order)
{
    Flush();
    if (nColumn >= columnCount())
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> beforeLines;
    for (const QModelIndex& index : before)
        beforeLines.push_back(LineAt(index.row()));

    m_nSortColumn = std::max(nColumn, 0);
    m_sortOrder = order;
    m_sorted = IsSorted() ? SortedByFigure(m_nSortColumn, order) : std::vector<uint32_t>();

    const std::vector<uint32_t>& shown = IsSorted() ? m_sorted : m_order;
    std::unordered_map<uint32_t, int> rowOf;
    if (!before.isEmpty())
        for (size_t nRow = 0; nRow < shown.size(); ++nRow)
            rowOf[shown[nRow]] = static_cast<int>(nRow);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOf[beforeLines[static_cast<size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Lines with figures first, in the order asked; lines that are no group
// after them, in their own order.
std::vector<uint32_t> CTaggedLineModel::SortedByFigure(int nColumn, Qt::SortOrder order) const
{
    struct Keyed
    {
        bool bNoFigures;
        uint64_t nKey;
        uint32_t nLine;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_order.size());
    for (const uint32_t nLine : m_order) {
        const std::optional<LineFigures> figures = m_figuresOf(HeaderOf(nLine).nTag);
        keyed.push_back({!figures, figures ? FigureIn(*figures, nColumn) : 0, nLine});
    }
    const bool bAscending = order == Qt::AscendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [bAscending](const Keyed& a, const Keyed& b) {
        if (a.bNoFigures != b.bNoFigures)
            return b.bNoFigures;
        return bAscending ? a.nKey < b.nKey : a.nKey > b.nKey;
    });
    std::vector<uint32_t> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& line : keyed)
        sorted.push_back(line.nLine);
    return sorted;
}

QModelIndex CTaggedLineModel::index(int nRow, int nColumn, const QModelIndex& parent) const
{
    if (nRow < 0 || nRow >= rowCount() || nColumn < 0 || nColumn >= columnCount() || parent.isValid())
        return {};
    return createIndex(nRow, nColumn);
}

QString CTaggedLineModel::TextAt(int nRow) const
{
    const std::string_view text = m_lines.Text(LineAt(nRow));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int CTaggedLineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (IsSorted())
        return static_cast<int>(m_sorted.size());
    return static_cast<int>(m_order.size()) + m_announcement.nInserted;
}

int CTaggedLineModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_headers.isEmpty() ? 1 : static_cast<int>(m_headers.size());
}

QVariant CTaggedLineModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= m_headers.size())
        return {};
    if (nRole == Qt::DisplayRole)
        return m_headers[nSection];
    if (nRole == Qt::ToolTipRole && nSection < m_headerTips.size())
        return m_headerTips[nSection];
    // A first click on a figure's header shows its largest first.
    if (nRole == Qt::InitialSortOrderRole)
        return static_cast<int>(nSection == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (nRole == Qt::TextAlignmentRole)
        return QVariant::fromValue(nSection == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CTaggedLineModel::FigureText(int nRow, int nColumn) const
{
    const std::optional<LineFigures> figures = m_figuresOf(TagAt(nRow));
    if (!figures)
        return QString();
    if (nColumn == kChosenColumn)
        return QString::number(figures->nChosen);
    return DataSizeText(FigureIn(*figures, nColumn));
}

QVariant CTaggedLineModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (nRole == Qt::DisplayRole)
        return index.column() == 0 ? QVariant(TextAt(index.row())) : FigureText(index.row(), index.column());
    if (nRole == Qt::TextAlignmentRole && index.column() > 0)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (nRole == kTagRole)
        return TagAt(index.row());
    return {};
}

// The first line in [itFirst, itLast) that sorts after the new one. The
// batch is sorted, so the place of its next line is most often a few rows
// on from the last: a bracket doubled from the start finds it in about
// twice the logarithm of that distance, not of the whole list.
std::vector<uint32_t>::const_iterator CTaggedLineModel::PlaceAfterEquals(std::vector<uint32_t>::const_iterator itFirst,
                                                                         std::vector<uint32_t>::const_iterator itLast,
                                                                         uint32_t nNew) const
{
    const std::ptrdiff_t nRemaining = itLast - itFirst;
    std::ptrdiff_t nBound = 1;
    while (nBound <= nRemaining && !SortsBefore(nNew, itFirst[nBound - 1]))
        nBound *= 2;
    // Every line before itFirst + nBound / 2 sorts equal to the new one or before it.
    return std::upper_bound(itFirst + nBound / 2, itFirst + std::min(nBound, nRemaining), nNew,
                            [this](uint32_t a, uint32_t b) { return SortsBefore(a, b); });
}

// A new line goes after every shown line that sorts equal to it, as a
// sorted list box places a string added later.
std::vector<CTaggedLineModel::InsertedRun> CTaggedLineModel::Merge(const std::vector<uint32_t>& batch,
                                                                    std::vector<uint32_t>& merged) const
{
    merged.clear();
    merged.reserve(m_order.size() + batch.size());
    std::vector<InsertedRun> runs;
    auto itOld = m_order.cbegin();
    for (const uint32_t nNew : batch) {
        // The batch is sorted, so each search starts where the last ended.
        const auto itPlace = PlaceAfterEquals(itOld, m_order.cend(), nNew);
        merged.insert(merged.end(), itOld, itPlace);
        itOld = itPlace;
        const int nRow = static_cast<int>(merged.size());
        if (!runs.empty() && runs.back().nFirstRow + runs.back().nCount == nRow)
            ++runs.back().nCount;
        else
            runs.push_back({nRow, 1});
        merged.push_back(nNew);
    }
    merged.insert(merged.end(), itOld, m_order.cend());
    return runs;
}

// Views must see each insertion as it happens; instead of moving rows once
// per run, the rows are read through the boundary between merged and old
// order, which each announced run pushes forward.
void CTaggedLineModel::Announce(const std::vector<InsertedRun>& runs, const std::vector<uint32_t>& merged)
{
    m_announcement = {&merged, 0, 0};
    for (const InsertedRun& run : runs) {
        beginInsertRows(QModelIndex(), run.nFirstRow, run.nFirstRow + run.nCount - 1);
        m_announcement.nBoundary = run.nFirstRow + run.nCount;
        m_announcement.nInserted += run.nCount;
        endInsertRows();
    }
    m_announcement = {};
}

CTextArena::Ref CTaggedLineModel::LineAt(int nRow) const
{
    if (IsSorted())
        return m_sorted[static_cast<size_t>(nRow)];
    if (!m_announcement.pMerged)
        return m_order[static_cast<size_t>(nRow)];
    if (nRow < m_announcement.nBoundary)
        return (*m_announcement.pMerged)[static_cast<size_t>(nRow)];
    return m_order[static_cast<size_t>(nRow - m_announcement.nInserted)];
}
