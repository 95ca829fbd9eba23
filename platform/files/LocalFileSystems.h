#pragma once

// Whether the file system nFd lies on is a local one that answers a
// request at once and gives a regular file's bytes whole (ext4, xfs,
// btrfs, f2fs, tmpfs, overlayfs). Anything else (FUSE, network shares, a
// file system it cannot tell) may answer a read short and costs a round
// trip a request. False when the question cannot be asked.
bool IsTrustedLocalFileSystem(int nFd);
