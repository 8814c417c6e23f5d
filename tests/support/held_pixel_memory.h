// The pixel memory that the library's own images hold, for tests that hold a call to the memory that it needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>

#include "jx/base/memory.h"
#include "jx/base/memory_pool.h"
#include "support/counted_object.h"

namespace jxtest {

/// While it lives, every block of pixel memory that the pool hands out comes from it, and it keeps the most bytes that
/// were held at once. Make it while no image of the library owns memory, and let them all go before it does.
class HeldPixelMemory : public CountedObject<IHMWSimpleMemAllocator> {
 public:
  HeldPixelMemory() { koJXConfigMemoryManager(nullptr, 0, 0, 1, this, nullptr); }
  ~HeldPixelMemory() { koJXConfigMemoryManager(nullptr, 0, kDefaultThreshold, 1, nullptr, nullptr); }

  int Allocate(unsigned long long size, void** out) override {
    *out = koJXAlignedMalloc(size, kAlignment);
    if (!*out) return oxelResultOutOfMemory;
    const std::lock_guard lock(mutex_);
    blocks_[*out] = size;
    held_ += size;
    most_ = std::max(most_, held_);
    return oxelResultOk;
  }
  int Free(void* block) override {
    const std::lock_guard lock(mutex_);
    held_ -= blocks_[block];
    blocks_.erase(block);
    koJXAlignedFree(block);
    return oxelResultOk;
  }

  /// The most bytes held at once so far.
  unsigned long long Most() {
    const std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  static constexpr unsigned long kDefaultThreshold = 0x20000;
  static constexpr size_t kAlignment = 4096;

  std::mutex mutex_;
  std::map<void*, unsigned long long> blocks_;
  unsigned long long held_ = 0;
  unsigned long long most_ = 0;
};

}  // namespace jxtest
