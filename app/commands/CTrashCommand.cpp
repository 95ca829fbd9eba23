/*
 * Moves the selected members of one group to the trash, with the checks, question and report
 * around it. Run lets the mover's check refuse a selection first, then asks, moves, takes members
 * that are no longer copies out of the group, and reports what stayed behind. The reason texts are
 * shared with the bulk move's closing message.
 */
#include "CTrashCommand.h"

#include "AppTexts.h"
#include "CTrashMover.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "IUserDialogs.h"
#include "MoveAftermath.h"

#include <QStringList>

namespace {

constexpr int kConfirmListed = 10;

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

// Positions are used unchecked, so this must run after the check in Run has accepted the
// selection. With 12 selected, it lists 10 paths and says 2 more.
QString ConfirmationText(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                         const std::vector<int>& selected)
{
    const int nCount = static_cast<int>(selected.size());
    QStringList lines;
    lines << ToDisplay(CString::Formatted(apptexts::kMoveConfirm, nCount)) << QString();
    for (int i = 0; i < nCount && i < kConfirmListed; ++i)
        lines << ToDisplayName(folders.FullPathOf(*group.GetAt(selected[static_cast<size_t>(i)])));
    if (nCount > kConfirmListed)
        lines << FromUtf8(apptexts::kMoveConfirmMore).arg(nCount - kConfirmListed);
    if (LeavesFolder1WithoutCopy(folders, group, selected))
        lines << QString() << FromUtf8(apptexts::kMoveLeavesFolder1Empty);
    return lines.join(u'\n');
}

// An error number of 0 means the system gave no reason, and the text stays as it is.
QString WithSystemReason(QString strText, int nError)
{
    if (nError != 0)
        strText += QStringLiteral(": ") + ToDisplay(SystemErrorText(nError));
    return strText;
}

} // namespace

// Gives the phrase that callers put after the path and a colon. strKept names the member that
// stays, and only the outcomes that compare with it or depend on it use it.
QString NotMovedReason(const TrashedFile& file, const QString& strKept)
{
    switch (file.outcome) {
    case TrashOutcome::Moved: return {};
    case TrashOutcome::Changed: return WithSystemReason(FromUtf8(apptexts::kMoveChanged), file.nError);
    case TrashOutcome::DiffersFromKept: return FromUtf8(apptexts::kMoveDiffersFromKept).arg(strKept);
    case TrashOutcome::SameAsKept: return FromUtf8(apptexts::kMoveSameAsKept).arg(strKept);
    case TrashOutcome::KeptChanged:
        return WithSystemReason(FromUtf8(apptexts::kMoveKeptChanged).arg(strKept), file.nError);
    case TrashOutcome::Failed:
        // With no trash folder to name, the system's error text stands alone.
        if (file.strTrashFolder.IsEmpty())
            return ToDisplay(SystemErrorText(file.nError));
        return WithSystemReason(FromUtf8(apptexts::kMoveFailed).arg(ToDisplayName(file.strTrashFolder)), file.nError);
    }
    return {};
}

namespace {

// A file that changed, or no longer holds what the others hold, is no
// longer known to be a copy: it leaves the group, where it stays on disk.
bool LeavesTheGroup(TrashOutcome outcome)
{
    return NoLongerACopy(outcome);
}

bool IsSameMember(const FileEntry& a, const FileEntry& b)
{
    // Compares the name pointers, not the characters, so it relies on the entry in a result
    // carrying the same pointer as the group's member.
    return a.pszName == b.pszName && a.nFolder == b.nFolder;
}

int TakeOutOfGroup(CEntryList<FileEntry>& group, const std::vector<TrashedFile>& results)
{
    int nTaken = 0;
    // Members are matched by identity and the position is ignored. The search ends at the first
    // match, so a member is counted once even if two results name it.
    group.RemoveUnless([&](int, const FileEntry& member) {
        for (const TrashedFile& file : results) {
            if (LeavesTheGroup(file.outcome) && IsSameMember(file.entry, member)) {
                ++nTaken;
                return false;
            }
        }
        return true;
    });
    return nTaken;
}

} // namespace

// Returns how many selected files were moved or taken out of the group; 0 also stands for a
// refusal or a cancelled question.
int CTrashCommand::Run(QWidget* pOwner, CEntryList<FileEntry>& group, const CFolderTable& folders,
                       const std::vector<int>& selected, bool bHasCopies)
{
    const QString strCaption = FromUtf8(apptexts::kMoveToTrashCaption);
    switch (CTrashMover::Check(group.GetCount(), selected, bHasCopies)) {
    case TrashRefusal::None: break;
    // The one refusal that shows no message.
    case TrashRefusal::NoCopies: return 0;
    case TrashRefusal::NothingSelected:
        m_dialogs.ShowMessage(pOwner, FromUtf8(apptexts::kMoveNothingSelected), strCaption, MessageIcon::Information);
        return 0;
    case TrashRefusal::EveryMember:
        m_dialogs.ShowMessage(pOwner, FromUtf8(apptexts::kMoveEveryMember), strCaption, MessageIcon::Warning);
        return 0;
    }
    if (!m_dialogs.AskOkCancel(pOwner, ConfirmationText(group, folders, selected), strCaption, MessageIcon::Warning))
        return 0;

    // Worked out before the move, from the same positions the check accepted; TakeOutOfGroup may
    // shift them later.
    const QString strKept =
        ToDisplayName(folders.FullPathOf(*group.GetAt(CTrashMover::FirstKept(group.GetCount(), selected))));
    CTrashMover mover(m_trash);
    const std::vector<TrashedFile> results = mover.Move(group, folders, selected, bHasCopies);

    int nMoved = 0;
    QStringList notMoved;
    for (const TrashedFile& file : results) {
        if (file.outcome == TrashOutcome::Moved) {
            ++nMoved;
            continue;
        }
        QString strLine = ToDisplayName(file.strPath) + QStringLiteral(": ") + NotMovedReason(file, strKept);
        if (LeavesTheGroup(file.outcome))
            strLine += FromUtf8(apptexts::kMoveTakenOutOfGroup);
        notMoved << strLine;
    }
    // Done before the message, so the group is already up to date while the box is open.
    const int nTaken = TakeOutOfGroup(group, results);
    if (!notMoved.isEmpty())
        m_dialogs.ShowMessage(pOwner, FromUtf8(apptexts::kMoveNotMoved).arg(QString::number(notMoved.size()), notMoved.join(u'\n')),
                              strCaption, MessageIcon::Warning);
    // With 3 files moved, 1 taken out as changed and 1 failed but still a member, this gives 4.
    return nMoved + nTaken;
}
