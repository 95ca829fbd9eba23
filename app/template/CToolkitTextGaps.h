#pragma once

#include <QTranslator>

// Toolkit texts that Qt's Japanese translation leaves out (the file type
// names the folder picker shows), so they are not left in English.
class CToolkitTextGaps : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char* pszContext, const char* pszSource, const char* pszDisambiguation,
                      int n) const override;
};
