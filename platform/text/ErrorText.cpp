#include "ErrorText.h"

#include <atomic>
#include <cstring>

namespace {

// Read on every run's thread; a second window sets the same table again.
std::atomic<ErrorTextSource> g_source{nullptr};

} // namespace

void SetErrorTextSource(ErrorTextSource source)
{
    g_source.store(source);
}

CString SystemErrorText(int nError)
{
    if (const ErrorTextSource source = g_source.load()) {
        CString strOwn = source(nError);
        if (!strOwn.IsEmpty())
            return strOwn;
    }
    if (nError == kErrorChangedSinceListed)
        return CString("File changed since it was listed; not compared");
    return CString(std::strerror(nError));
}
