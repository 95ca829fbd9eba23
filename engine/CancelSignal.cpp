/*
 * Clears a cancel and reports it.
 */
#include "CancelSignal.h"

#include "Texts.h"

void ReportCancel(IRunHost& host, CNamedEvent& cancel)
{
    // Reset first, so a cancel raised during the message stays raised.
    cancel.Reset();
    host.ShowMessage(texts::kCancelDetected, texts::kCancelCaption, MessageIcon::Warning);
}
