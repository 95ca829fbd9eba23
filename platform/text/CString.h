#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Narrow string of raw bytes (UTF-8 on this system, but never decoded here),
// with printf-style composition. File names pass through it untouched.
class CString
{
public:
    CString() = default;
    CString(const char* psz);
    CString(std::string_view sv);
    CString(std::string str);

    // Replaces the contents with the printf-style result of the format.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    static CString Formatted(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

    bool IsEmpty() const { return m_str.empty(); }
    size_t GetLength() const { return m_str.size(); }
    void Empty() { m_str.clear(); }

    const char* c_str() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }
    std::string_view view() const { return m_str; }

    CString& operator+=(std::string_view sv);
    friend bool operator==(const CString& a, const CString& b) = default;

private:
    std::string m_str;
};
