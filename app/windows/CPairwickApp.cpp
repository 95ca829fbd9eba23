#include "CPairwickApp.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "CDialogTemplate.h"
#include "CDialogUnits.h"
#include "CInstanceRegistry.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "StartFolders.h"
#include "IUserDialogs.h"

#include <QLibraryInfo>
#include <QSettings>

namespace {

// Another instance's window is there: the user may stop its run from here.
// True when the user chose to, which ends this start with no window.
bool StopOtherInstanceRun(CNamedEvent& cancelEvent, IUserDialogs& dialogs)
{
    const bool bStop = dialogs.AskOkCancel(nullptr, QString::fromUtf8(apptexts::kAlreadyRunning),
                                           QString::fromUtf8(apptexts::kAlreadyRunningCaption),
                                           MessageIcon::Information);
    if (bStop)
        cancelEvent.Raise();
    return bStop;
}

} // namespace

CPairwickApp::CPairwickApp(int& argc, char** argv) : QApplication(argc, argv), m_startFolders(StartFoldersOf(argc, argv))
{
    setApplicationName(QStringLiteral("Pairwick"));
    setDesktopFileName(QStringLiteral("pairwick"));
    setWindowIcon(LoadAppIcon());
    // Message boxes and the folder picker speak Japanese too: give them the
    // main window's face.
    const DialogTemplate& mainTemplate = LoadDialogTemplate(kMainDialogId);
    setFont(MapDialogFont(mainTemplate.strFontFace, mainTemplate.nFontPoints));
    LoadToolkitTranslations();
    KeepNoSettings();
}

// The program keeps no settings, and the toolkit's folder picker would keep
// a history of visited folders in the user's configuration folder. The
// user's settings are looked for in a folder under /dev/null, which nobody
// can create: nothing is read from there, and nothing is written.
void CPairwickApp::KeepNoSettings()
{
    const QString strNowhere = QStringLiteral("/dev/null/pairwick-keeps-no-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, strNowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, strNowhere);
}

// The toolkit's own texts (box buttons, the folder picker, context menus)
// in Japanese like the program's, whatever language the process runs in.
void CPairwickApp::LoadToolkitTranslations()
{
    // Asked last, so only for what the translation lacks.
    installTranslator(&m_toolkitTextGaps);
    const QString strFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!m_toolkitTexts.load(QStringLiteral("qtbase_ja"), strFolder)) {
        qWarning("pairwick: Qt's Japanese translations (qtbase_ja.qm) are missing from %s; "
                 "install qt6-translations-l10n",
                 qPrintable(strFolder));
        return;
    }
    installTranslator(&m_toolkitTexts);
}

int CPairwickApp::InitInstance(CNamedEvent& cancelEvent, IUserDialogs& dialogs)
{
    if (CInstanceRegistry::IsWindowShownElsewhere() && StopOtherInstanceRun(cancelEvent, dialogs))
        return 0;
    CPairwickDlg dlg(cancelEvent, dialogs);
    dlg.FillFolders(m_startFolders.first, m_startFolders.second);
    dlg.exec();
    return 0;
}
