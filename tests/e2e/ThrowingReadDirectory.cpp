// Preloaded into pairwick-cli by the end-to-end tests (LD_PRELOAD) to make
// an error the program cannot expect: readdir throws, so the exception
// leaves the system-call seam and passes up through the run.
// PAIRWICK_TEST_THROW=standard throws a std::runtime_error, =other an int;
// unset, readdir is the system's.

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <stdexcept>

namespace {

void ThrowIfAsked()
{
    const char* pszKind = std::getenv("PAIRWICK_TEST_THROW");
    if (!pszKind)
        return;
    if (std::strcmp(pszKind, "standard") == 0)
        throw std::runtime_error("injected by the test");
    throw 42;
}

template <typename Function>
Function* Next(const char* pszName)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, pszName));
}

} // namespace

extern "C" dirent* readdir(DIR* pDir)
{
    ThrowIfAsked();
    static auto* const pNext = Next<dirent*(DIR*)>("readdir");
    return pNext(pDir);
}

extern "C" dirent64* readdir64(DIR* pDir)
{
    ThrowIfAsked();
    static auto* const pNext = Next<dirent64*(DIR*)>("readdir64");
    return pNext(pDir);
}
