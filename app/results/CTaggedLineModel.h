#pragma once

#include "CLineCollation.h"
#include "CTextArena.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

// What a result line shows in the columns beside its text: the size of one
// of its files, the room its copies beyond one take, and how many of them
// are chosen.
struct LineFigures
{
    uint64_t nFileSize = 0;
    uint64_t nCopiesBytes = 0;
    uint64_t nChosen = 0;
};
// The figures of the line with that tag; none for a line that is no group.
using LineFiguresOf = std::function<std::optional<LineFigures>(uint32_t nTag)>;

// Lines kept sorted by the user locale's collation, ignoring case, each
// carrying a 32-bit tag that stays with it wherever it sorts to.
//
// Lines arrive one at a time by the hundred thousand, so Add only stores
// them with the start of their collation keys and queues them; Flush sorts
// the queue and merges it into the shown lines in one pass, announcing each
// run of new rows to the views as one insertion. The work for each line is
// done as it arrives, so a flush costs little more than the merge. Rows keep
// their identity across a flush, so the selection and scroll position stay
// on the lines they were on.
//
// A walk shows a line for every file, so a line costs 37 bytes besides its
// UTF-8 text: its record's header (key prefix, tag) and the text's length
// in the arena, its row, and the room kept for its row in the next merge.
//
// With figures, the lines get columns beside their text and can be sorted
// by any of them (ties stay in the lines' own order); sorting by the text's
// column gives the lines' own order back. A new search's lines come in
// their own order.
class CTaggedLineModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kTagRole = Qt::UserRole;

    explicit CTaggedLineModel(QObject* pParent = nullptr);

    void Add(QString strText, uint32_t nTag);
    void Flush();
    bool HasQueuedLines() const { return !m_queued.empty(); }
    void Clear();
    void RemoveLine(int nRow);

    // Columns after the text's, headed by the headers after the first, each
    // explained by its tip.
    void ShowFigures(QStringList headers, QStringList tips, LineFiguresOf figuresOf);
    // The figures of some lines changed: the views show them again.
    void FiguresChanged();
    void sort(int nColumn, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool IsSorted() const { return m_nSortColumn > 0; }

    QString TextAt(int nRow) const;
    uint32_t TagAt(int nRow) const { return HeaderOf(LineAt(nRow)).nTag; }

    // Views ask for an index of every row whenever they lay the list out,
    // and the list is laid out again on every insertion: a direct answer
    // saves them two virtual calls a row.
    QModelIndex index(int nRow, int nColumn, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole = Qt::DisplayRole) const override;

private:
    // What a line holds besides its text, at the head of its record in the
    // arena: the text follows it there as UTF-8, half the size of the shown
    // text (only the rows on screen are ever decoded), so a comparison that
    // needs the text finds it next to the key prefix.
    struct LineHeader
    {
        CLineCollation::KeyPrefix keyPrefix;
        uint32_t nTag;
    };
    static constexpr size_t kHeaderBytes = sizeof(CLineCollation::KeyPrefix) + sizeof(uint32_t);

    // A stretch of new rows at one place in the merged order.
    struct InsertedRun
    {
        int nFirstRow;
        int nCount;
    };
    // While a merge is being announced, rows before the boundary are
    // already in their merged places and the rest still in the old order.
    struct Announcement
    {
        const std::vector<uint32_t>* pMerged = nullptr;
        int nBoundary = 0;
        int nInserted = 0;
    };

    // Records are packed without alignment: the header is copied out.
    LineHeader HeaderOf(CTextArena::Ref nLine) const
    {
        LineHeader header;
        std::memcpy(&header.keyPrefix, m_lines.Header(nLine), sizeof header.keyPrefix);
        std::memcpy(&header.nTag, m_lines.Header(nLine) + sizeof header.keyPrefix, sizeof header.nTag);
        return header;
    }
    bool SortsBefore(CTextArena::Ref nLineA, CTextArena::Ref nLineB) const
    {
        const int nOrder = CLineCollation::ComparePrefixes(HeaderOf(nLineA).keyPrefix, HeaderOf(nLineB).keyPrefix);
        if (nOrder != 0)
            return nOrder < 0;
        return m_collation.Compare(m_lines.Text(nLineA), m_lines.Text(nLineB)) < 0;
    }
    std::vector<uint32_t>::const_iterator PlaceAfterEquals(std::vector<uint32_t>::const_iterator itFirst,
                                                           std::vector<uint32_t>::const_iterator itLast,
                                                           uint32_t nNew) const;
    std::vector<InsertedRun> Merge(const std::vector<uint32_t>& batch, std::vector<uint32_t>& merged) const;
    void Announce(const std::vector<InsertedRun>& runs, const std::vector<uint32_t>& merged);
    CTextArena::Ref LineAt(int nRow) const;
    QVariant FigureText(int nRow, int nColumn) const;
    std::vector<uint32_t> SortedByFigure(int nColumn, Qt::SortOrder order) const;
    void FlushIntoSorted(const std::vector<uint32_t>& batch);

    CLineCollation m_collation;
    CTextArena m_lines{kHeaderBytes}; // every line since the last Clear
    std::vector<uint32_t> m_order;   // shown rows: references into m_lines, sorted
    std::vector<uint32_t> m_merged;  // the next m_order while a flush builds it; keeps its room between flushes
    std::vector<uint32_t> m_queued;  // lines not shown yet, in arrival order
    Announcement m_announcement;
    QStringList m_headers;           // one a column; none without figures
    QStringList m_headerTips;
    LineFiguresOf m_figuresOf;
    int m_nSortColumn = 0;           // 0: the lines' own order
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<uint32_t> m_sorted;  // shown rows while sorted by a figure
};
