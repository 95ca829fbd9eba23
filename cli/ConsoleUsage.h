#pragma once

// What --help prints, and what a wrong command line is answered with.
extern const char* const kUsageText;
