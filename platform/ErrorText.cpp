/*
 * Answers the one non-system code itself, before strerror could see it.
 */
#include "ErrorText.h"

#include <cstring>

CString SystemErrorText(int nError)
{
    if (nError == kErrorChangedSinceListed)
        return CString("File changed since it was listed; not compared");
    return CString(std::strerror(nError));
}
