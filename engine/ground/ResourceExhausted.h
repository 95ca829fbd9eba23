#pragma once

#include <stdexcept>

// Thrown when a run cannot go on for want of memory or file descriptors,
// even after giving back what it could: the run stops and says so, rather
// than going on with fewer records or files than it was asked to look at.
class CResourceExhausted : public std::runtime_error
{
public:
    // nError is ENOMEM, EMFILE or ENFILE.
    explicit CResourceExhausted(int nError) : std::runtime_error("resource exhausted"), m_nError(nError) {}
    int GetError() const { return m_nError; }

private:
    int m_nError;
};
