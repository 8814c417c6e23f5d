// Owners of an effect's scratch memory.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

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

/// Whether a state has the memory that it asked for. One that can be made short of it, and would then go without what
/// it lacks, tells by HasMemory().
template <class State>
bool HasItsMemory(const State& state) {
  if constexpr (requires { state.HasMemory(); }) {
    return state.HasMemory();
  } else {
    return true;
  }
}

/// The scratch of the bands of a run that go in parallel, held before the first of them starts: a state for each band
/// that may run at once, which a band borrows for its length and gives back. A band then never asks for memory that may
/// not be had once other bands have written.
///
///     const auto new_lines = [&] { return Lines(width); };
///     const ScratchReservation<Lines> lines(threads, new_lines);  // before the walk
///     const auto lent = lines.Lend(new_lines);                     // as a band starts
///
/// A state lent again keeps what the band before wrote into it: each band starts its own afresh. A state made without
/// its memory (HasItsMemory) is taken as std::bad_alloc.
template <class State>
class ScratchReservation {
  /// A state on cache lines of its own, which no other thread's band writes.
  struct alignas(AlignedBuffer<std::byte>::kAlignment) Held {
    template <class Make>
    explicit Held(const Make& make) : state(make()) {
      if (!HasItsMemory(state)) throw std::bad_alloc();
    }
    State state;
  };

 public:
  /// `count` states, each of `make()`, made on the calling thread. Throws what `make` throws.
  template <class Make>
  ScratchReservation(int count, const Make& make) : taken_(std::make_unique<std::atomic<bool>[]>(size_t(count))) {
    states_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) states_.push_back(std::make_unique<Held>(make));
  }

  /// A state that no band holds, until it is destroyed.
  class Lent {
   public:
    State& operator*() const { return *state_; }
    State* operator->() const { return state_; }

    Lent(Lent&& other) noexcept
        : taken_(std::exchange(other.taken_, nullptr)), state_(other.state_), own_(std::move(other.own_)) {}
    Lent& operator=(Lent&&) = delete;
    ~Lent() {
      if (taken_) taken_->store(false, std::memory_order_release);
    }

   private:
    friend class ScratchReservation;
    Lent(std::atomic<bool>* taken, State* state) : taken_(taken), state_(state) {}
    explicit Lent(std::unique_ptr<Held> own) : taken_(nullptr), state_(&own->state), own_(std::move(own)) {}

    std::atomic<bool>* taken_;
    State* state_;
    std::unique_ptr<Held> own_;
  };

  /// Lends a state: the one that the calling thread had last, whose memory its cache may still hold, where no other
  /// band has it. Where every one is lent, since more bands run at once than the reservation was made for (a thread
  /// that waits inside its band may take up another), the band has one of `make()` of its own.
  template <class Make>
  Lent Lend(const Make& make) const {
    static thread_local struct {
      const ScratchReservation* reservation;
      size_t index;
    } last = {};
    const size_t count = states_.size();
    const size_t first = last.reservation == this ? last.index : 0;
    for (size_t n = 0; n < count; ++n) {
      const size_t i = (first + n) % count;
      if (!taken_[i].exchange(true, std::memory_order_acquire)) {
        last = {this, i};
        return Lent(&taken_[i], &states_[i]->state);
      }
    }
    return Lent(std::make_unique<Held>(make));
  }

 private:
  std::vector<std::unique_ptr<Held>> states_;
  std::unique_ptr<std::atomic<bool>[]> taken_;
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
