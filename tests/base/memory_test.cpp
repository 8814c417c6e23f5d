/*
 * Checks aligned allocation, chunked copying, pattern filling and the two buffer helpers built for
 * scratch memory. Sizes are chosen where sums or products would wrap, and the copy and fill tests
 * compare whole buffers, including zero bytes around the target, so that stray writes show up.
 */
#include "jx/base/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <numeric>
#include <vector>

#include "jx/base/scratch.h"
#include "support/samples.h"

namespace jxtest {
namespace {

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(Memory, AlignsToAnyMultiple) {
  // 24 is not a power of two, so the alignment cannot be reached by masking address bits.
  for (const size_t alignment : {1, 16, 24, 4096}) {
    auto* block = static_cast<uint8_t*>(koJXAlignedMalloc(100, alignment));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % alignment, 0u);
    std::fill_n(block, 100, 0xFF);
    koJXAlignedFree(block);
  }
  koJXAlignedFree(nullptr);
}

TEST(Memory, RefusesSizesThatWouldWrap) {
  // Adding room for the alignment would wrap to a small number and yield a block far too short.
  EXPECT_EQ(koJXAlignedMalloc(SIZE_MAX - 8, 16), nullptr);
  EXPECT_EQ(koJXAlignedMalloc(16, SIZE_MAX - 8), nullptr);
  EXPECT_EQ(koJXAlignedMalloc(16, 0), nullptr);
}

TEST(Memory, CopiesInChunksWithoutGapOrOverrun) {
  Bytes source(7 * 0x100000 + 5);
  // Values run from 1 to 251, so a gap left at zero is visible, and the period does not divide a
  // megabyte, so a chunk in the wrong place is too.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i % 251 + 1);
  for (const size_t length : {size_t{3}, size_t{0x200000}, size_t{0x400001}, source.size()}) {
    Bytes expected(length + 2);
    std::copy_n(source.begin(), length, expected.begin() + 1);
    for (const unsigned threads : {0u, 1u, 3u, UINT_MAX}) {
      // One zero byte on either side of the copy serves as a guard.
      Bytes copy(length + 2);
      koJXMemCopy(source.data(), copy.data() + 1, length, threads);
      EXPECT_TRUE(copy == expected) << length << " bytes, " << threads << " threads";
    }
  }
}

TEST(Memory, FillsInPhaseAtEveryAlignment) {
  Bytes pattern(24);
  std::iota(pattern.begin(), pattern.end(), 1);
  for (const auto fill : {koJXMemFill, koJXSIMDMemFill}) {
    for (const size_t size : {0, 1, 2, 3, 4, 8, 16, 24}) {
      for (const size_t count : {0, 1, 7, 1025}) {
        for (size_t offset = 0; offset < 16; ++offset) {
          Bytes expected(size * count + 32);
          Bytes filled = expected;
          // The pattern starts at the destination, not at an aligned address. For size 0 the loop
          // does not run, so the remainder is never taken.
          for (size_t i = 0; i < size * count; ++i) expected[offset + i] = pattern[i % size];
          fill(pattern.data(), size, count, filled.data() + offset);
          ASSERT_EQ(filled, expected) << count << " of " << size << " bytes at " << offset;
        }
      }
    }
  }
}

TEST(AlignedBuffer, ChecksTheProductOfItsCounts) {
  kojx::AlignedBuffer<float> buffer(5, size_t{3});
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer.size(), 15u);
  EXPECT_EQ(Address(buffer.data()) % 64, 0u);

  const kojx::AlignedBuffer<float> moved = std::move(buffer);
  EXPECT_EQ(moved.size(), 15u);
  EXPECT_TRUE(buffer.Allocate(0));
  // The product is a harmless-looking 4, so each count has to be checked by itself.
  EXPECT_FALSE(buffer.Allocate(-2, -2));
  // 2^31 * 2^31 elements of 4 bytes make 2^64 bytes, which wraps to 0 in 64 bits.
  EXPECT_FALSE(buffer.Allocate(1LL << 31, 1LL << 31));
  // A failed allocation leaves the buffer empty.
  EXPECT_FALSE(buffer);
}

TEST(MemoryAllocator, ServesDisjointAlignedBuffers) {
  MemoryAllocator<uint8_t, 20> allocator;
  uint8_t* buffers[3];
  const int sizes[] = {3, 17, 7};
  // Request notes the address of the pointer; the pointer itself is set by Allocate.
  for (int i = 0; i < 3; ++i) allocator.Request(&buffers[i], sizes[i]);
  ASSERT_TRUE(allocator.Allocate());
  // All buffers are filled before one is counted, so an overlap would overwrite an earlier value.
  for (int i = 0; i < 3; ++i) std::fill_n(buffers[i], sizes[i], i);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Address(buffers[i]) % 16, 0u);
    EXPECT_EQ(std::count(buffers[i], buffers[i] + sizes[i], i), sizes[i]);
  }
}

TEST(MemoryAllocator, TakesNothingForEmptyOrImpossibleRequests) {
  const struct {
    std::vector<long long> sizes;
    bool succeeds;
  } cases[] = {{{0, 0}, true}, {{16, -1}, false}, {{LLONG_MAX, LLONG_MAX}, false}, {{1, 1, 1}, false}};
  for (const auto& c : cases) {
    MemoryAllocator<int, 2> allocator;
    int* buffer = nullptr;
    for (const long long size : c.sizes) allocator.Request(&buffer, size);
    EXPECT_EQ(allocator.Allocate(), c.succeeds);
    EXPECT_EQ(buffer, nullptr);
  }
}

}  // namespace
}  // namespace jxtest
