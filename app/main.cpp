// pairwick: finds files with identical contents in one folder tree and shows
// them as groups in a window.

#include "CNamedEvent.h"
#include "CPairwickApp.h"
#include "CQtUserDialogs.h"

int main(int argc, char** argv)
{
    CPairwickApp app(argc, argv);
    CNamedEvent cancelEvent(kCancelEventName);
    CQtUserDialogs dialogs;
    return app.InitInstance(cancelEvent, dialogs);
}
