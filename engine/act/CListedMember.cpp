#include "CListedMember.h"

#include "FolderDescriptor.h"

#include <algorithm>
#include <cstring>

CListedMember::~CListedMember()
{
    if (m_nFolderFd >= 0)
        CloseDescriptor(m_nFolderFd);
}

bool CListedMember::Open(const FileEntry& entry, const CFolderTable& folders)
{
    m_nFolderFd = OpenFolderPath(folders.FolderPathOf(entry.nFolder), m_nError);
    if (m_nFolderFd < 0)
        return false;
    FileId listed;
    if (!folders.IdOf(entry, listed))
        return false;
    if (!m_file.OpenListed(m_nFolderFd, entry.pszName, &listed)) {
        m_nError = m_file.GetVerdict() == OpenVerdict::Failed ? m_file.GetOpenError() : 0;
        return false;
    }
    return m_file.GetSizeAtOpen() == entry.nSize;
}

bool CMemberBytes::Equal(CReadOnlyFile& a, CReadOnlyFile& b, uint64_t nSize)
{
    constexpr size_t kBlock = 256 * 1024;
    const size_t nBuffer = static_cast<size_t>(std::min<uint64_t>(kBlock, std::max<uint64_t>(nSize, 1)));
    if (m_bufferA.size() < nBuffer) {
        m_bufferA.resize(nBuffer);
        m_bufferB.resize(nBuffer);
    }
    for (uint64_t nOffset = 0; nOffset < nSize; nOffset += kBlock) {
        const size_t nWanted = static_cast<size_t>(std::min<uint64_t>(kBlock, nSize - nOffset));
        const size_t nGotA = a.ReadAt(nOffset, m_bufferA.data(), nWanted);
        const size_t nGotB = b.ReadAt(nOffset, m_bufferB.data(), nWanted);
        if (nGotA != nWanted || nGotB != nWanted || std::memcmp(m_bufferA.data(), m_bufferB.data(), nWanted) != 0)
            return false;
    }
    char chA, chB;
    return a.ReadAt(nSize, &chA, 1) == 0 && b.ReadAt(nSize, &chB, 1) == 0;
}
