// Saves pictures of both windows with real contents under the build folder,
// for a person to look at: Japanese text, nothing cut off, proportions.

#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

bool SaveGrab(QWidget& window, const QString& strName)
{
    const QDir dir(QStringLiteral(PAIRWICK_SCREENSHOT_DIR));
    return dir.mkpath(QStringLiteral(".")) && window.grab().save(dir.filePath(strName));
}

TEST(Screenshots, BothWindowsAfterARun)
{
    CFixtureTree tree;
    for (const char* pszName : {"写真/旅行 2018.jpg", "写真/コピー/旅行 2018.jpg", "Backup/旅行 2018 (1).jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(4096, 'p'));
    tree.Write(QStringLiteral("report.pdf"), "report");
    tree.Write(QStringLiteral("old/Report.pdf"), "report");
    tree.WritePairs(30, QStringLiteral("data"));
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    Click(dlg, MainWindowIds::kDetect);
    SelectRow(*Control<QListView>(dlg, MainWindowIds::kResultList), 0);

    EXPECT_TRUE(SaveGrab(dlg, QStringLiteral("main-window.png")));

    int nPhotoRow = -1;
    const std::vector<TaggedLine> lines = LinesOf(*Control<QListView>(dlg, MainWindowIds::kResultList));
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].strText.startsWith(QStringLiteral("重複ファイル数 3：")))
            nPhotoRow = static_cast<int>(i);
    ASSERT_GE(nPhotoRow, 0);
    bool bSaved = false;
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        SelectRow(*Control<QListView>(detail, DetailWindowIds::kFileList), 1);
        bSaved = SaveGrab(detail, QStringLiteral("detail-window.png"));
    });
    DoubleClickRow(*Control<QListView>(dlg, MainWindowIds::kResultList), nPhotoRow);
    EXPECT_TRUE(bSaved);
}

} // namespace
