/*
 * Provides aligned allocation, copying and pattern fills. An aligned block stores the distance
 * back to its raw allocation in the eight bytes before it, so koJXAlignedFree takes only pointers
 * that koJXAlignedMalloc returned. Long copies are split into chunks that run as row jobs on the
 * thread manager's arenas. Fills go through one of three loops, chosen by element size and by
 * whether the cache is to be bypassed.
 */
#include "jx/base/memory.h"

#include <emmintrin.h>
#include <tbb/scalable_allocator.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jx/base/globals.h"
#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/base/thread_manager.h"

#ifdef JX_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kMebibyte = 0x100000;
constexpr size_t kVectorSize = sizeof(__m128i);

// The distance from the raw block to the aligned one, kept just before the latter.
using BlockOffset = uint64_t;

#ifdef JX_SANITIZE
// The address sanitizer cannot see into TBB's allocator, and would take the slack behind a block for part of it.
void* AllocateRaw(size_t size) { return std::malloc(size); }
void FreeRaw(void* raw) { std::free(raw); }
void ForbidAccess(const void* slack, size_t size) { ASAN_POISON_MEMORY_REGION(slack, size); }
#else
void* AllocateRaw(size_t size) { return scalable_malloc(size); }
void FreeRaw(void* raw) { scalable_free(raw); }
void ForbidAccess(const void*, size_t) {}
#endif

size_t DistanceToBoundary(const void* address, size_t alignment) {
  // The outer modulo turns a full step into none: with alignment 16, address 40 is 8 short of a
  // boundary, while address 32 gives 16 and then 0.
  return (alignment - reinterpret_cast<uintptr_t>(address) % alignment) % alignment;
}

void CopyInChunks(const std::byte* source, std::byte* destination, size_t length, unsigned threads) {
  const unsigned most = s_oGlobalTBBManager.GetMaxArenaConcurrency();
  const unsigned shares = threads == 0 ? most : std::min(threads, most);
  // Chunks are whole mebibytes. For 10 MiB and 4 shares, 2.5 MiB rounds up to 3 MiB, which makes 4
  // chunks, the last of 1 MiB.
  const size_t chunk = kojx::CeilDiv<int64_t>(length / shares, kMebibyte) * kMebibyte;
  const int chunks = static_cast<int>(kojx::CeilDiv<int64_t>(length, chunk));
  const int concurrency = threads == 0 ? chunks : std::min<int>(shares, chunks);
  koJXTBBExecute(0, chunks, concurrency, koJXAnyProcessorGroup, [&](const kojx::RowRange& range) {
    const size_t begin = range.begin() * chunk;
    // The last chunk may reach past the end, as 4 chunks of 3 MiB do for 10 MiB, so it is cut to
    // the length.
    const size_t end = std::min(range.end() * chunk, length);
    std::memcpy(destination + begin, source + begin, end - begin);
  });
}

// An element whose size divides a vector's, repeated over two vectors, so that it can be read from any phase.
using RepeatedElement = std::array<std::byte, 2 * kVectorSize>;

RepeatedElement Repeat(const void* element, size_t size) {
  RepeatedElement repeated;
  const auto* bytes = static_cast<const std::byte*>(element);
  // The mask replaces a modulo and needs a power of two, which Fill ensures by sending here only
  // sizes that divide 16.
  for (size_t i = 0; i < repeated.size(); ++i) repeated[i] = bytes[i & (size - 1)];
  return repeated;
}

void FillThroughCache(const std::byte* vector, std::byte* destination, size_t length) {
  const size_t whole = length / kVectorSize * kVectorSize;
  for (size_t i = 0; i < whole; i += kVectorSize) std::memcpy(destination + i, vector, kVectorSize);
  // The whole part is a multiple of the vector size, so the tail starts in phase with the element
  // and takes the vector's first bytes.
  std::memcpy(destination + whole, vector, length - whole);
}

// Streaming stores need a 16-byte aligned address, so a head of at most 15 bytes is written first.
// The vector is then read from the repeated element at that same offset to keep the phase: a
// destination 5 bytes past a boundary gets a head of 11, and a 4-byte element goes on from its
// byte 3.
void FillPastCache(const RepeatedElement& repeated, std::byte* destination, size_t length) {
  const size_t head = std::min(DistanceToBoundary(destination, kVectorSize), length);
  std::memcpy(destination, repeated.data(), head);

  const std::byte* in_phase = repeated.data() + head;
  const __m128i vector = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_phase));
  size_t done = head;
  for (; length - done >= kVectorSize; done += kVectorSize) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(destination + done), vector);
  }
  // Streamed stores are weakly ordered; the fence makes them visible before any store that
  // follows, such as a flag that tells another thread the data is ready.
  _mm_sfence();
  std::memcpy(destination + done, in_phase, length - done);
}

// Each pass copies what is already filled, so source and target never overlap. With size 3 and
// length 15 the filled part grows from 3 to 6 to 12, and the last pass copies the remaining 3
// bytes.
void FillByDoubling(const void* element, size_t size, std::byte* destination, size_t length) {
  // Unlike memcpy, this allows the element to lie inside the destination.
  std::memmove(destination, element, size);
  for (size_t done = size; done < length; done *= 2) {
    std::memcpy(destination + done, destination, std::min(done, length - done));
  }
}

void Fill(const void* element, size_t size, size_t count, void* destination, bool bypass_cache) {
  size_t length = 0;
  // Nothing is written if the byte count overflows or is zero. This also keeps a zero size from
  // reaching the modulo below.
  if (__builtin_mul_overflow(size, count, &length) || length == 0) return;
  auto* bytes = static_cast<std::byte*>(destination);
  if (kVectorSize % size != 0) {
    FillByDoubling(element, size, bytes, length);
  } else if (bypass_cache) {
    FillPastCache(Repeat(element, size), bytes, length);
  } else {
    FillThroughCache(Repeat(element, size).data(), bytes, length);
  }
}

}  // namespace

void* koJXAlignedMalloc(size_t size, size_t alignment) {
  // Half a terabyte: no frame or table comes near it. The limit also keeps the sum below from wrapping.
  constexpr size_t kAbsurdSize = size_t{1} << 39;
  if (alignment == 0 || alignment >= kAbsurdSize || size >= kAbsurdSize) return nullptr;

  // The distance to the boundary is less than the alignment, so prefix, padding and block fit with
  // at least one byte to spare.
  const size_t raw_size = size + alignment + sizeof(BlockOffset);
  auto* raw = static_cast<std::byte*>(AllocateRaw(raw_size));
  if (!raw) return nullptr;

  // The boundary is sought past the prefix, which leaves room for it. With raw at 0x1010 and
  // alignment 64, 0x1018 is 40 bytes short of 0x1040, so the offset is 48.
  const BlockOffset offset = sizeof(BlockOffset) + DistanceToBoundary(raw + sizeof(BlockOffset), alignment);
  std::byte* block = raw + offset;
  // Copied as bytes because an alignment below 8 can leave this slot misaligned for a direct
  // store.
  std::memcpy(block - sizeof offset, &offset, sizeof offset);
  ForbidAccess(block + size, raw_size - offset - size);
  return block;
}

void koJXAlignedFree(void* block) {
  if (!block) return;
  auto* bytes = static_cast<std::byte*>(block);
  BlockOffset offset = 0;
  std::memcpy(&offset, bytes - sizeof offset, sizeof offset);
  FreeRaw(bytes - offset);
}

// Source and destination may be the same pointer but must not otherwise overlap. Zero threads
// leaves the number to the manager, and one keeps the copy on the calling thread.
void koJXMemCopy(const void* source, void* destination, size_t length, unsigned threads) {
  if (source == destination || length == 0) return;
  if (length < 2 * kMebibyte || threads == 1 || !s_oGlobalTBBManager.IsEnabled()) {
    std::memcpy(destination, source, length);
  } else {
    CopyInChunks(static_cast<const std::byte*>(source), static_cast<std::byte*>(destination), length, threads);
  }
}

void koJXSIMDMemCopy(const void* source, void* destination, size_t length) {
  koJXMemCopy(source, destination, length, 1);
}

void koJXMemFill(const void* pattern, size_t element_size, size_t count, void* destination) {
  const size_t large_length = element_size == kVectorSize ? 512 : 1024;
  // The product may wrap, but here it merely picks a loop; Fill checks it again before it writes.
  const bool bypass_cache = s_oGlobalInitializer.m_bSSE2Supported && element_size * count >= large_length;
  Fill(pattern, element_size, count, destination, bypass_cache);
}

// Asks for streaming at any length, though elements whose size does not divide 16 still go through
// doubling.
void koJXSIMDMemFill(const void* pattern, size_t element_size, size_t count, void* destination) {
  Fill(pattern, element_size, count, destination, true);
}
