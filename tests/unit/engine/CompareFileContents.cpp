/*
 * Rules out files that do not open or are one and the same, then compares the rest block by block.
 * Both files keep their read position, so the loop goes on where the small first block ended.
 */
#include "CompareFileContents.h"

#include "PlainFile.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargeBlock = 4 * 1024 * 1024;

// Reads both files in steps of nBlock until they differ or both end.
bool SameRemainingContents(CPlainFile& fileA, CPlainFile& fileB, char* pA, char* pB, size_t nBlock)
{
    for (;;) {
        const size_t nA = fileA.Read(pA, nBlock);
        const size_t nB = fileB.Read(pB, nBlock);
        // The counts are compared first, so memcmp looks only at bytes both reads filled.
        if (nA != nB || std::memcmp(pA, pB, nA) != 0)
            return false;
        if (nA == 0)
            return true;
    }
}

} // namespace

bool CompareFileContents(const CString& strPathA, const CString& strPathB)
{
    CPlainFile fileA(strPathA);
    if (!fileA.IsOpen())
        return false;
    CPlainFile fileB(strPathB);
    if (!fileB.IsOpen() || fileB.GetId() == fileA.GetId())
        return false;

    // The first block decides most pairs before the large buffers are asked for.
    char firstA[kFirstBlock];
    char firstB[kFirstBlock];
    const size_t nA = fileA.Read(firstA, kFirstBlock);
    const size_t nB = fileB.Read(firstB, kFirstBlock);
    if (nA != nB || std::memcmp(firstA, firstB, nA) != 0)
        return false;

    // Here nothrow gives null instead of an exception when memory is short; the comparison then
    // goes on with the small stack buffers.
    std::unique_ptr<char[]> pLargeA(new (std::nothrow) char[kLargeBlock]);
    std::unique_ptr<char[]> pLargeB(new (std::nothrow) char[kLargeBlock]);
    if (pLargeA && pLargeB)
        return SameRemainingContents(fileA, fileB, pLargeA.get(), pLargeB.get(), kLargeBlock);
    return SameRemainingContents(fileA, fileB, firstA, firstB, kFirstBlock);
}
