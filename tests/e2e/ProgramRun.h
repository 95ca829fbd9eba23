#pragma once

#include <string>
#include <vector>

// What a program run for a test printed and how it ended.
struct ProgramResult
{
    int nExit = -1;  // -1 when it did not end by exiting
    std::string strOut;
    std::string strErr;
};

struct ProgramOptions
{
    std::string strWorkingFolder;            // the test's own when empty
    std::vector<std::string> unsetVariables; // taken out of its environment
};

// Runs the program with the arguments, standard output and error captured,
// and waits for it.
ProgramResult RunProgram(const char* pszProgram, const std::vector<std::string>& args,
                         const ProgramOptions& options = {});
