/*
 * Gives the main window's controls their accessible names and their keyboard order, each from a
 * constant table keyed by control id. Both functions look the controls up by id in the
 * CDialogControls they are given and use the result at once, so the window's controls must be
 * built before either is called. Neither depends on the other having run.
 */
#include "MainWindowAccess.h"

#include "AppTexts.h"
#include "CDialogBuilder.h"
#include "ControlIds.h"

#include <QComboBox>
#include <QWidget>

namespace {

struct ControlName
{
    int nId;
    const char* pszName;
};

// The summary is named here but is absent from kTabOrder, while the detect, move, remove and close
// buttons are in kTabOrder and get no name here.
constexpr ControlName kNames[] = {
    {MainWindowIds::kFolder1, apptexts::kFolder1FieldName},
    {MainWindowIds::kPickFolder1, apptexts::kPickFolder1Name},
    {MainWindowIds::kIncludeSubfolders, apptexts::kIncludeSubfolders1Name},
    {MainWindowIds::kFolder2, apptexts::kFolder2FieldName},
    {MainWindowIds::kPickFolder2, apptexts::kPickFolder2Name},
    {MainWindowIds::kIncludeSubfolders2, apptexts::kIncludeSubfolders2Name},
    {MainWindowIds::kMinSize, apptexts::kMinSizeName},
    {MainWindowIds::kMinSizeUnit, apptexts::kMinSizeUnitName},
    {MainWindowIds::kExclude, apptexts::kExcludeName},
    {MainWindowIds::kResultList, apptexts::kResultListName},
    {MainWindowIds::kSummary, apptexts::kSummaryName},
    {MainWindowIds::kAutoSelect, apptexts::kAutoSelectName},
};

// The sequence of the rows is the tab sequence itself, so a new control goes between its
// neighbours and not at the end.
constexpr int kTabOrder[] = {
    MainWindowIds::kFolder1,
    MainWindowIds::kPickFolder1,
    MainWindowIds::kIncludeSubfolders,
    MainWindowIds::kFolder2,
    MainWindowIds::kPickFolder2,
    MainWindowIds::kIncludeSubfolders2,
    MainWindowIds::kMinSize,
    MainWindowIds::kMinSizeUnit,
    MainWindowIds::kExclude,
    MainWindowIds::kDetect,
    MainWindowIds::kResultList,
    MainWindowIds::kAutoSelect,
    MainWindowIds::kMoveChosen,
    MainWindowIds::kRemoveLine,
    MainWindowIds::kClose,
};

} // namespace

void NameMainWindowControls(const CDialogControls& controls)
{
    for (const ControlName& control : kNames) {
        QWidget* pControl = controls.Get<QWidget>(control.nId);
        const QString strName = QString::fromUtf8(control.pszName);
        pControl->setAccessibleName(strName);
        // Here a screen reader hears a combo box's choice as its name and
        // looks for a label naming the box; the unit box has none of its
        // own, so what it is for goes in its description.
        if (qobject_cast<QComboBox*>(pControl))
            pControl->setAccessibleDescription(strName);
    }
}

void OrderMainWindowTabs(const CDialogControls& controls)
{
    QWidget* pPrevious = nullptr;
    for (const int nId : kTabOrder) {
        QWidget* pControl = controls.Get<QWidget>(nId);
        // Each call places one control right after the one before it, so the pairs must be linked
        // from first to last; the 15 ids give 14 calls.
        if (pPrevious)
            QWidget::setTabOrder(pPrevious, pControl);
        pPrevious = pControl;
    }
}
