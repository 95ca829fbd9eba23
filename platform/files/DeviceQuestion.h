#pragma once

#include <functional>
#include <sys/types.h>

// A yes-or-no question a reader of the file system asks about the device
// something it opened lies on: the device's number, and a descriptor on it
// to ask the system through. Its owner answers (the engine keeps what it
// learnt of each device in one table), so that no reader learns a device
// on its own.
using DeviceQuestion = std::function<bool(dev_t nDevice, int nFd)>;
