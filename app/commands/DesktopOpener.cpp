#include "DesktopOpener.h"

#include "CChildProcess.h"
#include "DisplayText.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A program of the opener's, watched from this thread's event loop; done
// (when given) gets its exit status and output once it has ended. The
// object goes when the program has been collected, which a detached
// opener needs too: nothing else collects it.
class CWatchedProgram : public QObject
{
public:
    using Done = std::function<void(int nExitCode, const std::string& strOutput)>;

    // False when the program could not be started; done then never runs.
    static bool Start(const std::vector<CString>& args, bool bCaptureOutput, Done done)
    {
        auto pProgram = std::unique_ptr<CWatchedProgram>(new CWatchedProgram(std::move(done)));
        if (!pProgram->m_process.Start(args, bCaptureOutput))
            return false;
        pProgram->Watch();
        pProgram.release();
        return true;
    }

private:
    explicit CWatchedProgram(Done done) : m_done(std::move(done)) {}

    void Watch()
    {
        if (m_process.OutputFd() >= 0) {
            m_pOutput = new QSocketNotifier(m_process.OutputFd(), QSocketNotifier::Read, this);
            connect(m_pOutput, &QSocketNotifier::activated, this, [this] {
                m_process.ReadOutput();
                if (m_process.OutputFd() < 0)
                    m_pOutput->setEnabled(false);
            });
        }
        auto* pExit = new QSocketNotifier(m_process.ExitFd(), QSocketNotifier::Read, this);
        connect(pExit, &QSocketNotifier::activated, this, [this, pExit] {
            // The notifier goes before its descriptor does.
            pExit->setEnabled(false);
            if (m_pOutput)
                m_pOutput->setEnabled(false);
            m_process.ReadOutput();
            if (!m_process.Reap())
                return pExit->setEnabled(true);
            if (m_done)
                m_done(m_process.GetExitCode(), m_process.GetOutput());
            deleteLater();
        });
    }

    CChildProcess m_process;
    Done m_done;
    QSocketNotifier* m_pOutput = nullptr;
};

// The first line of a tool's answer, without the parameters a type may
// carry ("text/plain; charset=utf-8") or surrounding white space.
std::string AnswerOf(const std::string& strOutput)
{
    std::string strAnswer = strOutput.substr(0, strOutput.find_first_of("\n;"));
    const size_t nFirst = strAnswer.find_first_not_of(" \t\r");
    if (nFirst == std::string::npos)
        return {};
    strAnswer.erase(0, nFirst);
    strAnswer.erase(strAnswer.find_last_not_of(" \t\r") + 1);
    return strAnswer;
}

} // namespace

void OpenWithDesktop(const QUrl& url, std::function<void(bool bStarted)> onVerdict)
{
    // The encoded URL names the exact bytes of the path, and so does the path.
    const CString strUrl(url.toEncoded().toStdString());
    const CString strPath = LocalPathBytesOf(url);
    auto startOpener = [strUrl, onVerdict](int nExitCode, const std::string& strOutput) {
        if (nExitCode != 0 || AnswerOf(strOutput).empty())
            return onVerdict(false);
        onVerdict(CWatchedProgram::Start({"xdg-open", strUrl}, false, nullptr));
    };
    auto askDefaultProgram = [startOpener, onVerdict](int nExitCode, const std::string& strOutput) {
        const std::string strType = AnswerOf(strOutput);
        if (nExitCode != 0 || strType.empty())
            return onVerdict(false);
        if (!CWatchedProgram::Start({"xdg-mime", "query", "default", CString(strType)}, true, startOpener))
            onVerdict(false);
    };
    if (!CWatchedProgram::Start({"xdg-mime", "query", "filetype", strPath}, true, askDefaultProgram))
        onVerdict(false);
}

void OpenWithDesktopFor(QWidget* pOwner, const QUrl& url, std::function<void(QWidget* pOwner)> onFailed)
{
    // The windows a box may belong to, nearest first.
    std::vector<QPointer<QWidget>> owners;
    for (QWidget* pWindow = pOwner ? pOwner->window() : nullptr; pWindow;
         pWindow = pWindow->parentWidget() ? pWindow->parentWidget()->window() : nullptr)
        owners.emplace_back(pWindow);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenWithDesktop(url, [owners, onFailed](bool bStarted) {
        QApplication::restoreOverrideCursor();
        if (bStarted)
            return;
        for (const QPointer<QWidget>& owner : owners)
            if (owner && owner->isVisible())
                return onFailed(owner.data());
    });
}
