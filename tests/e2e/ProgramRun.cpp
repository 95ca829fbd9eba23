/*
 * Forks a child that sends its output and errors to two temporary files and then becomes the
 * program, while the parent waits for it to end and only then reads the files, so that a child
 * printing a lot is not blocked as on a full pipe.
 */
#include "ProgramRun.h"

#include "CTempTree.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ProgramResult RunProgram(const char* pszProgram, const std::vector<std::string>& args, const ProgramOptions& options)
{
    CTempTree captures;
    const CString strOut = captures.Path("out");
    const CString strErr = captures.Path("err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int nOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers copied from the parent; 100, 101 and 102 reach the caller
        // as nExit and tell which step failed.
        if (nOut < 0 || nErr < 0 || dup2(nOut, STDOUT_FILENO) < 0 || dup2(nErr, STDERR_FILENO) < 0)
            _exit(100);
        if (!options.strWorkingFolder.empty() && chdir(options.strWorkingFolder.c_str()) != 0)
            _exit(101);
        for (const std::string& strName : options.unsetVariables)
            unsetenv(strName.c_str());
        std::vector<char*> argv = {const_cast<char*>(pszProgram)};
        for (const std::string& strArg : args)
            argv.push_back(const_cast<char*>(strArg.c_str()));
        argv.push_back(nullptr);
        execv(pszProgram, argv.data());
        _exit(102);
    }
    ProgramResult result;
    int nStatus = 0;
    // A failed fork or wait gives the defaults: nExit -1 and both texts empty.
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid)
        return result;
    result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.strOut = ReadWhole(strOut);
    result.strErr = ReadWhole(strErr);
    return result;
}
