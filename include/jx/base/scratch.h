// Owners of an effect's scratch memory.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "jx/base/memory.h"

namespace kojx {

/// An owned array of scratch memory, aligned to a cache line. It never throws: test it after allocating.
///
///     AlignedBuffer<float> rows(width, 4, taps);  // the product of the counts
///     if (!rows) return Fail(oxelErrOutOfMemory);
///
/// Elements are default-initialised, so numbers start with arbitrary values.
template <class T>
class AlignedBuffer {
  static_assert(std::is_nothrow_default_constructible_v<T>);

 public:
  static constexpr size_t kAlignment = 64;

  AlignedBuffer() = default;
  explicit AlignedBuffer(std::integral auto count, std::integral auto... factors) {
    static_cast<void>(Allocate(count, factors...));
  }
  AlignedBuffer(AlignedBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~AlignedBuffer() { Reset(); }

  /// Replaces the array by one of the product of `counts` elements. Fails, leaving none, when a count is negative, the
  /// product overflows or memory runs out. An array of no elements is a success.
  [[nodiscard]] bool Allocate(std::integral auto... counts) {
    Reset();
    size_t bytes = sizeof(T);
    if (((std::cmp_less(counts, 0) || __builtin_mul_overflow(bytes, counts, &bytes)) || ...)) return false;
    data_ = static_cast<T*>(koJXAlignedMalloc(bytes, kAlignment));
    if (!data_) return false;
    size_ = bytes / sizeof(T);
    std::uninitialized_default_construct_n(data_, size_);
    return true;
  }

  void Reset() {
    std::destroy_n(data_, size_);
    koJXAlignedFree(std::exchange(data_, nullptr));
    size_ = 0;
  }

  void Fill(const T& value) {
    for (T& element : *this) element = value;
  }

  /// Whether the last allocation succeeded.
  explicit operator bool() const { return data_ != nullptr; }

  size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  const T* begin() const { return data_; }
  T* end() { return data_ + size_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kojx

/// Serves up to `kCapacity` scratch buffers, each on a 16-byte boundary, from one block that it owns.
template <class T, int kCapacity = 20>
class MemoryAllocator {
 public:
  /// Asks for `bytes` bytes, whose address Allocate stores in `*destination`. A negative size, or more requests than
  /// there is room for, makes Allocate fail.
  void Request(T** destination, long long bytes) {
    if (bytes < 0 || count_ == kCapacity) {
      refused_ = true;
      return;
    }
    requests_[count_++] = {destination, static_cast<size_t>(bytes)};
  }

  /// Serves all requests. When it fails, or they are all empty, no memory is taken and every destination is null.
  [[nodiscard]] bool Allocate() {
    block_.Reset();
    size_t total = 0;
    for (const Entry& request : Requests()) {
      *request.destination = nullptr;
      refused_ |= __builtin_add_overflow(total, Padded(request.bytes), &total);
    }
    if (refused_) return false;
    if (total == 0) return true;
    if (!block_.Allocate(total)) return false;

    std::byte* next = block_.data();
    for (const Entry& request : Requests()) {
      *request.destination = reinterpret_cast<T*>(next);
      next += Padded(request.bytes);
    }
    return true;
  }

 private:
  struct Entry {
    T** destination;
    size_t bytes;
  };

  static constexpr size_t Padded(size_t bytes) { return (bytes + 15) / 16 * 16; }
  std::span<const Entry> Requests() const { return std::span(requests_).first(count_); }

  std::array<Entry, kCapacity> requests_{};
  int count_ = 0;
  bool refused_ = false;
  kojx::AlignedBuffer<std::byte> block_;
};
