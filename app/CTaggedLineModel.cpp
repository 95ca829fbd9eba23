#include "CTaggedLineModel.h"

#include <algorithm>
#include <numeric>

CTaggedLineModel::CTaggedLineModel(QObject* pParent) : QAbstractListModel(pParent), m_collation(QLocale()) {}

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
    Announce(runs, m_merged);
    m_order.swap(m_merged);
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
    endResetModel();
}

void CTaggedLineModel::RemoveLine(int nRow)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), nRow, nRow);
    // The arena keeps the line until the next Clear.
    m_order.erase(m_order.begin() + nRow);
    endRemoveRows();
}

QModelIndex CTaggedLineModel::index(int nRow, int nColumn, const QModelIndex& parent) const
{
    if (nRow < 0 || nRow >= rowCount() || nColumn != 0 || parent.isValid())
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
    return static_cast<int>(m_order.size()) + m_announcement.nInserted;
}

QVariant CTaggedLineModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (nRole == Qt::DisplayRole)
        return TextAt(index.row());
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
    if (!m_announcement.pMerged)
        return m_order[static_cast<size_t>(nRow)];
    if (nRow < m_announcement.nBoundary)
        return (*m_announcement.pMerged)[static_cast<size_t>(nRow)];
    return m_order[static_cast<size_t>(nRow - m_announcement.nInserted)];
}
