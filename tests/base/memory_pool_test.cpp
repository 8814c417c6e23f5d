/*
 * Exercises the memory pool on a caller's block, on the heap and on host-supplied allocators. The
 * fixture sets up a 1005-byte block with a threshold of 100 and a granularity of 10, and Take
 * records the size actually granted. The host doubles count their calls and can be told to fail.
 */
#include "jx/base/memory_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/counted_object.h"

namespace jxtest {
namespace {

struct HostAllocator : CountedObject<IHMWSimpleMemAllocator> {
  int Allocate(unsigned long long size, void** out) override {
    // Throws for the first failures_left calls and leaves the block count untouched.
    if (failures_left-- > 0) throw std::runtime_error("exhausted");
    *out = std::malloc(size);
    return ++blocks;
  }
  int Free(void* block) override {
    std::free(block);
    return --blocks;
  }

  int failures_left = 0;
  int blocks = 0;
};

struct HostDeallocator : CountedObject<IHMWSimpleMemDeallocator> {
  int Deallocate(unsigned long long, int) override {
    ++calls;
    return result;
  }

  int result = oxelResultOk;
  int calls = 0;
};

class MemoryPool : public testing::Test {
 protected:
  static constexpr int kThreshold = 100;

  void SetUp() override { pool_.SetPoolMemory(block_.data(), block_.size(), kThreshold, 10, nullptr, nullptr); }

  // AllocateMemory takes the size by reference and may raise it, so the granted size is kept for
  // the test.
  char* Take(unsigned long long size) {
    granted_ = size;
    return static_cast<char*>(pool_.AllocateMemory(granted_));
  }

  std::array<char, 1005> block_;
  HostAllocator allocator_;
  HostDeallocator deallocator_;
  // Declared after the block and the host objects, so it is destroyed before them.
  koJXMemoryPool pool_;
  unsigned long long granted_ = 0;
};

TEST_F(MemoryPool, IsWholeAgainAfterReleasesInAnyOrder) {
  std::array order = {0, 1, 2, 3};
  do {
    // 195 is rounded up to 200, which puts the four blocks at 0, 200, 400 and 600.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Take(195), &block_[200 * i]);
    for (const int i : order) pool_.ReleaseMemory(&block_[200 * i]);
    // Releasing a block a second time must change nothing. The request for 1000 then succeeds only
    // if the free pieces were merged again.
    pool_.ReleaseMemory(&block_[200]);
    ASSERT_EQ(Take(1000), block_.data());
    pool_.ReleaseMemory(block_.data());
  } while (std::ranges::next_permutation(order).found);
}

TEST_F(MemoryPool, TakesTheBestFitAndLeavesNoUselessRemainder) {
  char* large = Take(300);
  Take(100);
  char* small = Take(200);
  Take(100);
  pool_.ReleaseMemory(large);
  pool_.ReleaseMemory(small);

  // The holes have 300, 200 and, at the end, 300 bytes. 110 goes into the 200, and the 90 left
  // over is below the threshold, so it is granted too.
  EXPECT_EQ(Take(110), small);
  EXPECT_EQ(granted_, 200u);
  EXPECT_EQ(Take(200), large);
  EXPECT_EQ(granted_, 200u);
  // Taking 200 from the hole of 300 left 100, just enough to stay a block of its own.
  EXPECT_EQ(Take(100), large + 200);
}

TEST_F(MemoryPool, FallsBackToTheHeap) {
  // Below the threshold the size is not rounded and the pool is not touched, as the later request
  // for all 1000 bytes proves.
  char* small = Take(kThreshold - 1);
  EXPECT_EQ(granted_, kThreshold - 1u);
  char* large = Take(1001);
  EXPECT_EQ(granted_, 1010u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 4096, 0u);
  EXPECT_EQ(Take(1000), block_.data());
  pool_.ReleaseMemory(small);
  pool_.ReleaseMemory(large);
  // Rounding this size up to a multiple of 10 would wrap around, so the request must fail.
  EXPECT_EQ(Take(ULLONG_MAX - 2), nullptr);
}

TEST_F(MemoryPool, AsksTheHostToMakeRoom) {
  ASSERT_EQ(pool_.SetPoolMemory(nullptr, 0, kThreshold, 0, &allocator_, &deallocator_), oxelResultOk);
  const struct {
    int failures, result, calls;
    // The pool asks for room at most 16 times: with 16 failures the 17th attempt succeeds, with 17
    // it gives up. A deallocator that reports failure ends the retries at once.
    bool succeeds;
  } cases[] = {{0, 0, 0, true}, {16, 0, 16, true}, {17, 0, 16, false}, {1, oxelResultFailed, 1, false}};
  for (const auto& c : cases) {
    allocator_.failures_left = c.failures;
    deallocator_.result = c.result;
    deallocator_.calls = 0;
    char* block = Take(kThreshold);
    EXPECT_EQ(block != nullptr, c.succeeds);
    EXPECT_EQ(allocator_.blocks, c.succeeds);
    EXPECT_EQ(deallocator_.calls, c.calls);
    pool_.ReleaseMemory(block);
  }
  EXPECT_EQ(allocator_.blocks, 0);
}

TEST_F(MemoryPool, ReportsAnObjectWithoutItsInterface) {
  EXPECT_EQ(pool_.SetPoolMemory(nullptr, 0, 0, 0, &allocator_, &allocator_), oxelResultNoInterface);
  EXPECT_EQ(pool_.SetPoolMemory(nullptr, 0, 0, 0, &deallocator_, &deallocator_), oxelResultNoInterface);
  EXPECT_EQ(allocator_.references, 0);
  // The deallocator is kept even though the call reports an error for the other argument.
  EXPECT_EQ(deallocator_.references, 1);
}

}  // namespace
}  // namespace jxtest
