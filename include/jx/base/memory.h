// Aligned allocation, large copies and fills, and access to memory that is not aligned.
#pragma once

#include <cstddef>
#include <cstring>

#include "jx/base/api.h"

/// A block of `size` bytes at a multiple of `alignment`, which need not be a power of two. Null when memory runs out,
/// the size is absurd or the alignment is 0. Inside the library, prefer kojx::AlignedBuffer.
JX_API void* koJXAlignedMalloc(size_t size, size_t alignment);

/// Frees a block of koJXAlignedMalloc, which nothing else may free. Null is ignored.
JX_API void koJXAlignedFree(void* block);

/// Copies between buffers that are the same or do not overlap. Note the order: source first. From 2 MiB on, the copy is
/// spread over at most `threads` threads; 0 leaves their number to the thread manager.
JX_API void koJXMemCopy(const void* source, void* destination, size_t length, unsigned threads);

/// koJXMemCopy on the calling thread.
JX_API void koJXSIMDMemCopy(const void* source, void* destination, size_t length);

/// Writes `count` copies of the `element_size` bytes at `pattern`. Large fills with elements of 1, 2, 4, 8 or 16 bytes
/// bypass the cache.
JX_API void koJXMemFill(const void* pattern, size_t element_size, size_t count, void* destination);

/// koJXMemFill that bypasses the cache for short fills too.
JX_API void koJXSIMDMemFill(const void* pattern, size_t element_size, size_t count, void* destination);

namespace kojx {

/// The T at `address`, whatever its alignment.
template <class T>
inline T LoadUnaligned(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

template <class T>
inline void StoreUnaligned(void* address, const T& value) {
  std::memcpy(address, &value, sizeof value);
}

/// Copies a row, or part of one, in a run that may be in place. Does nothing if either row is null.
template <class T>
inline void CopySamples(const T* source, T* target, ptrdiff_t count) {
  if (source && target && source != target && count > 0) std::memmove(target, source, count * sizeof(T));
}

}  // namespace kojx
