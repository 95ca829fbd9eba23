#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// Opens a local file or folder with the program the desktop associates
// with it, without a shell and without waiting for that program.
//
// The desktop is asked first which program that is (xdg-mime: the file's
// type, then the type's default program), and only then is its opener
// (xdg-open) started and left running. onVerdict runs once, later, on this
// thread: false when no program could be started (no program for the type,
// no desktop tools, or the opener could not be started), true once the
// opener is on its way. What the program does after that, including
// failing, is its own business: a viewer that the opener runs in the
// foreground and that ends with an error has still opened the file.
void OpenWithDesktop(const QUrl& url, std::function<void(bool bStarted)> onVerdict);

// OpenWithDesktop for a window: the wait cursor shows while the desktop is
// asked, and onFailed gets the window a box about the failure belongs to:
// pOwner's, or when that has closed meanwhile the nearest window it
// belonged to that is still open. With every one of them closed, there is
// nobody left to tell, and onFailed does not run.
void OpenWithDesktopFor(QWidget* pOwner, const QUrl& url, std::function<void(QWidget* pOwner)> onFailed);
