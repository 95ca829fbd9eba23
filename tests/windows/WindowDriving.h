#pragma once

#include "CDialogBuilder.h"
#include "QtPrinting.h"
#include "SystemCalls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class CDupDetailDlg;
class CPairwickDlg;

template <typename T>
T* Control(QWidget& window, int nId)
{
    return window.findChild<T*>(ControlObjectName(nId));
}

struct TaggedLine
{
    QString strText;
    uint32_t nTag;
    bool operator==(const TaggedLine&) const = default;
};

inline void PrintTo(const TaggedLine& line, std::ostream* pOut)
{
    *pOut << '"' << line.strText.toStdString() << "\" tag " << line.nTag;
}

std::vector<TaggedLine> LinesOf(QAbstractItemView& list);
QString StatusText(CPairwickDlg& dlg);
void SetFolder1(CPairwickDlg& dlg, const QString& strFolder, bool bIncludeSubfolders = true);

void Click(QWidget& window, int nButtonId);
// Clicks Detect and lets the window live until the run has ended.
void RunDetect(CPairwickDlg& dlg);
// Lets the window live until its run has ended; false if it never did.
bool WaitForRunEnd(CPairwickDlg& dlg);
void SelectRow(QAbstractItemView& list, int nRow);
void DoubleClickRow(QAbstractItemView& list, int nRow);
int RowWithText(QAbstractItemView& list, const QString& strText);
// Clicks the button, then the item of the menu it opens; false when the
// menu never opened or has no such item.
bool ChooseFromButtonMenu(QWidget& window, int nButtonId, const QString& strItem);

// Drags the files or folders onto the widget and drops them there.
void DropPaths(QWidget& target, const QStringList& paths);
void DropUrls(QWidget& target, const QList<QUrl>& urls);
// The same at a point of the target (the window, over one of its controls).
void DropPathsAt(QWidget& target, const QStringList& paths, const QPoint& at);
void DropUrlsAt(QWidget& target, const QList<QUrl>& urls, const QPoint& at);

// Makes every call of a kind (reads, listing steps) wait a little while it
// lives, so that a run over a small tree goes on long enough to be watched
// and worked with.
class CSlowCalls
{
public:
    CSlowCalls(sys::Call slowCall, std::chrono::milliseconds pause);

private:
    sys::CFaultScope m_scope;
};

// Calls action once, the first time the event loop finds ready() true, for
// instance while a run goes.
class CWhen
{
public:
    CWhen(std::function<bool()> ready, std::function<void()> action);
    bool HasFired() const { return m_bFired; }

private:
    QTimer m_timer;
    bool m_bFired = false;
};

// Hands every modal window that opens while it lives to inspect, which must
// close it (a box or picker shown with exec() would otherwise wait for a
// person).
class CModalWatcher
{
public:
    explicit CModalWatcher(std::function<void(QWidget&)> inspect);
    int Seen() const { return m_nSeen; }

private:
    QTimer m_timer;
    int m_nSeen = 0;
};

// Every text a person can read on the window and its children: captions,
// labels, buttons, tooltips, headers, list entries of combo boxes.
QStringList ReadableTexts(QWidget& window);

// Looks at every group detail window that opens while it lives, then closes
// it. inspect may work the window before it is closed.
struct SeenDetail
{
    QString strCaption;
    std::vector<TaggedLine> lines;
};

class CDetailWatcher
{
public:
    explicit CDetailWatcher(std::function<void(CDupDetailDlg&)> inspect = {});
    std::vector<SeenDetail> seen;

private:
    QTimer m_timer;
};
