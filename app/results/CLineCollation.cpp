#include "CLineCollation.h"

#include <QChar>

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <new>

namespace {

constexpr size_t kPrefixBytes = sizeof(CLineCollation::KeyPrefix);

CLineCollation::KeyPrefix PackPrefix(const uint8_t (&bytes)[kPrefixBytes])
{
    CLineCollation::KeyPrefix prefix{};
    for (size_t i = 0; i < kPrefixBytes; ++i)
        prefix[i / 8] = (prefix[i / 8] << 8) | bytes[i];
    return prefix;
}

// The collator QCollator opens for the locale when it asks for case to be
// ignored, so both give the same order.
UCollator* OpenCollator(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return nullptr;
    const QByteArray name = locale.bcp47Name().replace('-', '_').toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* pCollator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(pCollator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(pCollator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(pCollator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(pCollator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(pCollator);
        return nullptr;
    }
    return pCollator;
}

int32_t IcuLength(std::string_view text)
{
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

// The C locale's order: code points compared after case folding, which is
// also the byte order of the folded texts in UTF-8. The texts come from
// QString, so they are valid UTF-8; anything else decodes to U+FFFD a byte.
class CFoldedCodePoints
{
public:
    explicit CFoldedCodePoints(std::string_view text)
        : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_pEnd(m_p + text.size())
    {
    }

    bool AtEnd() const { return m_p == m_pEnd; }

    char32_t Next()
    {
        const unsigned char lead = *m_p;
        if (lead < 0x80) {
            ++m_p;
            return lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead;
        }
        return QChar::toCaseFolded(DecodeMultiByte());
    }

private:
    char32_t DecodeMultiByte()
    {
        const unsigned char lead = *m_p;
        const int nTrail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (nTrail < 0 || m_pEnd - m_p <= nTrail) {
            ++m_p;
            return 0xFFFD;
        }
        char32_t codePoint = lead & (0x3F >> nTrail);
        for (int i = 1; i <= nTrail; ++i) {
            if ((m_p[i] & 0xC0) != 0x80) {
                ++m_p;
                return 0xFFFD;
            }
            codePoint = (codePoint << 6) | (m_p[i] & 0x3F);
        }
        m_p += nTrail + 1;
        return codePoint;
    }

    const unsigned char* m_p;
    const unsigned char* m_pEnd;
};

// Appends the code point's UTF-8 bytes while they fit.
size_t PutUtf8(char32_t codePoint, uint8_t* pOut, size_t nRoom)
{
    uint8_t bytes[4];
    size_t nLength;
    if (codePoint < 0x80) {
        bytes[0] = static_cast<uint8_t>(codePoint);
        nLength = 1;
    } else if (codePoint < 0x800) {
        bytes[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        nLength = 2;
    } else if (codePoint < 0x10000) {
        bytes[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        nLength = 3;
    } else {
        bytes[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
        bytes[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        nLength = 4;
    }
    const size_t nPut = std::min(nLength, nRoom);
    std::copy_n(bytes, nPut, pOut);
    return nPut;
}

CLineCollation::KeyPrefix FoldedPrefixOf(std::string_view text)
{
    uint8_t bytes[kPrefixBytes] = {};
    size_t nPut = 0;
    for (CFoldedCodePoints codePoints(text); nPut < kPrefixBytes && !codePoints.AtEnd();)
        nPut += PutUtf8(codePoints.Next(), bytes + nPut, kPrefixBytes - nPut);
    return PackPrefix(bytes);
}

int CompareFolded(std::string_view a, std::string_view b)
{
    // Lines whose keys begin alike mostly begin with the same bytes, which
    // fold alike: the comparison starts at the last character they share
    // (it may go on past them), found by stepping back over trailing bytes.
    const size_t nCommon = std::min(a.size(), b.size());
    size_t nStart = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + nCommon, b.begin()).first - a.begin());
    while (nStart > 0 && (static_cast<unsigned char>(a[nStart - 1]) & 0xC0) == 0x80)
        --nStart;
    if (nStart > 0)
        --nStart;
    CFoldedCodePoints codePointsA(a.substr(nStart));
    CFoldedCodePoints codePointsB(b.substr(nStart));
    while (!codePointsA.AtEnd() && !codePointsB.AtEnd()) {
        const char32_t codePointA = codePointsA.Next();
        const char32_t codePointB = codePointsB.Next();
        if (codePointA != codePointB)
            return codePointA < codePointB ? -1 : 1;
    }
    return codePointsA.AtEnd() ? (codePointsB.AtEnd() ? 0 : -1) : 1;
}

} // namespace

CLineCollation::CLineCollation(const QLocale& locale) : m_pCollator(OpenCollator(locale)) {}

CLineCollation::~CLineCollation()
{
    if (m_pCollator)
        ucol_close(m_pCollator);
}

// The library computes only as much of the key as asked for: the first
// few characters, not the whole text.
CLineCollation::KeyPrefix CLineCollation::KeyPrefixOf(std::string_view utf8Text) const
{
    if (!m_pCollator)
        return FoldedPrefixOf(utf8Text);
    UCharIterator characters;
    uiter_setUTF8(&characters, utf8Text.data(), IcuLength(utf8Text));
    uint32_t state[2] = {0, 0};
    uint8_t bytes[kPrefixBytes] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucol_nextSortKeyPart(m_pCollator, &characters, state, bytes, kPrefixBytes, &status);
    // A valid text fails only for want of memory; a made-up prefix would
    // put the line out of order.
    if (U_FAILURE(status))
        throw std::bad_alloc();
    return PackPrefix(bytes);
}

int CLineCollation::Compare(std::string_view utf8A, std::string_view utf8B) const
{
    if (!m_pCollator)
        return CompareFolded(utf8A, utf8B);
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(m_pCollator, utf8A.data(), IcuLength(utf8A), utf8B.data(), IcuLength(utf8B), &status);
}
