/*
 * Hands out memory from a block that the host may lend, and from the heap or the host's allocator
 * when no free range fits. free_ranges_ holds the unused parts of the host's block and
 * blocks_in_use_ the size of each block handed out, both keyed by address. Allocation and release
 * move map nodes between the two under mutex_. The threshold sorts requests: smaller ones skip
 * rounding, the host's block and the host's allocator.
 */
#include "jx/base/memory_pool.h"

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

#include "jx/base/memory.h"

constinit const _hmwUID IID_IHMWSimpleMemAllocator = {
    0x82E82CB4, 0x8605, 0x4703, {0x9D, 0xF1, 0xC8, 0xA2, 0xDE, 0x63, 0xA3, 0x8D}};
constinit const _hmwUID IID_IHMWSimpleMemDeallocator = {
    0x0FAA9E27, 0xB47E, 0x4CEC, {0xB9, 0x70, 0x4F, 0xAF, 0x8C, 0x54, 0xB9, 0xE1}};

namespace {

constexpr unsigned long long kImpossibleSize = ULLONG_MAX;
constexpr size_t kSmallAlignment = 16;
constexpr size_t kLargeAlignment = 4096;
constexpr int kDeallocatorAttempts = 16;

// Holds the host's interface, or nothing. Giving no object is no failure.
template <class Interface>
int SetOptional(HMWPtr<Interface>& holder, IHMWUnknown* object) {
  const int result = holder.Set(object);
  return object ? result : oxelResultOk;
}

}  // namespace

// Forgets all earlier records without taking the mutex, so it must run while no thread uses the
// pool and no block is in use. A block from before would have no record, and releasing it would do
// nothing.
int koJXMemoryPool::SetPoolMemory(void* block, unsigned long long block_size, unsigned long long threshold,
                                  unsigned long long unit, IHMWUnknown* allocator, IHMWUnknown* deallocator) {
  blocks_in_use_.clear();
  free_ranges_.clear();
  threshold_ = threshold;
  // The unit is used as a divisor, so zero becomes 1, which rounds nothing.
  unit_ = unit == 0 ? 1 : unit;
  host_block_ = static_cast<std::byte*>(block);
  // Only whole units are served: of 10000 bytes with a unit of 4096, 8192 are used.
  host_block_size_ = block ? block_size / unit_ * unit_ : 0;
  if (block) std::memset(block, 0, block_size);
  if (host_block_size_ > 0) free_ranges_.emplace(host_block_, host_block_size_);

  const int allocator_result = SetOptional(allocator_, allocator);
  const int deallocator_result = SetOptional(deallocator_, deallocator);
  // Both interfaces are set whatever the first result; if both fail, the deallocator's code is the
  // one reported.
  return deallocator_result != oxelResultOk ? deallocator_result : allocator_result;
}

// Rounds up to the unit from the threshold on: with a unit of 4096, 5000 is padded by 3192 to
// 8192. A sum that would overflow yields kImpossibleSize, which AllocateMemory refuses.
unsigned long long koJXMemoryPool::CeilToAllocationSize(unsigned long long size) const {
  if (size < threshold_) return size;
  const unsigned long long padding = (unit_ - size % unit_) % unit_;
  return size > kImpossibleSize - padding ? kImpossibleSize : size + padding;
}

// The caller gets the real size back in `size`, which may exceed the request through rounding or
// through taking a whole range. Running out of memory, for the block or for its record, yields
// null.
void* koJXMemoryPool::AllocateMemory(unsigned long long& size) {
  const std::lock_guard lock(mutex_);
  const unsigned long long rounded = CeilToAllocationSize(size);
  if (rounded == kImpossibleSize) return nullptr;
  size = rounded;
  try {
    const auto range = FindBestFit(size);
    return range != free_ranges_.end() ? TakeFromRange(range, size) : TakeFromHeap(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void koJXMemoryPool::ReleaseMemory(void* block) {
  const std::lock_guard lock(mutex_);
  Ranges::node_type record = blocks_in_use_.extract(static_cast<std::byte*>(block));
  // Null, or an address that the pool did not hand out, has no record and is ignored.
  if (!record) return;
  if (!IsInHostBlock(record.key())) return FreeMem(block, record.mapped());

  // The record itself becomes the free range, so releasing never allocates.
  const auto range = free_ranges_.insert(std::move(record)).position;
  // The next range goes first: merging into the previous one erases this node, after which the
  // iterator could not be used.
  MergeWithNext(range);
  if (range != free_ranges_.begin()) MergeWithNext(std::prev(range));
}

void* koJXMemoryPool::AllocMem(unsigned long long size) {
  if (size < threshold_) return koJXAlignedMalloc(size, kSmallAlignment);
  if (!allocator_) return koJXAlignedMalloc(size, kLargeAlignment);
  try {
    void* block = nullptr;
    allocator_->Allocate(size, &block);
    return block;
  } catch (...) {
    // An exception from the host's allocator counts as a failed allocation, so that TakeFromHeap
    // can still ask the deallocator for room.
    return nullptr;
  }
}

void koJXMemoryPool::FreeMem(void* block, unsigned long long size) {
  if (!block) return;
  // Must mirror the choice in AllocMem, since a block has to return to the allocator it came from.
  // That holds as long as the threshold and the allocator stay as they were at allocation.
  if (size >= threshold_ && allocator_) {
    allocator_->Free(block);
  } else {
    koJXAlignedFree(block);
  }
}

// The first of the smallest free ranges that hold `size`. An empty block would share its address with the next one.
koJXMemoryPool::Ranges::iterator koJXMemoryPool::FindBestFit(unsigned long long size) {
  auto best = free_ranges_.end();
  if (size < threshold_ || size == 0) return best;
  for (auto range = free_ranges_.begin(); range != free_ranges_.end(); ++range) {
    if (range->second == size) return range;
    if (range->second > size && (best == free_ranges_.end() || range->second < best->second)) best = range;
  }
  return best;
}

// A remainder below the threshold could serve no request, so it goes with the block.
void* koJXMemoryPool::TakeFromRange(Ranges::iterator range, unsigned long long& size) {
  std::byte* block = range->first;
  const unsigned long long remainder = range->second - size;
  if (remainder > 0 && remainder >= threshold_) {
    // Added before the range shrinks, so that a failure to allocate the node leaves the range
    // whole.
    free_ranges_.emplace(block + size, remainder);
    range->second = size;
  }
  size = range->second;
  blocks_in_use_.insert(free_ranges_.extract(range));
  return block;
}

void* koJXMemoryPool::TakeFromHeap(unsigned long long size) {
  // The record is made first, so that a failure to make it leaks no block.
  Ranges::node_type record = blocks_in_use_.extract(blocks_in_use_.emplace(nullptr, size).first);
  void* block = AllocMem(size);
  // Each round asks the host to free memory and then tries again; a negative answer or 16 rounds
  // end it.
  for (int attempt = 0; !block && deallocator_ && attempt < kDeallocatorAttempts; ++attempt) {
    if (deallocator_->Deallocate(size, 1) < 0) break;
    block = AllocMem(size);
  }
  if (!block) return nullptr;
  record.key() = static_cast<std::byte*>(block);
  blocks_in_use_.insert(std::move(record));
  return block;
}

bool koJXMemoryPool::IsInHostBlock(const std::byte* address) const {
  // std::less orders unrelated pointers too, where the built-in operator promises nothing. Without
  // a host block the size is zero and no address is inside.
  const std::less<const std::byte*> precedes;
  return !precedes(address, host_block_) && precedes(address, host_block_ + host_block_size_);
}

void koJXMemoryPool::MergeWithNext(Ranges::iterator range) {
  const auto next = std::next(range);
  if (next == free_ranges_.end() || range->first + range->second != next->first) return;
  range->second += next->second;
  free_ranges_.erase(next);
}

int koJXConfigMemoryManager(void* block, unsigned long block_size, unsigned long threshold, unsigned long unit,
                            IHMWUnknown* allocator, IHMWUnknown* deallocator) {
  return kojx::image_memory_pool.SetPoolMemory(block, block_size, threshold, unit, allocator, deallocator);
}
