/*
 * Drives Qt windows from tests by sending mouse and drop events to widgets and reading back what
 * lists, labels and headers show. Where a click may block in a nested event loop, for instance a
 * menu or a modal window, the work is done by zero-interval timers that the nested loop still
 * serves. For this reason a CWhen, CDetailWatcher or CModalWatcher has to exist before the click
 * that opens the window. All of it needs a running QApplication and belongs on the GUI thread.
 */
#include "WindowDriving.h"

#include "CDupDetailDlg.h"
#include "CPairwickDlg.h"
#include "CTaggedLineModel.h"
#include "ControlIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

// Reads column 0 of the top-level rows. A row whose model has no data for kTagRole gets tag 0,
// because an invalid QVariant converts to 0.
std::vector<TaggedLine> LinesOf(QAbstractItemView& list)
{
    std::vector<TaggedLine> lines;
    const QAbstractItemModel* pModel = list.model();
    for (int nRow = 0; nRow < pModel->rowCount(); ++nRow) {
        const QModelIndex index = pModel->index(nRow, 0);
        lines.push_back({index.data().toString(), index.data(CTaggedLineModel::kTagRole).toUInt()});
    }
    return lines;
}

QString StatusText(CPairwickDlg& dlg)
{
    return Control<QLabel>(dlg, MainWindowIds::kStatus)->text();
}

void SetFolder1(CPairwickDlg& dlg, const QString& strFolder, bool bIncludeSubfolders)
{
    // setText() emits textChanged but not textEdited, so a slot tied to typing alone does not run.
    Control<QLineEdit>(dlg, MainWindowIds::kFolder1)->setText(strFolder);
    Control<QCheckBox>(dlg, MainWindowIds::kIncludeSubfolders)->setChecked(bIncludeSubfolders);
}

void Click(QWidget& window, int nButtonId)
{
    QAbstractButton* pButton = Control<QAbstractButton>(window, nButtonId);
    // A failed ASSERT leaves only this function; the caller carries on after a click that never
    // happened.
    ASSERT_NE(pButton, nullptr) << nButtonId;
    QTest::mouseClick(pButton, Qt::LeftButton);
}

void RunDetect(CPairwickDlg& dlg)
{
    Click(dlg, MainWindowIds::kDetect);
    // The wait counts on IsRunning() being true once the click returns. A run that started later
    // would let the first check pass at once.
    EXPECT_TRUE(WaitForRunEnd(dlg));
}

bool WaitForRunEnd(CPairwickDlg& dlg)
{
    // Long enough for the slowest sanitizer build; a run that ends sooner
    // ends the wait sooner.
    return QTest::qWaitFor([&dlg] { return !dlg.IsRunning(); }, 300'000);
}

void SelectRow(QAbstractItemView& list, int nRow)
{
    list.setCurrentIndex(list.model()->index(nRow, 0));
}

void DoubleClickRow(QAbstractItemView& list, int nRow)
{
    const QModelIndex index = list.model()->index(nRow, 0);
    // visualRect() is in viewport coordinates, so a row scrolled out of view would give a point
    // the mouse events can't hit.
    list.scrollTo(index);
    const QPoint center = list.visualRect(index).center();
    // The view takes a double click on a row that was not pressed before as a plain press, hence
    // the single click first.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, center);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, center);
}

// Matches the whole text, case included, and gives the first of several equal rows, or -1, which
// callers must check before using it as a row.
int RowWithText(QAbstractItemView& list, const QString& strText)
{
    const std::vector<TaggedLine> lines = LinesOf(list);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].strText == strText)
            return static_cast<int>(i);
    return -1;
}

bool ChooseFromButtonMenu(QWidget& window, int nButtonId, const QString& strItem)
{
    bool bFound = false;
    // Set up before the click, since a button that runs its menu in a nested loop does not return
    // from the click until the menu closes.
    CWhen pick([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
               [&] {
                   auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                   for (QAction* pAction : pMenu->actions()) {
                       // The raw action text is compared, mnemonic marker included: "&Open" is not
                       // found by "Open".
                       if (pAction->text() != strItem)
                           continue;
                       bFound = true;
                       QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
                       break;
                   }
                   // Without a match the menu is still open here, and closing it lets a blocked
                   // click return.
                   if (pMenu->isVisible())
                       pMenu->close();
               });
    Click(window, nButtonId);
    return QTest::qWaitFor([&] { return pick.HasFired(); }, 5000) && bFound;
}

void DropPaths(QWidget& target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& strPath : paths)
        urls.append(QUrl::fromLocalFile(strPath));
    DropUrls(target, urls);
}

void DropUrls(QWidget& target, const QList<QUrl>& urls)
{
    DropUrlsAt(target, urls, target.rect().center());
}

void DropPathsAt(QWidget& target, const QStringList& paths, const QPoint& at)
{
    QList<QUrl> urls;
    for (const QString& strPath : paths)
        urls.append(QUrl::fromLocalFile(strPath));
    DropUrlsAt(target, urls, at);
}

void DropUrlsAt(QWidget& target, const QList<QUrl>& urls, const QPoint& center)
{
    QMimeData mimeData;
    mimeData.setUrls(urls);
    // File managers offer the URLs as plain text too.
    QStringList texts;
    for (const QUrl& url : urls)
        texts.append(url.toString());
    mimeData.setText(texts.join(QLatin1Char('\n')));
    QDragEnterEvent enter(center, Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // A drop event starts out ignored, so acceptance must come from the receiving side. If it is
    // refused, the function ends here and no drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(center), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

// The sleep happens on the thread that makes the call, so slowing calls made on the GUI thread
// would freeze the window as well.
CSlowCalls::CSlowCalls(sys::Call slowCall, std::chrono::milliseconds pause)
    : m_scope([slowCall, pause](sys::Call call, const char*) {
          if (call == slowCall)
              std::this_thread::sleep_for(pause);
          return 0;
      })
{
}

CWhen::CWhen(std::function<bool()> ready, std::function<void()> action)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, ready = std::move(ready), action = std::move(action)] {
        if (!ready())
            return;
        // Stopped before the action so that no later tick can run it again. HasFired() is already
        // true while the action is still at work.
        m_timer.stop();
        m_bFired = true;
        action();
    });
    m_timer.start();
}

CDetailWatcher::CDetailWatcher(std::function<void(CDupDetailDlg&)> inspect)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, inspect = std::move(inspect)] {
        auto* pDetail = qobject_cast<CDupDetailDlg*>(QApplication::activeModalWidget());
        if (!pDetail || !pDetail->isVisible())
            return;
        // Recorded before inspect runs, so seen keeps the lines as the window first showed them,
        // whatever inspect changes.
        seen.push_back({pDetail->windowTitle(), LinesOf(*Control<QListView>(*pDetail, DetailWindowIds::kFileList))});
        // The default is an empty std::function, which would throw if called.
        if (inspect)
            inspect(*pDetail);
        // Ends the dialog's exec(); left open, it would be recorded again on the next tick. The
        // timer keeps going for later windows.
        pDetail->reject();
    });
    m_timer.start();
}

CModalWatcher::CModalWatcher(std::function<void(QWidget&)> inspect)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, inspect = std::move(inspect)] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || !pModal->isVisible())
            return;
        // Counts ticks that find a visible modal window: one left open for three ticks counts as 3
        // and is inspected three times. inspect is called without a check, so it must not be
        // empty.
        ++m_nSeen;
        inspect(*pModal);
    });
    m_timer.start();
}

QStringList ReadableTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // findChildren() leaves out the window itself, whose own tooltip counts too.
    widgets.prepend(&window);
    for (QWidget* pWidget : widgets) {
        // isVisibleTo() asks whether the widget would show if the window did, so this also works
        // on a window not yet shown, while explicitly hidden controls are skipped.
        if (!pWidget->isVisibleTo(&window) && pWidget != &window)
            continue;
        texts << pWidget->toolTip();
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            texts << pLabel->text();
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            texts << pButton->text();
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            for (int i = 0; i < pCombo->count(); ++i)
                texts << pCombo->itemText(i);
        if (auto* pHeader = qobject_cast<QHeaderView*>(pWidget))
            for (int i = 0; i < pHeader->count(); ++i)
                if (!pHeader->isSectionHidden(i))
                    texts << pHeader->model()->headerData(i, pHeader->orientation()).toString();
    }
    texts.removeAll(QString());
    return texts;
}
