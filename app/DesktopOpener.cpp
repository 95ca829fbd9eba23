#include "DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

void OpenWithDesktop(const QUrl& url, std::function<void()> onFailed)
{
    const QString strOpener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (strOpener.isEmpty()) {
        // No freedesktop opener: Qt's may still know another way.
        if (!QDesktopServices::openUrl(url))
            onFailed();
        return;
    }
    // No parent: a window that closes meanwhile must not end the opener.
    auto* pProcess = new QProcess;
    pProcess->setProgram(strOpener);
    // The encoded URL names the exact bytes of the path.
    pProcess->setArguments({QString::fromLatin1(url.toEncoded())});
    pProcess->setStandardInputFile(QProcess::nullDevice());
    pProcess->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(pProcess, &QProcess::finished, pProcess,
                     [pProcess, onFailed](int nExitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || nExitCode != 0)
                             onFailed();
                         pProcess->deleteLater();
                     });
    QObject::connect(pProcess, &QProcess::errorOccurred, pProcess, [pProcess, onFailed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        onFailed();
        pProcess->deleteLater();
    });
    pProcess->start();
}
