/*
 * Turns the text of the window's filter fields into the settings a run uses, and sets those fields
 * up. The size is read first, then the exclude patterns; the first value refused ends the reading,
 * so one problem is reported at a time and no partial settings come back. The unit's index ties
 * the combo box to the suffix put after the number.
 */
#include "FilterFields.h"

#include "AppTexts.h"
#include "ResultSummary.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

// Suffixes the size text takes for each unit, as the console writes them.
constexpr const char* kUnitSuffixes[] = {"", "K", "M", "G"};

QString PatternFaultWords(PatternFault fault)
{
    switch (fault) {
    case PatternFault::Empty: return QString::fromUtf8(apptexts::kPatternEmpty);
    case PatternFault::EmptyFolderName: return QString::fromUtf8(apptexts::kPatternEmptyFolderName);
    case PatternFault::Nul: return QString::fromUtf8(apptexts::kPatternNul);
    case PatternFault::UnclosedBracket: return QString::fromUtf8(apptexts::kPatternUnclosedBracket);
    case PatternFault::TrailingEscape: return QString::fromUtf8(apptexts::kPatternTrailingEscape);
    }
    return {};
}

} // namespace

QStringList MinSizeUnitNames()
{
    // Same order and count as kUnitSuffixes, since an index into this list also picks the suffix
    // there.
    return {QString::fromUtf8(apptexts::kUnitBytes), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};
}

std::optional<FilterSettings> ReadFilterFields(const FilterFieldsText& fields, QString& strProblem,
                                               QString& strCaption)
{
    FilterSettings settings;
    // Full-width digits, as a Japanese input method types them, are digits.
    const QString strSize = fields.strMinSize.normalized(QString::NormalizationForm_KC).trimmed();
    if (!strSize.isEmpty()) {
        // An index outside the table, such as the -1 of a combo box with nothing selected, falls
        // back to bytes. The suffix is joined on before parsing: "10" with index 1 is parsed as
        // "10K".
        const int nUnit = fields.nUnit >= 0 && fields.nUnit < static_cast<int>(std::size(kUnitSuffixes)) ? fields.nUnit : 0;
        const std::optional<uint64_t> nSize = ParseSizeText((strSize + QLatin1String(kUnitSuffixes[nUnit])).toStdString());
        if (!nSize) {
            strCaption = QString::fromUtf8(apptexts::kMinSizeRefusedCaption);
            strProblem = QString::fromUtf8(apptexts::kMinSizeRefused);
            return std::nullopt;
        }
        settings.nMinSize = *nSize;
    }
    // Spaces around a ';' are for reading; a name that really starts or
    // ends with one is rare enough to be written in the console's files.
    for (const QString& strPart : fields.strExclude.split(QLatin1Char(';'))) {
        const QString strPattern = strPart.trimmed();
        // Empty parts are no fault: "*.tmp; ;build;" gives the two patterns "*.tmp" and "build".
        if (strPattern.isEmpty())
            continue;
        const std::string pattern = strPattern.toStdString();
        if (const std::optional<PatternFault> fault = CheckExcludePattern(pattern)) {
            strCaption = QString::fromUtf8(apptexts::kPatternRefusedCaption);
            // Both values go in with one arg call, so a %1 or %2 typed in the pattern is shown as
            // typed, not replaced.
            strProblem = QString::fromUtf8(apptexts::kPatternRefused).arg(strPattern, PatternFaultWords(*fault));
            return std::nullopt;
        }
        settings.patterns.push_back(pattern);
    }
    return settings;
}

void SetUpFilterFields(QLineEdit& minSize, QComboBox& unit, QLineEdit& exclude, QLabel& minSizeLabel,
                       QLabel& excludeLabel)
{
    unit.addItems(MinSizeUnitNames());
    unit.setCurrentIndex(1);
    minSize.setToolTip(QString::fromUtf8(apptexts::kMinSizeTip));
    exclude.setToolTip(QString::fromUtf8(apptexts::kExcludeTip));
    minSizeLabel.setBuddy(&minSize);
    excludeLabel.setBuddy(&exclude);
}
