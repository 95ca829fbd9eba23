#pragma once

#include <cstddef>

// Memory for big arrays of records, taken straight from the system in whole
// 2 MiB pages where it has them, so that filling a block costs a handful of
// page faults instead of hundreds, and freeing it gives the memory back.
inline constexpr size_t kLargeBlockBytes = 4 * 1024 * 1024;

// Null when memory is short.
void* AllocateLargeBlock(size_t nBytes) noexcept;
void FreeLargeBlock(void* pBlock, size_t nBytes) noexcept;
