/*
 * Feeds result lines into a sorted model behind a tree view and keeps that view in step with later
 * changes. Added lines wait in the model's queue until the pacer allows a refresh, or until a
 * caller forces one. Each change that can empty or fill the list compares emptiness before and
 * after, so the signal goes out only on a real switch.
 */
#include "CResultList.h"

#include "CCutLineTipDelegate.h"
#include "CRunState.h"
#include "DisplayText.h"
#include "OnlyIn2Proof.h"
#include "GroupLineUpdate.h"
#include "ResultColumns.h"

#include <QItemSelectionModel>
#include <QTreeView>

CResultList::CResultList(QTreeView& view, LineFiguresOf figuresOf) : m_view(view)
{
    m_view.setModel(&m_lines);
    m_view.setItemDelegate(new CCutLineTipDelegate(&m_view));
    // A long name keeps its start and its end; the tooltip shows it whole.
    m_view.setTextElideMode(Qt::ElideMiddle);
    SetUpResultColumns(m_view, m_lines, std::move(figuresOf));
    m_lineTimer.setSingleShot(true);
    connect(&m_lineTimer, &QTimer::timeout, this, &CResultList::ShowQueuedWhenDue);
}

void CResultList::Clear()
{
    const bool bWasEmpty = IsEmpty();
    m_lines.Clear();
    ShowOwnOrder(m_view);
    m_pacer.Reset();
    TellEmptiness(bWasEmpty);
}

void CResultList::Add(const QString& strText, uint32_t nTag)
{
    // A queued line already counts as content, so the first Add reports the list as filled before
    // any row is shown.
    const bool bWasEmpty = IsEmpty();
    m_lines.Add(strText, nTag);
    TellEmptiness(bWasEmpty);
    ShowQueuedWhenDue();
}

void CResultList::TellEmptiness(bool bWasEmpty)
{
    if (IsEmpty() != bWasEmpty)
        emit EmptinessChanged();
}

void CResultList::ShowQueuedWhenDue()
{
    if (!m_lines.HasQueuedLines())
        return;
    if (m_pacer.IsDue()) {
        // Taken before the flush, so the pacer is told when the refresh began, not when it ended.
        const auto start = CListRefreshPacer::Clock::now();
        m_lines.Flush();
        m_pacer.Refreshed(start);
        return;
    }
    // A running timer is left alone: restarting it for each new line would keep pushing the
    // refresh back.
    if (!m_lineTimer.isActive())
        m_lineTimer.start(50);
}

void CResultList::ShowQueued()
{
    m_lineTimer.stop();
    m_lines.Flush();
}

int CResultList::SelectedRow() const
{
    const QModelIndexList selected = m_view.selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CResultList::RemoveLine(int nRow)
{
    const bool bWasEmpty = IsEmpty();
    m_lines.RemoveLine(nRow);
    m_view.selectionModel()->clear();
    TellEmptiness(bWasEmpty);
}

void CResultList::ShowGroupChange(uint32_t nTag, const CRunState& state)
{
    const bool bWasEmpty = IsEmpty();
    if (const CEntryList<FileEntry>* pGroup = state.m_groups.Find(static_cast<int>(nTag)))
        ::ShowGroupChange(m_lines, nTag, *pGroup);
    TellEmptiness(bWasEmpty);
}

void CResultList::ShowOnlyIn2Change(const CRunState& state)
{
    // A line still queued has no row, so the search below would miss it.
    m_lines.Flush();
    for (int nRow = 0; nRow < m_lines.rowCount(); ++nRow) {
        // Only a listed line is replaced; if the user took it off, it is not added back.
        if (m_lines.TagAt(nRow) != CRunState::kOnlyIn2Tag)
            continue;
        m_lines.RemoveLine(nRow);
        m_lines.Add(ToDisplay(OnlyIn2LineText(state.m_onlyIn2Proof, state.m_onlyIn2.GetCount())), CRunState::kOnlyIn2Tag);
        // Gives the new line its row, which the spanning below needs.
        m_lines.Flush();
        break;
    }
    SpanOnlyIn2Line(state);
}

// The line of the files only in folder 2 has no figures: its text takes
// the whole row.
void CResultList::SpanOnlyIn2Line(const CRunState& state)
{
    if (!state.m_bGroupLinesShown || !state.m_groups.Folders().HasSecondRoot())
        return;
    for (int nRow = m_lines.rowCount() - 1; nRow >= 0; --nRow)
        if (m_lines.TagAt(nRow) == CRunState::kOnlyIn2Tag)
            m_view.setFirstColumnSpanned(nRow, QModelIndex(), true);
}
