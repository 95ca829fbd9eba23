#pragma once

// True when standard error is a terminal, where progress lines belong.
bool IsStandardErrorTerminal();
