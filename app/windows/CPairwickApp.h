#pragma once

#include "CString.h"
#include "CToolkitTextGaps.h"

#include <QApplication>
#include <QTranslator>

#include <utility>

class CNamedEvent;
class IUserDialogs;

// The application object. Start-up either stops the run of an instance that
// already shows its window, or shows the main window until it is closed.
class CPairwickApp : public QApplication
{
    Q_OBJECT

public:
    // argv's folders (StartFoldersOf) are read once the toolkit has taken
    // its own options out.
    CPairwickApp(int& argc, char** argv);

    // Returns the process's exit status once the main window has closed (or
    // at once, when the user chose to stop the other instance's run).
    int InitInstance(CNamedEvent& cancelEvent, IUserDialogs& dialogs);

private:
    void LoadToolkitTranslations();
    static void KeepNoSettings();

    std::pair<CString, CString> m_startFolders;
    QTranslator m_toolkitTexts;
    CToolkitTextGaps m_toolkitTextGaps;
};
