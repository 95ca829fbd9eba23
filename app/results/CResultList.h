#pragma once

#include "CListRefreshPacer.h"
#include "CTaggedLineModel.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

struct CRunState;
class QTreeView;

// The result list on screen: its lines, tagged by group, taken in from a run
// a few times a second (a list that grows fast would relayout the whole
// view for every line), the figures beside each group line, and what a
// group that changed after the run shows.
class CResultList : public QObject
{
    Q_OBJECT

public:
    CResultList(QTreeView& view, LineFiguresOf figuresOf);

    QTreeView& View() const { return m_view; }
    CTaggedLineModel& Lines() { return m_lines; }

    // A new run's list: empty, in its own order.
    void Clear();
    // A run's line: shown once the list is due for it.
    void Add(const QString& strText, uint32_t nTag);
    // Every waiting line, now: before a box, and when a run ends.
    void ShowQueued();
    bool IsEmpty() const { return m_lines.rowCount() == 0 && !m_lines.HasQueuedLines(); }

    // The selected line's row; -1 when none is.
    int SelectedRow() const;
    uint32_t TagAt(int nRow) const { return m_lines.TagAt(nRow); }
    // Takes the line off. The list would select the next line, which a
    // second click would then remove unasked: nothing stays selected.
    void RemoveLine(int nRow);

    // The figures beside the lines changed (a choice did).
    void FiguresChanged() { m_lines.FiguresChanged(); }
    // A group's member count changed: its line says so, or goes when the
    // group holds one member only.
    void ShowGroupChange(uint32_t nTag, const CRunState& state);
    // The line of the files only in folder 2 says its new count, where the
    // user left it, and takes the whole row.
    void ShowOnlyIn2Change(const CRunState& state);
    void SpanOnlyIn2Line(const CRunState& state);

signals:
    // The list became empty, or no longer is.
    void EmptinessChanged();

private:
    void ShowQueuedWhenDue();
    // Says whether a change left the list empty where it was not, or the other way.
    void TellEmptiness(bool bWasEmpty);

    QTreeView& m_view;
    CTaggedLineModel m_lines;
    CListRefreshPacer m_pacer;
    QTimer m_lineTimer; // shows queued lines once the list is due for them
};
