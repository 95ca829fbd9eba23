/*
 * Records file URLs handed to QDesktopServices while the object lives; Qt calls Open by its name.
 */
#include "CUrlRecorder.h"

#include <QDesktopServices>

CUrlRecorder::CUrlRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
}

CUrlRecorder::~CUrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void CUrlRecorder::Open(const QUrl& url)
{
    opened.push_back(url);
}
