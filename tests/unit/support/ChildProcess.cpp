/*
 * Runs a function in a forked child and brings its text back through a pipe, with the exit status
 * beside it.
 */
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

ChildReport RunInChildProcess(const std::function<std::string()>& work)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {"pipe failed", -1};
    const pid_t nChild = fork();
    if (nChild < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return {"fork failed", -1};
    }
    if (nChild == 0) {
        close(pipeFds[0]);
        const std::string text = work();
        for (size_t nDone = 0; nDone < text.size();) {
            const ssize_t nWritten = write(pipeFds[1], text.data() + nDone, text.size() - nDone);
            if (nWritten <= 0)
                _exit(2);
            nDone += static_cast<size_t>(nWritten);
        }
        _exit(0);
    }
    // If the parent kept its write end open, read would never report end of file.
    close(pipeFds[1]);
    ChildReport report;
    char buffer[65536];
    for (ssize_t nGot; (nGot = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.text.append(buffer, static_cast<size_t>(nGot));
    close(pipeFds[0]);
    int nStatus = 0;
    // Waiting comes after draining, since a child blocked on a full pipe would never exit.
    waitpid(nChild, &nStatus, 0);
    // Death by signal 9 gives 137.
    report.nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    return report;
}
