/*
 * Asks isatty; a stream without a descriptor counts as no terminal.
 */
#include "Terminal.h"

#include <unistd.h>

bool IsStandardErrorTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool IsTerminal(std::FILE* pStream)
{
    const int nFd = fileno(pStream);
    return nFd >= 0 && isatty(nFd) == 1;
}
