#include "ErrorText.h"

#include <cstring>

CString SystemErrorText(int nError)
{
    return CString(std::strerror(nError));
}
