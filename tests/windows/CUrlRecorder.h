#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

// Takes the desktop's "open this file URL" while it lives, so tests see
// what would be opened and nothing is started.
class CUrlRecorder : public QObject
{
    Q_OBJECT

public:
    CUrlRecorder();
    ~CUrlRecorder() override;

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url);
};
