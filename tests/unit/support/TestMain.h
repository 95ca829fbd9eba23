#pragma once

// Runs every test of the executable with XDG_RUNTIME_DIR pointing at a fresh
// 0700 folder of this process's own, so that tests running side by side
// never see each other's cancel event or instance file. The folder goes away
// with the process's tests.
int RunAllTestsWithPrivateRuntimeFolder(int argc, char** argv);
