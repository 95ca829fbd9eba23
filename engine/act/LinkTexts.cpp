/*
 * Turns the outcome of replacing one copy by a hard link into the sentence the user reads. The
 * outcome alone picks the text, except for Failed, where the errno kept with the file decides.
 * Texts that name the file that stays go through Naming; the others are returned as they are.
 */
#include "LinkTexts.h"

#include "ErrorText.h"

#include <cerrno>

namespace {

CString Naming(const char* pszText, const CString& strKept)
{
    return CString::Formatted(pszText, strKept.c_str());
}

// The refusals a user can act on get words of their own; any other is
// the system's.
CString FailureReason(int nError, const CString& strKept)
{
    switch (nError) {
    case EMLINK: return Naming(linktexts::kTooManyLinks, strKept);
    case EPERM: return CString(linktexts::kNotPermitted);
    // link() can refuse with EXDEV by itself, so this shares the text of the OtherMount outcome.
    case EXDEV: return Naming(linktexts::kOtherMount, strKept);
    case EROFS:
    case EACCES: return CString(linktexts::kReadOnly);
    default: return SystemErrorText(nError);
    }
}

} // namespace

CString NotLinkedReason(const LinkedFile& file, const CString& strKept)
{
    switch (file.outcome) {
    case LinkOutcome::Replaced: return {};
    case LinkOutcome::AlreadyLinked: return Naming(linktexts::kAlreadyLinked, strKept);
    case LinkOutcome::Changed: return CString(linktexts::kChanged);
    case LinkOutcome::DiffersFromKept: return Naming(linktexts::kDiffersFromKept, strKept);
    case LinkOutcome::KeptChanged: return Naming(linktexts::kKeptChanged, strKept);
    case LinkOutcome::OtherMount: return Naming(linktexts::kOtherMount, strKept);
    case LinkOutcome::OtherOwner: return Naming(linktexts::kOtherOwner, strKept);
    case LinkOutcome::OtherMode: return Naming(linktexts::kOtherMode, strKept);
    case LinkOutcome::NoHardLinks: return CString(linktexts::kNoHardLinks);
    case LinkOutcome::Failed: return FailureReason(file.nError, strKept);
    }
    // With no default above, a compiler can warn about an outcome that has no text; here it would
    // read as replaced.
    return {};
}
