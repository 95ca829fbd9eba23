#include "CDialogTemplate.h"
#include "CDialogUnits.h"
#include "CDupDetailDlg.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

TEST(DialogUnits, ScaleByAQuarterCharacterAcrossAndAnEighthDown)
{
    const CDialogUnits units(7, 17);
    EXPECT_EQ(units.ToPixels(QSize(400, 242)), QSize(700, 514));
    // Edges round on their own: 5..53 units across are 9..93 pixels.
    EXPECT_EQ(units.ToPixels(QRect(5, 5, 48, 8)), QRect(9, 11, 84, 17));
}

TEST(DialogUnits, TemplateFacesBecomeAJapaneseGothicOfTheSameSize)
{
    for (const char* pszFace : {"MS UI Gothic", "MS Shell Dlg"}) {
        const QFont font = MapDialogFont(QString::fromLatin1(pszFace), 9);
        EXPECT_EQ(font.pointSize(), 9);
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK JP")) << pszFace;
    }
}

// Zero for a control without a text of its own.
int WidthForWholeText(QWidget& control)
{
    if (auto* pButton = qobject_cast<QPushButton*>(&control)) {
        // A push button's size hint has a minimum width; only its text counts.
        const int nMargin = control.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
        // The "&" before a mnemonic letter is not drawn: the letter is underlined.
        QString strShown = pButton->text();
        strShown.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
        return control.fontMetrics().horizontalAdvance(strShown) + 2 * nMargin;
    }
    if (qobject_cast<QLabel*>(&control) || qobject_cast<QAbstractButton*>(&control))
        return control.sizeHint().width();
    return 0;
}

// Every control of the window sits where its template puts it (labels may
// only grow to their text), inside the window, and shows its whole text.
void ExpectBuiltAsTemplated(QWidget& window, const DialogTemplate& dialogTemplate)
{
    const CDialogUnits units = CDialogUnits::ForFont(window.font(), &window);
    EXPECT_EQ(window.size(), units.ToPixels(dialogTemplate.sizeUnits));
    // It starts at its smallest size and grows from there.
    EXPECT_EQ(window.minimumSize(), window.size());
    for (const ControlTemplate& control : dialogTemplate.controls) {
        if (control.nId < 0)
            continue;
        QWidget* pControl = Control<QWidget>(window, control.nId);
        ASSERT_NE(pControl, nullptr) << control.nId;
        const QRect rcExpected = units.ToPixels(control.rcUnits);
        EXPECT_EQ(pControl->pos(), rcExpected.topLeft()) << control.nId;
        EXPECT_EQ(pControl->height(), rcExpected.height()) << control.nId;
        EXPECT_GE(pControl->width(), rcExpected.width()) << control.nId;
        EXPECT_EQ(pControl->isHidden(), control.HasStyle("hidden")) << control.nId;
    }
    for (QWidget* pChild : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (pChild->isHidden())
            continue;
        EXPECT_TRUE(window.rect().contains(pChild->geometry())) << pChild->objectName().toStdString();
        if (const int nNeeded = WidthForWholeText(*pChild)) {
            EXPECT_GE(pChild->width(), nNeeded) << "cut off: " << pChild->property("text").toString().toStdString();
        }
    }
}

// The ids the code names and the numbers the templates give their controls
// are one set: every named id is a control of the kind the code expects, and
// every control with an id has a name.
TEST(DialogTemplates, NamedControlIdsMatchTheTemplates)
{
    struct Named
    {
        int nId;
        ControlKind kind;
    };
    const struct
    {
        int nDialogId;
        std::vector<Named> named;
    } dialogs[] = {
        {kMainDialogId,
         {{MainWindowIds::kDetect, ControlKind::DefaultPushButton},
          {MainWindowIds::kClose, ControlKind::PushButton},
          {MainWindowIds::kFolder1, ControlKind::Edit},
          {MainWindowIds::kFolder2, ControlKind::Edit},
          {MainWindowIds::kResultList, ControlKind::ListView},
          {MainWindowIds::kPickFolder1, ControlKind::PushButton},
          {MainWindowIds::kPickFolder2, ControlKind::PushButton},
          {MainWindowIds::kIncludeSubfolders, ControlKind::AutoCheckBox},
          {MainWindowIds::kIncludeSubfolders2, ControlKind::AutoCheckBox},
          {MainWindowIds::kStatus, ControlKind::Static},
          {MainWindowIds::kRemoveLine, ControlKind::PushButton},
          {MainWindowIds::kMinSize, ControlKind::Edit},
          {MainWindowIds::kMinSizeUnit, ControlKind::ComboBox},
          {MainWindowIds::kExclude, ControlKind::Edit},
          {MainWindowIds::kSummary, ControlKind::Static},
          {MainWindowIds::kMinSizeLabel, ControlKind::Static},
          {MainWindowIds::kExcludeLabel, ControlKind::Static},
          {MainWindowIds::kAutoSelect, ControlKind::PushButton},
          {MainWindowIds::kMoveChosen, ControlKind::PushButton}}},
        {kDetailDialogId,
         {{DetailWindowIds::kOpenFolder, ControlKind::DefaultPushButton},
          {DetailWindowIds::kClose, ControlKind::PushButton},
          {DetailWindowIds::kFileList, ControlKind::ListBox},
          {DetailWindowIds::kMoveToTrash, ControlKind::PushButton}}},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.nDialogId);
        std::map<int, ControlKind> templated;
        for (const ControlTemplate& control : LoadDialogTemplate(dialog.nDialogId).controls)
            if (control.nId >= 0)
                templated[control.nId] = control.kind;
        std::map<int, ControlKind> named;
        for (const Named& control : dialog.named)
            named[control.nId] = control.kind;
        EXPECT_EQ(named, templated);
    }
}

TEST(DialogTemplates, MainWindowIsBuiltFromTemplate102)
{
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);

    const DialogTemplate& mainTemplate = LoadDialogTemplate(kMainDialogId);
    ExpectBuiltAsTemplated(dlg, mainTemplate);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Pairwick"));
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dlg.acceptDrops());
    // Before any run there is no progress to tell.
    EXPECT_EQ(Control<QLabel>(dlg, MainWindowIds::kStatus)->text(), QString());
}

TEST(DialogTemplates, DetailWindowIsBuiltFromTemplate130)
{
    CFolderTable folders("/");
    CEntryList<FileEntry> group;
    group.AddTail(FileEntry{"one", 1, CFolderTable::kRoot, FileEntry::File});
    CScriptedDialogs dialogs;
    CDupDetailDlg detail(group, folders, dialogs);

    ExpectBuiltAsTemplated(detail, LoadDialogTemplate(kDetailDialogId));
    EXPECT_EQ(detail.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(detail.windowFlags() & Qt::WindowMinimizeButtonHint);
}

} // namespace
