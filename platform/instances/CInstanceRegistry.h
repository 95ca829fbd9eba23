#pragma once

// Which processes of this user show a main window. Each one holds a shared
// lock on one instance file in the private runtime folder while its window is
// shown; a start that cannot take the lock exclusively knows that another
// live process holds it. The system drops the lock of a process that dies, so
// a crash leaves nothing behind that would be found.
class CInstanceRegistry
{
public:
    CInstanceRegistry() = default;
    ~CInstanceRegistry();
    CInstanceRegistry(const CInstanceRegistry&) = delete;
    CInstanceRegistry& operator=(const CInstanceRegistry&) = delete;

    // True when another process has a main window registered.
    static bool IsWindowShownElsewhere();

    // Registers this process's window until Unregister or destruction.
    bool Register();
    void Unregister();

private:
    int m_nFd = -1;
};
