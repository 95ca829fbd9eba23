#pragma once

#include "CDialogBuilder.h"
#include "CFolderField.h"
#include "CFramePacer.h"
#include "CInstanceRegistry.h"
#include "CListRefreshPacer.h"
#include "CRunState.h"
#include "CTaggedLineModel.h"
#include "CancelSignal.h"
#include "IRunHost.h"

#include <QDialog>
#include <QIcon>

#include <optional>
#include <vector>

class IUserDialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The main window: the folder fields, the Detect command and the result
// list. It owns the state of the runs it hosts and provides the host
// operations a run works through.
//
// A run keeps this window's thread, but the window stays live: the run lets
// it handle its events every frame. While a run is going, Detect is refused
// and closing the window stops the run quietly; the window closes once the
// run has unwound.
class CPairwickDlg : public QDialog, public IRunHost
{
    Q_OBJECT

public:
    CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent = nullptr);
    ~CPairwickDlg() override;

    bool IsRunning() const { return m_bRunning; }
    const CRunState& RunState() const { return m_state; }

    // Host operations.
    CString ReadFolder1() override;
    CString ReadFolder2() override;
    bool ReadIncludeSubfolders() override;
    void ClearResultList() override;
    void AddResultLine(const CString& strText, uint32_t nTag) override;
    void RepaintResultList() override;
    void SetStatusText(const CString& strText) override;
    void RepaintStatus() override;
    void EnableRemoveCommand() override;
    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override;
    void DispatchWaitingMessages() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void OnInitDialog();
    void OnPickFolder(CFolderField& target);
    void OnDetect();
    void OnOpenGroupDetail();
    void OnDropFiles(const std::vector<CString>& paths);
    void OnRemoveSelectedLine();
    void OnSaveResults();

    static QString PickerStartFolder(const CFolderField& field);
    int SelectedRow() const;
    void KeepWindowLive();
    void TakeWindowTurn();
    void ShowQueuedOutput();
    void ShowQueuedStatus();

    CCancelSignal m_cancel;
    IUserDialogs& m_dialogs;
    CRunState m_state;
    QIcon m_hIcon;
    CDialogControls m_controls;
    CTaggedLineModel m_lines;
    CFolderField m_folder1;
    CFolderField m_folder2;
    QCheckBox* m_pIncludeSubfolders;
    QListView* m_pResultList;
    QLabel* m_pStatus;
    QPushButton* m_pRemoveButton;
    QPushButton* m_pDetectButton;

    std::optional<QString> m_queuedStatus;
    CFramePacer m_framePacer;
    CListRefreshPacer m_listPacer;
    bool m_bRunning = false;
    bool m_bCloseWhenRunEnds = false;
    CInstanceRegistry m_registry;
};
