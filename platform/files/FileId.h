#pragma once

#include <sys/types.h>

// Identity of a file on this machine: inode numbers repeat across file
// systems, so the device is part of it.
struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;

    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash
{
    size_t operator()(const FileId& id) const noexcept
    {
        return static_cast<size_t>(id.ino) * 0x9E3779B97F4A7C15ull ^ static_cast<size_t>(id.dev);
    }
};
