#pragma once

#include "CTextArena.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QString>

#include <cstdint>
#include <vector>

// Lines kept sorted by the user locale's collation, ignoring case, each
// carrying a 32-bit tag that stays with it wherever it sorts to.
//
// Lines arrive one at a time by the hundred thousand, so Add only stores
// them with their collation keys and queues them; Flush sorts the queue by
// those keys and merges it into the shown lines in one pass, announcing each
// run of new rows to the views as one insertion. The work for each line is
// done as it arrives, so a flush costs little more than the merge. Rows keep
// their identity across a flush, so the selection and scroll position stay
// on the lines they were on.
class CTaggedLineModel : public QAbstractListModel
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

    QString TextAt(int nRow) const;
    uint32_t TagAt(int nRow) const { return LineAt(nRow).nTag; }

    // Views ask for an index of every row whenever they lay the list out,
    // and the list is laid out again on every insertion: a direct answer
    // saves them two virtual calls a row.
    QModelIndex index(int nRow, int nColumn, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;

private:
    // The text is kept as UTF-8 in the arena, half the size of the shown
    // text: a big walk holds a line for every file, and only the rows on
    // screen are ever decoded. Its collation key is kept apart (m_keys), so
    // the keys a merge compares lie close together.
    struct Line
    {
        const char* pUtf8Text;
        uint32_t nUtf8Length;
        uint32_t nTag;
    };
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

    QCollatorSortKey SortKeyFor(const QString& strText) const;
    bool SortsBefore(uint32_t nLineA, uint32_t nLineB) const;
    std::vector<uint32_t>::const_iterator PlaceAfterEquals(std::vector<uint32_t>::const_iterator itFirst,
                                                           std::vector<uint32_t>::const_iterator itLast,
                                                           uint32_t nNew) const;
    std::vector<InsertedRun> Merge(const std::vector<uint32_t>& batch, std::vector<uint32_t>& merged) const;
    void Announce(const std::vector<InsertedRun>& runs, const std::vector<uint32_t>& merged);
    uint32_t LineIndexAt(int nRow) const;
    const Line& LineAt(int nRow) const { return m_store[LineIndexAt(nRow)]; }

    QCollator m_collator;
    bool m_bFoldCaseFirst;
    CTextArena m_texts;
    std::vector<Line> m_store;       // every line since the last Clear, in arrival order
    std::vector<QCollatorSortKey> m_keys; // the key of each line in m_store
    std::vector<uint32_t> m_order;   // shown rows: indexes into m_store, sorted
    std::vector<uint32_t> m_merged;  // the next m_order while a flush builds it; keeps its room between flushes
    std::vector<uint32_t> m_queued;  // stored lines not shown yet, in arrival order
    Announcement m_announcement;
};
