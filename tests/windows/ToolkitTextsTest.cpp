// The toolkit's own windows and texts, as the program shows them: Japanese
// under any locale, wide enough for their captions, starting where the user
// would look.

#include "AppTexts.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CQtUserDialogs.h"
#include "CScriptedDialogs.h"
#include "ProgramRun.h"
#include "WindowDriving.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Toolkit texts left untranslated are English words.
QStringList EnglishTexts(const QStringList& texts)
{
    static const QRegularExpression kLatinWord(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    for (const QString& strText : texts)
        if (strText != QStringLiteral("OK") && kLatinWord.match(strText).hasMatch())
            english << strText;
    return english;
}

TEST(ToolkitTexts, FolderPickerIsJapaneseAndOpensAtTheFolderItIsGiven)
{
    CFixtureTree tree;
    const QString strStart = tree.MakeFolder(QStringLiteral("写真"));
    QStringList texts;
    QString strShownFolder;
    CModalWatcher watcher([&](QWidget& modal) {
        auto* pPicker = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(pPicker, nullptr) << "the widget-based picker";
        strShownFolder = pPicker->directory().absolutePath();
        // Folder names in the look-in list are the user's, not the toolkit's.
        for (const QString& strText : ReadableTexts(*pPicker))
            if (!strText.contains(QLatin1Char('/')))
                texts << strText;
        pPicker->reject();
    });
    CQtUserDialogs dialogs;

    EXPECT_TRUE(dialogs.PickFolder(nullptr, QString::fromUtf8(apptexts::kPickFolderTitle), strStart).isEmpty());

    ASSERT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(strShownFolder, strStart);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(apptexts::kPickFolderTitle)));
    EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(EnglishTexts(texts), QStringList()) << texts.join(QLatin1Char('|')).toStdString();
}

// The box is sized for its caption, which a window manager would cut.
TEST(ToolkitTexts, MessageBoxesSpeakJapaneseAndAreWideEnoughForTheirCaption)
{
    const QString strCaption = QStringLiteral("フォルダ１の指定がありません");
    QStringList buttons;
    int nWidth = 0;
    int nCaptionWidth = 0;
    CModalWatcher watcher([&](QWidget& modal) {
        auto* pBox = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(pBox, nullptr);
        for (QAbstractButton* pButton : pBox->buttons())
            buttons << pButton->text();
        nWidth = pBox->width();
        nCaptionWidth = pBox->fontMetrics().horizontalAdvance(pBox->windowTitle());
        pBox->button(QMessageBox::Cancel)->click();
    });
    CQtUserDialogs dialogs;

    EXPECT_FALSE(dialogs.AskOkCancel(nullptr, QStringLiteral("短い"), strCaption, MessageIcon::Warning));

    ASSERT_EQ(watcher.Seen(), 1);
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(EnglishTexts(buttons), QStringList());
    // Room for the caption and for the title bar's icon and buttons.
    EXPECT_GE(nWidth, nCaptionWidth + 100);
}

// The second start's question, from the program's real start-up, in a
// process whose locale is not Japanese.
TEST(ToolkitTexts, SecondStartPromptIsJapaneseUnderAnyLocale)
{
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    dlg.show();
    for (const char* pszLocale : {"C", "en_US.UTF-8"}) {
        SCOPED_TRACE(pszLocale);
        const CString strLocale = std::string("LANG=") + pszLocale;
        const CString strAllLocale = std::string("LC_ALL=") + pszLocale;
        const ProgramResult probe = RunProgram(
            {"env", strLocale, strAllLocale, "LANGUAGE=en", PAIRWICK_START_PROBE, "cancel", "buttons"},
            std::chrono::seconds(30));
        ASSERT_TRUE(probe.bEnded);
        const QString& strOutput = probe.strOutput;
        EXPECT_TRUE(strOutput.contains(QStringLiteral("buttons: OK|キャンセル\n"))) << strOutput.toStdString();
    }
}

} // namespace
