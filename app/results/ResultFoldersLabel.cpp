#include "ResultFoldersLabel.h"

#include "AppTexts.h"
#include "CDialogUnits.h"
#include "DisplayText.h"
#include "Texts.h"

#include <QDialog>
#include <QLabel>
#include <QStringList>

namespace {

// Left column, between the status and the window's bottom edge, in dialog
// units as the template places its controls.
const QRect kPlaceUnits(5, 234, 138, 36);

} // namespace

QLabel* CreateResultFoldersLabel(QDialog& window)
{
    auto* pLabel = new QLabel(&window);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pLabel->setGeometry(CDialogUnits::ForFont(window.font(), &window).ToPixels(kPlaceUnits));
    pLabel->hide();
    return pLabel;
}

// A long path keeps its start and its last folder; the whole of it is the
// label's tip and what a screen reader reads.
void ShowResultFolders(QLabel& label, const CString& strFolder1, const CString& strFolder2)
{
    QStringList shown{QString::fromUtf8(apptexts::kResultFolders)};
    QStringList whole = shown;
    const auto addFolder = [&](const char* pszPrefix, const CString& strFolder) {
        const QString strLine = QString::fromUtf8(pszPrefix) + ToDisplay(strFolder);
        whole << strLine;
        shown << label.fontMetrics().elidedText(strLine, Qt::ElideMiddle, label.width());
    };
    if (strFolder2.IsEmpty()) {
        addFolder("", strFolder1);
    } else {
        addFolder(texts::kSide1Prefix, strFolder1);
        addFolder(texts::kSide2Prefix, strFolder2);
    }
    label.setText(shown.join(u'\n'));
    label.setToolTip(whole.join(u'\n'));
    label.setAccessibleName(whole.join(u' '));
    label.show();
}
