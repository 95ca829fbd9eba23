/*
 * Builds formatted text in two passes over the same arguments, the first to measure and the second
 * to write.
 */
#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

std::string FormatV(const char* pszFormat, va_list args)
{
    va_list measure;
    // Measuring uses up its va_list, so it gets a copy and args stays fresh for the second pass.
    va_copy(measure, args);
    const int nNeeded = std::vsnprintf(nullptr, 0, pszFormat, measure);
    va_end(measure);
    if (nNeeded <= 0)
        return {};
    std::string result(static_cast<size_t>(nNeeded), '\0');
    std::vsnprintf(result.data(), result.size() + 1, pszFormat, args);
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
    // The new text is complete before m_str changes, so an argument may point into this string's
    // own text.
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
