#pragma once

#include "CBulkMoveWorker.h"
#include "MoveAftermath.h"

#include <QObject>
#include <QTimer>

#include <memory>

struct CRunState;
class CCopyChoices;
class IUserDialogs;
class QProgressDialog;
class QWidget;

// "選択したファイルをゴミ箱へ移動": one question, then every chosen copy of
// every group goes to the trash off the window's thread (CBulkMoveWorker)
// while a progress dialog counts files and bytes; its cancel stops the move
// between two files. At the end the results are taken into the groups and
// the choices, Applied tells the window what to show anew, and one message
// names what was not moved and why, and how far a stopped move came.
//
// While a move goes the window changes no group and no choice, starts no
// run and moves nothing else. A group's window opened meanwhile holds the
// end back (Hold/Release) until it is closed: the groups it shows do not
// change under it.
class CMoveChosenCommand : public QObject
{
    Q_OBJECT

public:
    // pState is the window's own pointer: each run leaves a state of its own.
    CMoveChosenCommand(QWidget& owner, IUserDialogs& dialogs, const std::shared_ptr<CRunState>& pState,
                       CCopyChoices& choices);
    ~CMoveChosenCommand() override;

    // Asks, then starts. False when nothing was started.
    bool Start();
    bool IsGoing() const { return m_bGoing; }
    // Stops between two files; with bQuietly, the end says nothing (the
    // window is closing).
    void Stop(bool bQuietly = false);

    void Hold() { ++m_nHolds; }
    void Release();

    QProgressDialog* ProgressDialog() const { return m_pProgress; }

signals:
    // The results were taken in; sent before the message.
    void Applied(const MoveAftermath& aftermath);
    // Everything is over, the message too.
    void Ended();

private:
    void OnFinished();
    void Finish();
    void ShowProgress();

    QWidget& m_owner;
    IUserDialogs& m_dialogs;
    const std::shared_ptr<CRunState>& m_pState;
    CCopyChoices& m_choices;
    CBulkMoveWorker m_worker;
    QProgressDialog* m_pProgress = nullptr;
    QTimer m_progressTimer;
    bool m_bGoing = false;
    bool m_bQuiet = false;
    bool m_bFinishWaiting = false;
    int m_nHolds = 0;
};
