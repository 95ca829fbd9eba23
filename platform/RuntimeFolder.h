#pragma once

#include "CString.h"

// The user's private folder for the named cancel event and the instance
// file: XDG_RUNTIME_DIR when it is a folder of ours that nobody else can
// enter, otherwise a 0700 folder of our own under the temp folder. Returns an
// empty string when neither can be had safely.
CString GetPrivateRuntimeFolder();
