/*
 * Gives a forked child its own mounts before the work runs, in a new user namespace if need be.
 */
#include "OwnMountNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

ChildReport InOwnMountNamespace(const std::function<std::string()>& work)
{
    return RunInChildProcess([&] {
        // Read before unshare: in a new user namespace the id is unmapped until uid_map is
        // written.
        const uid_t uid = geteuid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Without the right to mount here, a user namespace gives it.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(kNoOwnMounts);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoOwnMounts);
        return work();
    });
}
