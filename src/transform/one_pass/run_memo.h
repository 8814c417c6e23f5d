// What the lines of one one-pass run work out once for all of them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

class koJXTransformBase;

namespace kojx::transform {

/// Holds what every line of a run may need and what costs a pass over the input: one value, the sum of the whole
/// input, which each pixel-summing footprint that holds all of it shares, one table, the running sums of its rows
/// (row_sums.h), which long footprints share once they have added enough pixels one by one to be worth it, and which
/// hold the sums over boxes (box_sums.h) that those footprints share, the sums over boxes alone, which tall footprints
/// too narrow for the running sums share (a run's footprints are of one size, so that a run makes the sums over boxes
/// once, in one of the two), and one line of output, which the lines whose pixels do not depend on their row share. The
/// first line that asks makes each, and the lines that ask meanwhile wait for it, as each of them would otherwise make
/// it again.
///
/// The run code keeps it beside the run, and makes it current on the thread of each band, rather than in the
/// transform, whose public layout stays as hosts built it. A line that runs outside a run finds none, and works the
/// value out for itself.
class RunMemo {
 public:
  explicit RunMemo(const koJXTransformBase& transform) : transform_(transform) {}

  /// The value that `make` gives, made once. A run asks for one type of value only.
  template <class Value, class Make>
  const Value& Get(const Make& make) {
    static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) <= kRoom);
    std::call_once(made_, [&] { new (storage_) Value(make()); });
    return *std::launder(reinterpret_cast<const Value*>(storage_));
  }

  /// The table that `make` gives, made once. A run asks for one type of table only.
  template <class Table, class Make>
  const Table& GetTable(const Make& make) {
    std::call_once(table_made_, [&] { table_ = std::make_shared<const Table>(make()); });
    return *static_cast<const Table*>(table_.get());
  }

  /// The holder of the sums over boxes, made once, which makes them the first time that a footprint asks; null where
  /// its memory is not to be had. A run asks for one type of holder only.
  template <class Holder>
  Holder* GetBoxSums() {
    std::call_once(box_sums_made_, [&] {
      try {
        box_sums_ = std::shared_ptr<void>(typename Holder::Owner(Holder::Make()));
      } catch (const std::bad_alloc&) {
      }
    });
    return static_cast<Holder*>(box_sums_.get());
  }

  /// What tells apart the lines that may share one: any two with the same key write the same bytes.
  using LineKey = std::array<uint64_t, 4>;

  /// The `size` bytes of the line that every line of the run with `key` writes, which the first line to ask writes
  /// with `make(bytes)`; null where a line of another key asked first, or where the memory is not to be had.
  template <class Make>
  const std::byte* GetLine(const LineKey& key, size_t size, const Make& make) {
    std::call_once(line_made_, [&] {
      line_key_ = key;
      try {
        line_.resize(size);
      } catch (const std::bad_alloc&) {
        return;
      }
      make(line_.data());
      line_ready_ = true;
    });
    return line_ready_ && line_key_ == key && line_.size() == size ? line_.data() : nullptr;
  }

  /// Adds `pixels` to the count of those that the run's footprints added one by one where the table would have
  /// served them, unless the count has reached `due`, and returns the new count.
  int64_t CountPlainPixels(int64_t pixels, int64_t due) { return Count(plain_pixels_, pixels, due); }
  /// The same for the footprints too narrow for the table's rows, which the sums over boxes serve: they are counted
  /// apart, so that the others take the table where they took it before.
  int64_t CountNarrowPixels(int64_t pixels, int64_t due) { return Count(narrow_pixels_, pixels, due); }

  const koJXTransformBase& Transform() const { return transform_; }

 private:
  static constexpr size_t kRoom = 48;  ///< Four double sums and a count.

  static int64_t Count(std::atomic<int64_t>& count, int64_t pixels, int64_t due) {
    const int64_t counted = count.load(std::memory_order_relaxed);
    return counted >= due ? counted : count.fetch_add(pixels, std::memory_order_relaxed) + pixels;
  }

  const koJXTransformBase& transform_;
  std::once_flag made_;
  alignas(16) std::byte storage_[kRoom];
  std::once_flag table_made_;
  std::shared_ptr<const void> table_;
  std::once_flag box_sums_made_;
  std::shared_ptr<void> box_sums_;
  std::atomic<int64_t> plain_pixels_ = 0;
  std::atomic<int64_t> narrow_pixels_ = 0;
  std::once_flag line_made_;
  LineKey line_key_ = {};
  std::vector<std::byte> line_;
  bool line_ready_ = false;  ///< Set once, before the lines that wait for it read it.
};

/// The memo of the run of `transform` whose band this thread renders, or null.
RunMemo* RunMemoOf(const koJXTransformBase& transform);

/// Makes `memo` the one of this thread while it lives.
class CurrentRunMemo {
 public:
  explicit CurrentRunMemo(RunMemo& memo);
  ~CurrentRunMemo();
  CurrentRunMemo(const CurrentRunMemo&) = delete;
  CurrentRunMemo& operator=(const CurrentRunMemo&) = delete;

 private:
  RunMemo* outer_;  ///< That of a run whose band this thread left to render this one.
};

}  // namespace kojx::transform
