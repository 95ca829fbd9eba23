#include "CancelSignal.h"

#include "Texts.h"

void ReportCancel(IRunHost& host, CCancelSignal& cancel)
{
    cancel.Reset();
    if (!cancel.IsAbandoned())
        host.ShowMessage(texts::kCancelDetected, texts::kCancelCaption, MessageIcon::Warning);
}
