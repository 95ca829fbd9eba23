#pragma once

#include "ChildProcess.h"

#include <functional>
#include <string>

// Runs work in a child process with a mount namespace of its own, where
// mounts are private: the mounts it makes are seen by nobody else and end
// with it. Where no such namespace can be made, the child exits with
// kNoOwnMounts; work may exit with it too when a mount it needs is refused.
inline constexpr int kNoOwnMounts = 77;
ChildReport InOwnMountNamespace(const std::function<std::string()>& work);
