/*
 * Drives a bulk move from the question to the closing message. Start asks, launches the worker and
 * opens the progress dialog, which a timer refreshes from the worker's counters. The worker's
 * Finished leads to Finish, at once or, while holds are out, on the last Release. Finish joins the
 * worker, updates groups and choices, and sends Applied before the message and Ended after it.
 */
#include "CMoveChosenCommand.h"

#include "AppTexts.h"
#include "BulkMoveTexts.h"
#include "CCopyChoices.h"
#include "CRunState.h"
#include "IUserDialogs.h"

#include <QProgressDialog>
#include <QPushButton>

namespace {

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

// The bar moves with the bytes, and with the files when they hold none.
int PerMille(const BulkMoveCount& done, const BulkMoveCount& total)
{
    // Rounds down, so the bar reaches 1000 only when all bytes are done: 512 of 2048 bytes gives
    // 250.
    if (total.nBytes > 0)
        return static_cast<int>(done.nBytes * 1000 / total.nBytes);
    return total.nFiles > 0 ? static_cast<int>(done.nFiles * 1000 / total.nFiles) : 1000;
}

// True for no results too, so a move stopped before its first file gets the information icon.
bool AllMoved(const std::vector<GroupMoveResult>& results)
{
    for (const GroupMoveResult& result : results)
        for (const TrashedFile& file : result.files)
            if (file.outcome != TrashOutcome::Moved)
                return false;
    return true;
}

} // namespace

CMoveChosenCommand::CMoveChosenCommand(QWidget& owner, IUserDialogs& dialogs, const std::shared_ptr<CRunState>& pState,
                                       CCopyChoices& choices)
    : QObject(&owner), m_owner(owner), m_dialogs(dialogs), m_pState(pState), m_choices(choices)
{
    connect(&m_worker, &CBulkMoveWorker::Finished, this, &CMoveChosenCommand::OnFinished);
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, &CMoveChosenCommand::ShowProgress);
}

CMoveChosenCommand::~CMoveChosenCommand() = default;

bool CMoveChosenCommand::Start()
{
    // A second start must be refused here: the worker would assign to a thread that is still
    // joinable, which ends the program.
    if (m_bGoing || CBulkTrashMove::CountChosen(m_pState->m_groups, m_choices).nFiles == 0)
        return false;
    const QString strCaption = FromUtf8(apptexts::kMoveToTrashCaption);
    if (!m_dialogs.AskOkCancel(&m_owner, MoveChosenConfirmation(*m_pState, m_choices), strCaption, MessageIcon::Warning))
        return false;
    if (!m_worker.Start(m_pState->m_groups, m_choices)) {
        m_dialogs.ShowMessage(&m_owner, FromUtf8(apptexts::kMoveNoThread), strCaption, MessageIcon::Warning);
        return false;
    }
    m_bGoing = true;
    m_bQuiet = false;
    // The window stays usable meanwhile: the dialog is not modal.
    m_pProgress = new QProgressDialog(&m_owner);
    m_pProgress->setWindowTitle(strCaption);
    m_pProgress->setAccessibleName(FromUtf8(apptexts::kMoveChosenProgressName));
    m_pProgress->setWindowModality(Qt::NonModal);
    // With auto close and auto reset on, reaching 1000 would reset and hide the dialog before
    // Finish has run.
    m_pProgress->setAutoClose(false);
    m_pProgress->setAutoReset(false);
    // By default the dialog waits some seconds before it appears.
    m_pProgress->setMinimumDuration(0);
    m_pProgress->setRange(0, 1000);
    m_pProgress->setCancelButtonText(FromUtf8(apptexts::kMoveChosenCancel));
    connect(m_pProgress, &QProgressDialog::canceled, this, [this] { Stop(); });
    ShowProgress();
    m_pProgress->show();
    m_progressTimer.start();
    return true;
}

void CMoveChosenCommand::Stop(bool bQuietly)
{
    if (!m_bGoing)
        return;
    // Once quiet, the end stays quiet, even if a later Stop asks for no silence.
    m_bQuiet = m_bQuiet || bQuietly;
    m_worker.Stop();
    if (m_pProgress) {
        m_pProgress->setLabelText(FromUtf8(apptexts::kMoveChosenStopping));
        if (QPushButton* pCancel = m_pProgress->findChild<QPushButton*>())
            pCancel->setEnabled(false);
    }
}

void CMoveChosenCommand::Release()
{
    // A Release without a matching Hold must not push the count below zero, or the end would never
    // run.
    if (m_nHolds > 0)
        --m_nHolds;
    if (m_nHolds == 0 && m_bFinishWaiting)
        Finish();
}

void CMoveChosenCommand::ShowProgress()
{
    // After a cancel the timer must not write progress over the stopping text.
    if (!m_pProgress || m_pProgress->wasCanceled())
        return;
    const BulkMoveCount done = m_worker.Done();
    m_pProgress->setLabelText(MoveChosenProgress(done, m_worker.Total()));
    m_pProgress->setValue(PerMille(done, m_worker.Total()));
}

void CMoveChosenCommand::OnFinished()
{
    // While a hold is out, m_bGoing stays true and the thread stays unjoined, so no new move can
    // start before these results are taken in.
    m_bFinishWaiting = true;
    if (m_nHolds == 0)
        Finish();
}

void CMoveChosenCommand::Finish()
{
    m_bFinishWaiting = false;
    m_progressTimer.stop();
    bool bStopped = false;
    const BulkMoveCount total = m_worker.Total();
    const std::vector<GroupMoveResult> results = m_worker.TakeResults(bStopped);
    // Named while the members are still at the positions the results give.
    const QString strOutcome = MoveChosenOutcome(*m_pState, results, bStopped, total);
    const MoveAftermath aftermath = TakeInMoveResults(*m_pState, m_choices, results);
    if (m_pProgress) {
        // At once, not later: the message below has an event loop of its
        // own, in which a later deletion would not come, and a hidden
        // dialog would still be read out.
        delete m_pProgress;
        m_pProgress = nullptr;
    }
    // Cleared before Applied, so that whoever handles the signal finds the command idle.
    m_bGoing = false;
    emit Applied(aftermath);
    // A quiet end skips only the message; both signals are still sent.
    if (!m_bQuiet && !strOutcome.isEmpty())
        m_dialogs.ShowMessage(&m_owner, strOutcome, FromUtf8(apptexts::kMoveToTrashCaption),
                              AllMoved(results) ? MessageIcon::Information : MessageIcon::Warning);
    emit Ended();
}
