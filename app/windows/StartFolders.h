#pragma once

#include "CString.h"

#include <utility>

// The folders the program was started on (a file manager's "Open With", a
// shell): the first two arguments that are not options, as their bytes,
// folder 1 first; empty where none was given. "--" ends the options.
std::pair<CString, CString> StartFoldersOf(int argc, char** argv);
