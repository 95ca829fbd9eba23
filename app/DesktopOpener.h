#pragma once

#include <QUrl>

#include <functional>

// Opens a file or a folder with the program the desktop associates with it,
// without a shell and without waiting for it. onFailed runs later, on this
// thread, when the desktop has nothing to open it with or the opener fails.
//
// Qt's own opener starts the desktop's opener detached and only reports
// whether it started; the desktop's answer ("no method available") is its
// exit status, which only a process we keep watching can see. The opener is
// left running when the program ends: it may be the program the user is
// working in.
void OpenWithDesktop(const QUrl& url, std::function<void()> onFailed);
