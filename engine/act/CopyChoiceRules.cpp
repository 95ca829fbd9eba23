#include "CopyChoiceRules.h"

#include "CRunState.h"
#include "FileTimes.h"

#include <optional>
#include <string_view>

namespace {

// Every member but the one at nKept.
std::vector<int> AllBut(int nMembers, int nKept)
{
    std::vector<int> chosen;
    for (int i = 0; i < nMembers; ++i)
        if (i != nKept)
            chosen.push_back(i);
    return chosen;
}

// When the member was last modified, if it can be looked at and still is
// the file the run listed: the age of another file says nothing of this one.
std::optional<int64_t> ModifiedAt(const FileEntry& entry, const CFolderTable& folders)
{
    FileId listed;
    FileLook look;
    if (!folders.IdOf(entry, listed) || !LookAtFile(folders.FolderPathOf(entry.nFolder), entry.pszName, look)
        || look.id != listed)
        return std::nullopt;
    return look.nModifiedNs;
}

// The oldest (or newest) of the members that can be looked at stays and the
// others of them are chosen; the rest stay too.
std::vector<int> ChooseByAge(const CEntryList<FileEntry>& group, const CFolderTable& folders, bool bKeepOldest)
{
    std::vector<std::optional<int64_t>> times;
    int nKept = -1;
    for (int i = 0; i < group.GetCount(); ++i) {
        times.push_back(ModifiedAt(*group.GetAt(i), folders));
        if (!times.back())
            continue;
        const int64_t nTime = *times.back();
        if (nKept < 0 || (bKeepOldest ? nTime < *times[nKept] : nTime > *times[nKept]))
            nKept = i;
    }
    std::vector<int> chosen;
    for (int i = 0; i < group.GetCount(); ++i)
        if (i != nKept && times[static_cast<size_t>(i)])
            chosen.push_back(i);
    return chosen;
}

// Characters, not bytes: a Japanese name is not three times as long as a
// Latin one of as many letters. A byte that is not UTF-8 counts as one.
size_t CharacterCount(std::string_view text)
{
    size_t nCount = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++nCount;
    return nCount;
}

std::vector<int> ChooseAllButShortestPath(const CEntryList<FileEntry>& group, const CFolderTable& folders)
{
    int nKept = 0;
    size_t nShortest = 0;
    for (int i = 0; i < group.GetCount(); ++i) {
        const size_t nLength = CharacterCount(folders.FullPathOf(*group.GetAt(i)).view());
        if (i == 0 || nLength < nShortest) {
            nKept = i;
            nShortest = nLength;
        }
    }
    return AllBut(group.GetCount(), nKept);
}

// The path with no empty or "." names and no '/' at its end ("/" stays
// "/"). Names are not resolved: ".." and links are taken as written.
std::string TidyPath(std::string_view path)
{
    std::string tidy = !path.empty() && path.front() == '/' ? "/" : "";
    size_t nStart = 0;
    while (nStart < path.size()) {
        size_t nEnd = path.find('/', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = path.size();
        const std::string_view name = path.substr(nStart, nEnd - nStart);
        if (!name.empty() && name != ".") {
            if (!tidy.empty() && tidy.back() != '/')
                tidy += '/';
            tidy += name;
        }
        nStart = nEnd + 1;
    }
    return tidy;
}

bool LiesUnder(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::vector<int> ChooseUnderFolder(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                   const CString& strFolder)
{
    const std::string folder = TidyPath(strFolder.view());
    std::vector<int> chosen;
    if (folder.empty())
        return chosen;
    for (int i = 0; i < group.GetCount(); ++i)
        if (LiesUnder(TidyPath(folders.FullPathOf(*group.GetAt(i)).view()), folder))
            chosen.push_back(i);
    if (static_cast<int>(chosen.size()) == group.GetCount())
        chosen.erase(chosen.begin());
    return chosen;
}

std::vector<int> ChooseInFolder2(const CEntryList<FileEntry>& group, const CFolderTable& folders)
{
    std::vector<int> chosen;
    for (int i = 0; i < group.GetCount(); ++i)
        if (folders.SideOf(*group.GetAt(i)) == 2)
            chosen.push_back(i);
    // A group across two folders always has folder 1's copy; should one not,
    // its first still stays.
    if (!chosen.empty() && static_cast<int>(chosen.size()) == group.GetCount())
        chosen.erase(chosen.begin());
    return chosen;
}

} // namespace

std::vector<int> ChooseInGroup(CopyChoiceRule rule, const CEntryList<FileEntry>& group, const CFolderTable& folders,
                               const CString& strFolder)
{
    if (group.GetCount() < 2)
        return {};
    switch (rule) {
    case CopyChoiceRule::KeepFirst: return AllBut(group.GetCount(), 0);
    case CopyChoiceRule::KeepOldest: return ChooseByAge(group, folders, true);
    case CopyChoiceRule::KeepNewest: return ChooseByAge(group, folders, false);
    case CopyChoiceRule::KeepShortestPath: return ChooseAllButShortestPath(group, folders);
    case CopyChoiceRule::Folder2Copies: return ChooseInFolder2(group, folders);
    case CopyChoiceRule::UnderFolder: return ChooseUnderFolder(group, folders, strFolder);
    }
    return {};
}

void ChooseInEveryGroup(CopyChoiceRule rule, const CRunState& state, CCopyChoices& choices, const CString& strFolder)
{
    choices.Clear();
    for (int g = 0; g < state.m_nGroupCount; ++g)
        if (const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g))
            choices.Set(g, ChooseInGroup(rule, *pGroup, state.m_groups.Folders(), strFolder));
}
