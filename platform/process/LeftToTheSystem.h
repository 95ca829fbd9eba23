#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Memory given up on purpose and never freed: a ring with completions still
// owed, or the buffers it may still write into. Freeing it could let the
// system write into memory used for something else; so it stays allocated
// for the rest of the process, and the leak checker is told it is no leak.
inline void LeaveToTheSystem(const void* pObject)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(pObject);
#else
    static_cast<void>(pObject);
#endif
}
