#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// Most texts fit the stack buffer and are formatted in one pass; longer
// ones are formatted again into a string of the size the first pass found.
std::string FormatV(const char* pszFormat, va_list args)
{
    char buffer[512];
    va_list retry;
    va_copy(retry, args);
    const int nNeeded = std::vsnprintf(buffer, sizeof buffer, pszFormat, args);
    if (nNeeded <= 0) {
        va_end(retry);
        return {};
    }
    if (static_cast<size_t>(nNeeded) < sizeof buffer) {
        va_end(retry);
        return std::string(buffer, static_cast<size_t>(nNeeded));
    }
    std::string result(static_cast<size_t>(nNeeded), '\0');
    std::vsnprintf(result.data(), result.size() + 1, pszFormat, retry);
    va_end(retry);
    return result;
}

} // namespace

CString::CString(const char* psz) : m_str(psz ? psz : "") {}
CString::CString(std::string_view sv) : m_str(sv) {}
CString::CString(std::string str) : m_str(std::move(str)) {}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    m_str = FormatV(pszFormat, args);
    va_end(args);
}

CString CString::Formatted(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    CString result(FormatV(pszFormat, args));
    va_end(args);
    return result;
}

CString& CString::operator+=(std::string_view sv)
{
    m_str += sv;
    return *this;
}
