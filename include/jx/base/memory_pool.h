// Where pixel memory comes from, and how a host supplies its own.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>

#include "jx/base/api.h"
#include "jx/base/interface_ptr.h"

/// A host's allocator for large image buffers. It must not call back into the pool.
class JX_API IHMWSimpleMemAllocator : public IHMWUnknown {
 public:
  /// Stores the block in `*out`. To fail, leave it null or throw; the result is not read.
  virtual int Allocate(unsigned long long size, void** out) = 0;
  virtual int Free(void* block) = 0;

 protected:
  ~IHMWSimpleMemAllocator() = default;
};

/// Asked to give up memory of the host's when an allocation fails. It must not call back into the pool.
class JX_API IHMWSimpleMemDeallocator : public IHMWUnknown {
 public:
  /// Frees about `size` bytes; `flags` is always 1. A negative result says that there is no use in asking again.
  virtual int Deallocate(unsigned long long size, int flags) = 0;

 protected:
  ~IHMWSimpleMemDeallocator() = default;
};

JX_API extern const _hmwUID IID_IHMWSimpleMemAllocator;
JX_API extern const _hmwUID IID_IHMWSimpleMemDeallocator;

template <>
struct InterfaceTraits<IHMWSimpleMemAllocator> {
  static const _hmwUID& Id() { return IID_IHMWSimpleMemAllocator; }
};

template <>
struct InterfaceTraits<IHMWSimpleMemDeallocator> {
  static const _hmwUID& Id() { return IID_IHMWSimpleMemDeallocator; }
};

/// The source of pixel memory. A request below the threshold comes from the aligned allocator. A larger one is rounded
/// up to the unit and comes from the host's block if it fits there, else from the host's allocator if there is one,
/// else from the aligned allocator. Any thread may allocate and release; configure while no other thread uses the pool.
class JX_API koJXMemoryPool {
 public:
  /// Reconfigures the pool, which forgets the blocks in use: they are never freed. `block` (or null) stays the host's
  /// and is zeroed. `threshold` and `unit` are in bytes, by default 131072 and 1; a unit of 0 means 1. `allocator` and
  /// `deallocator` may be null. Returns the failure of either interface query, else oxelResultOk; the pool is
  /// configured in both cases.
  int SetPoolMemory(void* block, unsigned long long block_size, unsigned long long threshold, unsigned long long unit,
                    IHMWUnknown* allocator, IHMWUnknown* deallocator);

  /// `size` as the pool rounds it. A size too large to round gives the largest value, which cannot be allocated.
  unsigned long long CeilToAllocationSize(unsigned long long size) const;

  /// A block of at least `size` bytes, or null. `size` becomes the block's real size.
  void* AllocateMemory(unsigned long long& size);
  /// Takes a block back. Null, and any pointer that the pool does not know, is ignored.
  void ReleaseMemory(void* block);

  /// Allocates and frees outside the host's block, keeping no record.
  void* AllocMem(unsigned long long size);
  void FreeMem(void* block, unsigned long long size);

 private:
  using Ranges = std::map<std::byte*, unsigned long long>;

  JX_LOCAL Ranges::iterator FindBestFit(unsigned long long size);
  JX_LOCAL void* TakeFromRange(Ranges::iterator range, unsigned long long& size);
  JX_LOCAL void* TakeFromHeap(unsigned long long size);
  JX_LOCAL bool IsInHostBlock(const std::byte* address) const;
  JX_LOCAL void MergeWithNext(Ranges::iterator range);

  std::byte* host_block_ = nullptr;
  unsigned long long host_block_size_ = 0;
  unsigned long long threshold_ = 0x20000;
  unsigned long long unit_ = 1;
  HMWPtr<IHMWSimpleMemAllocator> allocator_;
  HMWPtr<IHMWSimpleMemDeallocator> deallocator_;
  Ranges free_ranges_;  // Of the host's block; never two that touch.
  Ranges blocks_in_use_;
  std::mutex mutex_;
};

namespace kojx {

/// The pool that all images draw from.
JX_API extern koJXMemoryPool image_memory_pool;

}  // namespace kojx

/// Configures the pool of all images: see koJXMemoryPool::SetPoolMemory. Call it while no image owns memory. The pool
/// releases `allocator` and `deallocator` only at the very end of the process: if they, or the plug-in that holds their
/// code, go away sooner, first call this again without them.
JX_API int koJXConfigMemoryManager(void* block, unsigned long block_size, unsigned long threshold, unsigned long unit,
                                   IHMWUnknown* allocator, IHMWUnknown* deallocator);
