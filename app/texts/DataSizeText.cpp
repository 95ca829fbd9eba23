/*
 * Formats a byte count with one decimal, in steps of 1024.
 */
#include "DataSizeText.h"

#include <QLocale>

QString DataSizeText(uint64_t nBytes)
{
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese.formattedDataSize(static_cast<qint64>(nBytes), 1, QLocale::DataSizeTraditionalFormat);
}
