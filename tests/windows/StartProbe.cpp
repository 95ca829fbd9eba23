// A second start of the program, built from the real start-up code with its
// boxes answered from the command line:
//   pairwick-start-probe ok|cancel [buttons]
// Prints "asked: CAPTION|TEXT" for the question it was asked and "window
// shown" if its main window opened (which it then closes at once). With
// "buttons" the question is the real message box, answered by a click, and
// the probe prints "buttons: OK-TEXT|CANCEL-TEXT" as the box shows them.

#include "CNamedEvent.h"
#include "CPairwickApp.h"
#include "CPairwickDlg.h"
#include "CQtUserDialogs.h"
#include "CScriptedDialogs.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    CPairwickApp app(argc, argv);
    CNamedEvent cancelEvent(kCancelEventName);
    CScriptedDialogs scripted;
    const bool bAnswerOk = argc > 1 && std::strcmp(argv[1], "ok") == 0;
    scripted.bAnswerOk = bAnswerOk;
    CQtUserDialogs real;
    const bool bRealBox = argc > 2 && std::strcmp(argv[2], "buttons") == 0;
    IUserDialogs& dialogs = bRealBox ? static_cast<IUserDialogs&>(real) : scripted;
    CModalWatcher answer([bAnswerOk](QWidget& modal) {
        auto* pBox = qobject_cast<QMessageBox*>(&modal);
        if (!pBox)
            return;
        std::printf("buttons: %s|%s\n", pBox->button(QMessageBox::Ok)->text().toUtf8().constData(),
                    pBox->button(QMessageBox::Cancel)->text().toUtf8().constData());
        pBox->button(bAnswerOk ? QMessageBox::Ok : QMessageBox::Cancel)->click();
    });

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
    for (const ShownMessage& question : scripted.questions)
        std::printf("asked: %s|%s\n", question.strCaption.toUtf8().constData(), question.strText.toUtf8().constData());
    return nResult;
}
