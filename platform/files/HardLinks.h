#pragma once

#include "FileId.h"

class CReadOnlyFile;

// What bars two open files from becoming two names of one file: a link
// stays on its mount, and one file has one owner, one group and one set of
// permission bits, so linking files that differ in them would change who
// may read or write one of the names.
enum class LinkBar {
    None,
    OtherMount,
    OtherOwner, // owner or group
    OtherMode,
    Unknown,    // could not be looked at: nError says why
};

// Each file with the folder it was opened in (open as a descriptor).
LinkBar WhatBarsLinking(int nKeptFolderFd, const CReadOnlyFile& kept, int nCopyFolderFd, const CReadOnlyFile& copy,
                        int& nError);

enum class LinkStatus {
    Replaced,        // the copy's name now names the kept file
    KeptNotTheFile,  // the kept name no longer names the kept file
    CopyNotTheFile,  // the copy's name no longer names the copy
    NoHardLinks,     // the file system has no hard links (vfat, exFAT)
    Failed,          // nError says why
};

struct LinkReplacement
{
    LinkStatus status = LinkStatus::Failed;
    int nError = 0;
};

// Makes the name pszCopyName of the folder open as nCopyFolderFd a name of
// the file pszKeptName (in nKeptFolderFd) names, provided the two names
// still name keptId and copyId. The kept file first gets a temporary name
// beside the copy, which then takes the copy's place in one step, so the
// copy's name never goes missing; the name swapped out is checked to be the
// copy before it goes, and put back when it is not. Whatever fails, the
// copy's name names what it named before and no temporary name is left.
LinkReplacement ReplaceByLink(int nKeptFolderFd, const char* pszKeptName, const FileId& keptId, int nCopyFolderFd,
                              const char* pszCopyName, const FileId& copyId);
