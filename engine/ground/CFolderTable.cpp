/*
 * Stores folders as a tree of parent indexes in which a root names itself as parent, and upward
 * walks end on that test. Names are copied into chunks that are freed only by the destructor, so a
 * pointer from StoreName holds as long as the table does. Paths are rebuilt on request by climbing
 * to the root and joining the names downwards. Running out of memory while adding a folder, name
 * or device is reported as CResourceExhausted.
 */
#include "CFolderTable.h"

#include "ResourceExhausted.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Names are packed into chunks of this size; a longer name gets a chunk of
// its own.
constexpr size_t kNameChunk = 64 * 1024;

} // namespace

CFolderTable::CFolderTable(CString strRoot)
{
    m_roots.push_back(std::move(strRoot));
    m_folders.push_back({kRoot, 1, ""});
}

uint32_t CFolderTable::AddSecondRoot(CString strRoot)
{
    // The index the new entry will get, taken before the push because a root must name itself as
    // parent.
    const auto nRoot = static_cast<uint32_t>(m_folders.size());
    try {
        m_roots.push_back(std::move(strRoot));
        m_folders.push_back({nRoot, 2, ""});
    } catch (const std::bad_alloc&) {
        throw CResourceExhausted(ENOMEM);
    }
    return nRoot;
}

uint32_t CFolderTable::DepthOf(uint32_t nFolder) const
{
    uint32_t nDepth = 0;
    for (uint32_t n = nFolder; !IsRoot(n); n = m_folders[n].nParent)
        ++nDepth;
    return nDepth;
}

CFolderTable::~CFolderTable()
{
    for (char* pChunk : m_chunks)
        ::operator delete(pChunk, std::nothrow);
}

char* CFolderTable::AllocateNameRoom(size_t nBytes)
{
    // Only the newest chunk is tried; what is left in it stays unused once a name does not fit.
    if (!m_chunks.empty() && m_nChunkSize - m_nChunkUsed >= nBytes) {
        char* pRoom = m_chunks.back() + m_nChunkUsed;
        m_nChunkUsed += nBytes;
        return pRoom;
    }
    const size_t nChunk = std::max(kNameChunk, nBytes);
    auto* pChunk = static_cast<char*>(::operator new(nChunk, std::nothrow));
    if (!pChunk)
        throw CResourceExhausted(ENOMEM);
    try {
        m_chunks.push_back(pChunk);
    } catch (const std::bad_alloc&) {
        ::operator delete(pChunk, std::nothrow);
        throw CResourceExhausted(ENOMEM);
    }
    m_nChunkSize = nChunk;
    m_nChunkUsed = nBytes;
    return pChunk;
}

const char* CFolderTable::StoreName(std::string_view name)
{
    char* pCopy = AllocateNameRoom(name.size() + 1);
    std::memcpy(pCopy, name.data(), name.size());
    pCopy[name.size()] = '\0';
    return pCopy;
}

uint32_t CFolderTable::AddFolder(uint32_t nParent, const char* pszStoredName)
{
    try {
        // The parent's side is copied into the temporary before push_back can move the vector.
        // Only the name's pointer is kept, so the name must last as long as the table.
        m_folders.push_back({nParent, m_folders[nParent].nSide, pszStoredName});
    } catch (const std::bad_alloc&) {
        throw CResourceExhausted(ENOMEM);
    }
    return static_cast<uint32_t>(m_folders.size() - 1);
}

void CFolderTable::AppendSubPath(uint32_t nFolder, CString& strOut) const
{
    if (IsRoot(nFolder))
        return;
    // Names from the root down: gather the chain first, since it is walked
    // from the folder up.
    std::vector<uint32_t> chain;
    for (uint32_t n = nFolder; !IsRoot(n); n = m_folders[n].nParent)
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // For a/b/c the chain is c, b, a; the slash goes before every name but the first one
        // written, so the result has none at either end.
        if (it != chain.rbegin())
            strOut += "/";
        strOut += m_folders[*it].pszName;
    }
}

CString CFolderTable::SubPathOf(uint32_t nFolder) const
{
    CString strPath;
    AppendSubPath(nFolder, strPath);
    return strPath;
}

CString CFolderTable::FolderPathOf(uint32_t nFolder) const
{
    // Joining an empty sub path would turn a root "/data" into "/data/".
    if (IsRoot(nFolder))
        return RootOf(nFolder);
    return JoinPath(RootOf(nFolder), SubPathOf(nFolder).view());
}

CString CFolderTable::FullPathOf(uint32_t nFolder, std::string_view name) const
{
    return JoinPath(FolderPathOf(nFolder), name);
}

CString CFolderTable::RelativePathOf(const FileEntry& entry) const
{
    if (IsRoot(entry.nFolder))
        return CString(entry.pszName);
    return JoinPath(SubPathOf(entry.nFolder), entry.pszName);
}

CString JoinPath(const CString& strFolder, std::string_view relative)
{
    CString strPath(strFolder);
    if (strPath.IsEmpty() || strPath.view().back() != '/')
        strPath += "/";
    strPath += relative;
    return strPath;
}

uint16_t CFolderTable::NumberDevice(dev_t nDevice)
{
    // Repeated calls for one device skip the search. The size test covers the empty table, where
    // m_nLastDevice is 0 but no entry exists.
    if (m_nLastDevice < m_devices.size() && m_devices[m_nLastDevice] == nDevice)
        return m_nLastDevice;
    for (size_t n = 0; n < m_devices.size(); ++n) {
        if (m_devices[n] == nDevice) {
            m_nLastDevice = static_cast<uint16_t>(n);
            return m_nLastDevice;
        }
    }
    // Numbers stop at kNoDevice - 1, so kNoDevice is never an index in use and the range test in
    // IdOf rejects it.
    if (m_devices.size() >= FileEntry::kNoDevice)
        return FileEntry::kNoDevice;
    try {
        m_devices.push_back(nDevice);
    } catch (const std::bad_alloc&) {
        throw CResourceExhausted(ENOMEM);
    }
    m_nLastDevice = static_cast<uint16_t>(m_devices.size() - 1);
    return m_nLastDevice;
}

bool CFolderTable::IdOf(const FileEntry& entry, FileId& id) const
{
    if (entry.nDevice >= m_devices.size())
        return false;
    id = {m_devices[entry.nDevice], static_cast<ino_t>(entry.nIno)};
    return true;
}
