// A second start of the program, built from the real start-up code with its
// boxes answered from the command line:
//   pairwick-start-probe ok|cancel
// Prints "asked: CAPTION|TEXT" for the question it was asked and "window
// shown" if its main window opened (which it then closes at once).

#include "CNamedEvent.h"
#include "CPairwickApp.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    CPairwickApp app(argc, argv);
    CNamedEvent cancelEvent(kCancelEventName);
    CScriptedDialogs dialogs;
    dialogs.bAnswerOk = argc > 1 && std::strcmp(argv[1], "ok") == 0;

    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto* pDlg = qobject_cast<CPairwickDlg*>(QApplication::activeModalWidget());
        if (!pDlg || !pDlg->isVisible())
            return;
        std::printf("window shown\n");
        pDlg->reject();
    });
    closer.start();

    const int nResult = app.InitInstance(cancelEvent, dialogs);
    for (const ShownMessage& question : dialogs.questions)
        std::printf("asked: %s|%s\n", question.strCaption.toUtf8().constData(), question.strText.toUtf8().constData());
    return nResult;
}
