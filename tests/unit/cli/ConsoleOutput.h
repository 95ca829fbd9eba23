#pragma once

#include <cstdio>
#include <string>

// What the console wrote to a temporary file, from its start; closes it.
inline std::string ReadBack(std::FILE* pFile)
{
    std::string text;
    std::rewind(pFile);
    char buffer[4096];
    size_t nGot;
    while ((nGot = std::fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, nGot);
    std::fclose(pFile);
    return text;
}
