#pragma once

#include "CEntryFilter.h"
#include "CRunState.h"

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

// The units the minimum size is given in, in the order the window offers
// them; binary, as the console's suffixes.
QStringList MinSizeUnitNames();

// What the filter fields ask a run to leave out. On a value that cannot be
// used, nullopt, with the message that says why in strProblem and its
// caption in strCaption.
struct FilterFieldsText
{
    QString strMinSize;  // empty: 1 byte
    int nUnit = 0;       // index into MinSizeUnitNames
    QString strExclude;  // patterns separated by ';'
};
std::optional<FilterSettings> ReadFilterFields(const FilterFieldsText& fields, QString& strProblem,
                                               QString& strCaption);

// Readies the window's filter controls: units, tooltip, labels' mnemonics.
void SetUpFilterFields(QLineEdit& minSize, QComboBox& unit, QLineEdit& exclude, QLabel& minSizeLabel,
                       QLabel& excludeLabel);
