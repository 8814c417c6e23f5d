// The exact sum of the input over any upright box, which tells most box means without adding their pixels in turn.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/base/rounding.h"
#include "transform/one_pass/not_finite_places.h"
#include "transform/one_pass/source.h"

namespace kojx::transform {

/// One side of a box cut into pixels: the first and last pixels, counted from the input's edge, and how much of each
/// the box covers; every pixel between them it covers wholly.
struct BoxCut {
  int64_t first, last;
  double first_share, last_share;
};

/// What a box mean adds before its pixels: the fill pixel at its weight, or nothing.
template <class Format>
struct FillTerm {
  double weight = 0;  ///< 0 where the fill takes no part.
  PixelOf<Format> pixel = {};
};

/// The sums of the input over every box of whole pixels that starts at its corner (a summed-area table), exact in
/// whole multiples of a unit for each channel, and beside them those of the samples' magnitudes in doubles.
///
/// A box mean adds its pixels one by one, row after row, each weighed by what the box covers of it, and since a float
/// sum depends on the order of its additions, its last bits depend on where the box starts. But those bits seldom
/// reach the sample that the mean rounds to: a sum of m additions of doubles lies within m units of the last place of
/// the sum of the terms' magnitudes of their exact sum, which the table gives for the box in a few look-ups; where
/// every number in that interval, divided by the area, rounds to one sample, that is the mean that adding the pixels
/// one by one gives, to the bit, whatever the order. Where it does not, and for boxes that reach a sample that is not
/// finite, the caller adds them one by one as before.
///
/// A float channel's unit is the lowest bit of its finest normal sample, where its finite samples span no more bits
/// than 120 less those that the count of its samples needs; where they span more, it is the lowest bit that those
/// bits can hold below the magnitudes of all its samples, and each sample is rounded to it, which the bounds allow
/// for: each look-up of a pixel then lies within half a unit of it, and the means that such a table tells are as
/// exact, if fewer. A
/// subnormal sample, which a thread that treats denormals as zero adds as a zero of its sign, is allowed for in the
/// same way, by the smallest normal float. No table is made where its memory passes kMostBytes or cannot be had: for
/// each sample, 24 bytes in float, 16 in S2.14, whose magnitudes are kept apart, and 8 and 4 in 16 and 8 bits, whose
/// sums are their magnitudes, and those of 8 bits are kept modulo 2^32, which a box of up to 2^24 pixels does not
/// reach. Where float samples are not finite, 4 bytes a pixel more count them, or 2 where fewer than 2^16 are, where
/// kMostBytes leaves room beside some layout below, and else as many over each square of 2, 4 and so on up to 1,024
/// pixels a side, the smallest that it leaves room for, which tell that a box holds none where the squares that it
/// touches hold none, so that the others add their pixels; without room for those either, every box past the first
/// of them adds its pixels. Where the counts are kept, the places of those samples are kept too (NotFinitePlaces),
/// outside kMostBytes, where they take no more than kMostBytes of their own, however many there are, from the first
/// box that asks for them. Float tables that 24
/// bytes a sample would take past kMostBytes, or past the room for those counts, are packed into 16 (Packed), whose
/// sums take 95 bits less the count's in place of 120, and those that 16 would take past it into 12, whose sums are
/// their magnitudes where every sample is finite and none is below 0 (SumOnly), and else take 63 bits less the
/// count's beside the packed magnitudes (Narrow) where those bits hold every sample whole; else sums of 95 bits keep
/// the magnitudes over blocks of kBlockColumns columns, about a byte a sample more, whose bounds are those of the box
/// widened to whole blocks (ColumnBlocks), or where that too passes it, Narrow with its samples rounded. Those that 12
/// would take past it go into 8 of sums of 63 bits alone where every sample is finite and none is below 0
/// (NarrowSumOnly), and else beside the magnitudes over blocks of columns (NarrowColumnBlocks).
///
/// Measured on one core of a loaded machine, with pan and zoom: a 2860 x 800 float frame of noise of either sign
/// times 2^0 to 2^-40 scaled to 5721 x 400, interlaced, whose footprints hold much of it but not its height and start
/// at other rows on each line, takes about 0.28, 0.7, 0.8 and 1.1 to 1.4 s at levels 10, 100, 300 and 1,000, where
/// adding each footprint's rows took 6.7 s, a minute and almost 5 minutes at the last three, and in S2.14 0.4 s at 300
/// and 1,000; at 1,000 about a third of that is the bounds, and a fifth the boxes whose means lie too near 0 for them
/// to tell, which add their pixels. A 3840 x 2160 RGBA float frame of noise of either sign scaled to 1920 x 1080 takes
/// about 2.6 and 5.5 s at levels 100 and 300 in 16 bytes a sample, where without sums it took 21 s and a minute; at
/// level 100, 4096 x 2160 of either sign to 2048 x 1080 about 3 s in 12 bytes, and 5120 x 2880 of 0 to 1 to 2560 x
/// 1440 about 4 s in 8, where without sums they took 24 and 32 s. A 4096 x 2160 frame whose samples span more than
/// about 70 bits takes about 3.4 s, where without sums it took 45 s; 5120 x 2880 of either sign about 4.3 s in 9 bytes,
/// where it took 35 s, and with 30 NaNs and infinities about 5 s, where it took 38 s.
template <class Format>
class BoxSums {
 public:
  using Sample = typename Format::Type;
  static constexpr int kChannels = Format::kChannels;
  /// The most memory that the tables take.
  static constexpr int64_t kMostBytes = int64_t{1} << 29;

  /// `most_bytes` is the most memory that they may take, kMostBytes but in tests.
  BoxSums(const Source<Format>& source, const koJXBbox2l& box, int64_t most_bytes = kMostBytes)
      : box_(box),
        stride_(int64_t{box.size.x} + 1),
        block_stride_((int64_t{box.size.x} + kBlockColumns - 1) / kBlockColumns + 1) {
    if (box.IsEmpty()) return;
    const int64_t entries = stride_ * (int64_t{box.size.y} + 1) * kChannels;
    if (entries > most_bytes / EntryBytes(Layout::kWide)) {
      if (!kPacks || entries > most_bytes / EntryBytes(Layout::kNarrowSumOnly)) return;
    }
    Spans spans;
    ScanSamples(source, spans);
    // The counts of the samples that are not finite, where there are any, come out of the same memory, in 2 bytes an
    // entry where there are fewer than 2^16 of them, which no box's count then reaches modulo 2^16: over every pixel,
    // or where that does not fit beside any table, over squares of 2^count_shift pixels a side.
    few_not_finite_ = spans.not_finite < 0x10000;
    int count_shift = 0;
    const auto count_bytes = [&] { return finite_ ? 0 : CountEntries(count_shift) * (few_not_finite_ ? 2 : 4); };
    const auto table_bytes = [&](Layout layout) {
      return entries * EntryBytes(layout) + (kBlocked[static_cast<int>(layout)] ? BlockEntries() * 4 : 0);
    };
    const auto fits = [&](Layout layout, bool with_counts) {
      return table_bytes(layout) <= most_bytes && (!with_counts || table_bytes(layout) + count_bytes() <= most_bytes);
    };
    // The first layout whose table fits with the counts, where there are samples that are not finite: the widest
    // first, and of those of 12 bytes or less, sums of 64 bits beside the magnitudes only where they hold every
    // sample whole, and else sums of 96 bits beside magnitudes over blocks of columns.
    Layout layout = Layout::kWide;
    bool counts_fit = false, chosen = false;
    const auto take = [&](Layout candidate) {
      if (chosen || !fits(candidate, !finite_)) return;
      layout = candidate;
      counts_fit = !finite_;
      chosen = true;
    };
    take(Layout::kWide);
    if constexpr (kPacks) {
      const auto take_packed = [&] {
        take(Layout::kPacked);
        if (finite_and_not_below_0_) {
          take(Layout::kSumOnly);
          take(Layout::kNarrowSumOnly);
        }
        if (Whole(spans, kNarrowBits)) take(Layout::kNarrow);
        take(Layout::kColumnBlocks);
        take(Layout::kNarrow);
        take(Layout::kNarrowColumnBlocks);
      };
      take_packed();
      // Where the counts over every pixel fit beside none, those over squares, the smallest that fit beside one: a
      // box whose squares hold no sample that is not finite holds none, and the others add their pixels.
      for (int shift = 1; !chosen && !finite_ && shift <= kCoarsestCountShift; ++shift) {
        count_shift = shift;
        take(Layout::kWide);
        take_packed();
      }
      // Without room for the counts, a sample that is not finite leaves every box past it to add its pixels.
      if (!chosen) {
        count_shift = 0;
        for (const Layout candidate : {Layout::kWide, Layout::kPacked, Layout::kNarrow}) {
          if (!chosen && fits(candidate, false)) {
            layout = candidate;
            chosen = true;
          }
        }
      }
    }
    if (!chosen || !FindUnits(spans, layout)) return;
    if constexpr (kPacks) layout_ = layout;
    count_shift_ = count_shift;
    count_stride_ = CountColumns(count_shift);
    const int64_t count_entries = CountEntries(count_shift);
    // An input that had no sums before they were rounded or allowed for subnormal samples has none without the
    // counts.
    if (!counts_fit && !finite_ && std::any_of(slack_.begin(), slack_.end(), [](double slack) { return slack != 0; })) {
      return;
    }
    for (int c = 0; c < kChannels; ++c) unit_values_[c] = std::ldexp(1.0, units_[c]);
    std::vector<double> magnitudes_above;
    try {
      if (layout == Layout::kPacked) {
        packed_.resize(static_cast<size_t>(entries));
      } else if (layout == Layout::kSumOnly) {
        sums_only_.resize(static_cast<size_t>(entries));
      } else if (layout == Layout::kNarrow) {
        narrow_.resize(static_cast<size_t>(entries));
      } else if (layout == Layout::kNarrowSumOnly) {
        narrow_sums_only_.resize(static_cast<size_t>(entries));
      } else if (layout == Layout::kColumnBlocks) {
        sums_only_.resize(static_cast<size_t>(entries));
        block_magnitudes_.resize(static_cast<size_t>(BlockEntries()));
      } else if (layout == Layout::kNarrowColumnBlocks) {
        narrow_sums_only_.resize(static_cast<size_t>(entries));
        block_magnitudes_.resize(static_cast<size_t>(BlockEntries()));
      } else {
        sums_.resize(static_cast<size_t>(entries));
        if constexpr (kSigned) magnitudes_.resize(static_cast<size_t>(entries));
      }
      if constexpr (kSigned) magnitudes_above.resize(static_cast<size_t>(stride_ * kChannels));
    } catch (const std::bad_alloc&) {
      sums_ = {};
      magnitudes_ = {};
      packed_ = {};
      sums_only_ = {};
      narrow_ = {};
      narrow_sums_only_ = {};
      block_magnitudes_ = {};
      layout_ = Layout::kWide;
      return;
    }
    // Each entry is the one above it plus the row's running sum: the magnitudes are sums of terms of one sign, each of
    // which passes through no more than the width and the height of the box in additions, in doubles, which packed
    // entries round once.
    // Magnitudes over blocks of columns are those of the entries at every kBlockColumns-th column and at the last.
    // The samples that are not finite are counted over boxes too, from the first on, each first in its pixel's or
    // square's own entry, which the counts then add up over boxes; they take no part in the magnitudes, so that a box
    // that holds none has the bounds of a frame without them. Where the counts' memory cannot be had, such a sample
    // makes the magnitudes of every box past it infinite.
    bool counts_not_finite = false;
    for (int64_t y = 0; y < box.size.y; ++y) {
      std::array<Wide, kChannels> row = {};
      std::array<double, kChannels> row_magnitude = {};
      for (int64_t x = 0; x < box.size.x; ++x) {
        const PixelOf<Format> pixel = source.At(box.offset.x + x, box.offset.y + y);
        for (int c = 0; c < kChannels; ++c) {
          const double sample = 1.0 * pixel[c];
          if (!std::isfinite(sample) && all_finite_ && counts_fit) {
            try {
              if (few_not_finite_) {
                few_not_finite_counts_.resize(static_cast<size_t>(count_entries));
              } else {
                not_finite_.resize(static_cast<size_t>(count_entries));
              }
              counts_not_finite = true;
            } catch (const std::bad_alloc&) {
              not_finite_ = {};
              few_not_finite_counts_ = {};
            }
          }
          if (!std::isfinite(sample) && counts_not_finite) {
            const auto own = static_cast<size_t>(((y >> count_shift_) + 1) * count_stride_ + (x >> count_shift_) + 1);
            if (few_not_finite_) {
              ++few_not_finite_counts_[own];
            } else {
              ++not_finite_[own];
            }
          }
          all_finite_ = all_finite_ && std::isfinite(sample);
          row[c] += std::isfinite(sample) ? Units(pixel[c], units_[c]) : Wide{0};
          const size_t above = Index(x + 1, y, c), at = Index(x + 1, y + 1, c);
          const Wide sum = StoredSum(above) + row[c];
          if constexpr (kSigned) {
            row_magnitude[c] += std::isfinite(sample) ? std::abs(sample) : counts_not_finite ? 0 : INFINITY;
            double& magnitude = magnitudes_above[static_cast<size_t>((x + 1) * kChannels + c)];
            magnitude += row_magnitude[c];
            Set(at, c, sum, magnitude);
            if (!block_magnitudes_.empty() && ((x + 1) % kBlockColumns == 0 || x + 1 == box.size.x)) {
              const size_t block = BlockIndex((x + kBlockColumns) / kBlockColumns, y + 1, c);
              block_magnitudes_[block] = PackedMagnitude(magnitude, c);
            }
          } else {
            Set(at, c, sum, 0);
          }
        }
      }
    }
    if (few_not_finite_) {
      AddUpCounts(few_not_finite_counts_);
    } else {
      AddUpCounts(not_finite_);
    }
    // Their places let a box that holds some take them alone, at any density: the more there are, the more boxes hold
    // some, which would else add all their pixels. They are made once a box asks for them.
    if constexpr (kPacks) {
      places_wanted_ = CountsNotFinite() && NotFinitePlaces<Format>::Bytes(spans.not_finite, box) <= kMostBytes;
    }
  }

  bool Usable() const {
    return !sums_.empty() || !packed_.empty() || !sums_only_.empty() || !narrow_.empty() || !narrow_sums_only_.empty();
  }
  /// Whether every sample of the input is finite, so that no addition of its pixels meets a NaN.
  bool AllFinite() const { return all_finite_; }

  /// Whether the samples that are not finite are counted over boxes, which AllFiniteIn then reads.
  bool CountsNotFinite() const { return !not_finite_.empty() || !few_not_finite_counts_.empty(); }

  /// Where the samples that are not finite lie, made from `source`, the table's own input, the first time that any
  /// thread asks, where the counts are kept and the places' memory is to be had; else null.
  const NotFinitePlaces<Format>* NotFinite(const Source<Format>& source) const {
    if (!places_wanted_) return nullptr;
    std::call_once(places_made_, [&] {
      try {
        places_ = NotFinitePlaces<Format>(source, box_);
        has_places_ = true;
      } catch (const std::bad_alloc&) {
        places_ = {};
      }
    });
    return has_places_ ? &places_ : nullptr;
  }

  /// Whether every sample of the box from (`columns.first`, `rows.first`) to (`columns.last`, `rows.last`) is finite,
  /// as the counts tell; false where some sample of the input is not and they could not be had.
  bool AllFiniteIn(const BoxCut& columns, const BoxCut& rows) const {
    if (all_finite_ || columns.last < columns.first || rows.last < rows.first) return true;
    if (!CountsNotFinite()) return false;
    const int64_t x0 = columns.first - box_.offset.x, x1 = columns.last + 1 - box_.offset.x;
    const int64_t y0 = rows.first - box_.offset.y, y1 = rows.last + 1 - box_.offset.y;
    return NotFiniteIn(x0, x1, y0, y1) == 0;
  }

  /// The mean that adding the pixels of the box one by one gives, starting from `fill`, where every sum within the
  /// bound of its rounding gives it; nothing where some may not, or where the box is one pixel wide or high. The box
  /// has `area`, whose reciprocal is `per_area`.
  std::optional<PixelOf<Format>> Mean(const BoxCut& columns, const BoxCut& rows, const FillTerm<Format>& fill,
                                      double per_area, const Source<Format>& source) const {
    if constexpr (kPacks) {
      if (layout_ == Layout::kPacked) return MeanIn<Layout::kPacked>(columns, rows, fill, per_area, source);
      if (layout_ == Layout::kSumOnly) return MeanIn<Layout::kSumOnly>(columns, rows, fill, per_area, source);
      if (layout_ == Layout::kNarrow) return MeanIn<Layout::kNarrow>(columns, rows, fill, per_area, source);
      if (layout_ == Layout::kNarrowSumOnly) {
        return MeanIn<Layout::kNarrowSumOnly>(columns, rows, fill, per_area, source);
      }
      if (layout_ == Layout::kColumnBlocks) return MeanIn<Layout::kColumnBlocks>(columns, rows, fill, per_area, source);
      if (layout_ == Layout::kNarrowColumnBlocks) {
        return MeanIn<Layout::kNarrowColumnBlocks>(columns, rows, fill, per_area, source);
      }
    }
    return MeanIn<Layout::kWide>(columns, rows, fill, per_area, source);
  }

  /// Mean for channels `channels` alone (one bit each, from channel 0 up), none of which holds a sample that is not
  /// finite in the box, as the caller knows: each channel's sum is added apart from the others'. Those whose means the
  /// sums tell get them in `mean`; returns those that they leave undecided.
  unsigned ChannelMeans(const BoxCut& columns, const BoxCut& rows, const FillTerm<Format>& fill, double per_area,
                        const Source<Format>& source, unsigned channels, PixelOf<Format>& mean) const {
    unsigned undecided = 0;
    const auto means = [&]<Layout kLayout>() {
      const std::optional<PixelOf<Format>> told =
          MeanIn<kLayout, true>(columns, rows, fill, per_area, source, channels, &undecided);
      if (!told) return channels;
      for (int c = 0; c < kChannels; ++c) {
        if ((channels & ~undecided) >> c & 1) mean[c] = (*told)[c];
      }
      return undecided;
    };
    if constexpr (kPacks) {
      if (layout_ == Layout::kPacked) return means.template operator()<Layout::kPacked>();
      if (layout_ == Layout::kSumOnly) return means.template operator()<Layout::kSumOnly>();
      if (layout_ == Layout::kNarrow) return means.template operator()<Layout::kNarrow>();
      if (layout_ == Layout::kNarrowSumOnly) return means.template operator()<Layout::kNarrowSumOnly>();
      if (layout_ == Layout::kColumnBlocks) return means.template operator()<Layout::kColumnBlocks>();
      if (layout_ == Layout::kNarrowColumnBlocks) return means.template operator()<Layout::kNarrowColumnBlocks>();
    }
    return means.template operator()<Layout::kWide>();
  }

 private:
  /// Whole-number samples of 16 bits at most, of frames that the memory allows, sum within 64 bits.
  using Wide = std::conditional_t<std::is_floating_point_v<Sample>, __int128,
                                  std::conditional_t<sizeof(Sample) == 1, uint32_t, int64_t>>;
  /// Whether samples may be negative, so that the sums of their magnitudes are kept apart.
  static constexpr bool kSigned = std::is_signed_v<Sample>;
  /// The bits that the sums of a channel may take, its samples' span with their count, and a sign: in __int128,
  /// packed, and narrow.
  static constexpr int kWideBits = 120, kPackedBits = 95, kNarrowBits = 63;
  /// Whether tables past kMostBytes may be packed: those of float, whose magnitudes each entry then keeps in a float.
  static constexpr bool kPacks = std::is_same_v<Wide, __int128>;
  /// An entry of a packed table: the sum in 96 bits, and the magnitudes rounded to a float, within 2^-24 of them.
  struct Packed {
    uint64_t low;
    int32_t high;
    float magnitude;
  };
  static_assert(sizeof(Packed) == 16);
  /// An entry of a table of samples none of which is below 0: the sum in 96 bits, which is also the magnitudes.
  struct SumOnly {
    uint32_t low, middle;
    int32_t high;
  };
  static_assert(sizeof(SumOnly) == 12);
  /// An entry of a narrow table, in as many bytes as SumOnly takes: the sum in 64 bits, and the magnitudes as Packed
  /// keeps them.
  struct Narrow {
    uint32_t low;
    int32_t high;
    float magnitude;
  };
  static_assert(sizeof(Narrow) == 12);
  /// An entry of a narrow table of samples none of which is below 0: the sum in 64 bits, which is also the magnitudes.
  using NarrowSumOnly = int64_t;
  /// How the table is kept: sums_ and magnitudes_, packed_, sums_only_, narrow_ or narrow_sums_only_; or the sums as
  /// sums_only_ or narrow_sums_only_ keep them, beside the magnitudes over blocks of columns.
  enum class Layout { kWide, kPacked, kSumOnly, kNarrow, kNarrowSumOnly, kColumnBlocks, kNarrowColumnBlocks };
  /// Whether a layout keeps the magnitudes over blocks of columns, each the magnitudes of the entry at a whole number
  /// of blocks from the left, or at the last column, rounded as Packed rounds them: the magnitudes of a box are then
  /// bounded by those of the box widened to whole blocks, in about a quarter of the memory of the magnitudes of every
  /// entry.
  static constexpr bool kBlocked[] = {false, false, false, false, false, true, true};
  /// The columns of a block of the magnitudes.
  static constexpr int64_t kBlockColumns = 4;
  /// The memory of an entry of a table kept as `layout`.
  static constexpr int64_t EntryBytes(Layout layout) {
    switch (layout) {
      case Layout::kWide:
        return sizeof(Wide) + (kSigned ? sizeof(double) : 0);
      case Layout::kPacked:
        return sizeof(Packed);
      case Layout::kSumOnly:
        return sizeof(SumOnly);
      case Layout::kNarrow:
        return sizeof(Narrow);
      case Layout::kNarrowSumOnly:
      case Layout::kNarrowColumnBlocks:
        return sizeof(NarrowSumOnly);
      case Layout::kColumnBlocks:
        return sizeof(SumOnly);
    }
    return 0;
  }
  /// Whether a table kept as `kLayout` keeps the magnitudes in floats, or only the sums.
  template <Layout kLayout>
  static constexpr bool kPackedMagnitudes = kLayout == Layout::kPacked || kLayout == Layout::kNarrow ||
                                            kLayout == Layout::kColumnBlocks || kLayout == Layout::kNarrowColumnBlocks;
  template <Layout kLayout>
  static constexpr bool kSumsOnly = kLayout == Layout::kSumOnly || kLayout == Layout::kNarrowSumOnly;
  /// What the rounding of four packed magnitudes may take from a bound of them, with room, per unit of theirs.
  static constexpr double kPackedRoundoff = 0x1p-23;
  static constexpr double kUnitRoundoff = 0x1p-53;
  /// The counts of the samples that are not finite are kept over squares of at most 2^this pixels a side.
  static constexpr int kCoarsestCountShift = 10;
  /// Below this, a bound by blocks of rows costs about what that of every row does.
  static constexpr int64_t kFewestRowsInABlock = 4;

  /// Mean, from the table as `kLayout` keeps it, chosen once for each box rather than at each look-up.
  /// With `kApart`, of channels `channels` alone, whose samples in the box the caller knows to be finite: a channel
  /// whose mean it does not tell is added to `undecided`, and the others still get theirs.
  template <Layout kLayout, bool kApart = false>
  std::optional<PixelOf<Format>> MeanIn(const BoxCut& columns, const BoxCut& rows, const FillTerm<Format>& fill,
                                        double per_area, const Source<Format>& source,
                                        [[maybe_unused]] unsigned channels = 0,
                                        [[maybe_unused]] unsigned* undecided = nullptr) const {
    if (!Usable() || !(columns.last > columns.first) || !(rows.last > rows.first)) return std::nullopt;
    const int64_t x0 = columns.first - box_.offset.x, x1 = columns.last - box_.offset.x;
    const int64_t y0 = rows.first - box_.offset.y, y1 = rows.last - box_.offset.y;
    if (!kApart && CountsNotFinite() && NotFiniteIn(x0, x1 + 1, y0, y1 + 1) != 0) return std::nullopt;
    // Additions, the fill's among them; a bound of m units of the last place holds while m is far below 2^53.
    const double additions = static_cast<double>((x1 - x0 + 1) * (y1 - y0 + 1) + 1);
    if (!(additions < (std::is_same_v<Wide, uint32_t> ? 0x1p24 : 0x1p32))) return std::nullopt;
    // What each corner's weight is, as the pixel-by-pixel sums weigh them.
    const double corner_weights[4] = {rows.first_share * columns.first_share, rows.first_share * columns.last_share,
                                      rows.last_share * columns.first_share, rows.last_share * columns.last_share};
    const int64_t corner_x[4] = {columns.first, columns.last, columns.first, columns.last};
    const int64_t corner_y[4] = {rows.first, rows.first, rows.last, rows.last};
    std::array<PixelOf<Format>, 4> corners;
    for (int i = 0; i < 4; ++i) corners[i] = source.At(corner_x[i], corner_y[i]);

    PixelOf<Format> mean = {};
    // Whether the sums tell channel `c`'s mean, which is then in `mean`.
    const auto tell = [&](int c) {
      const double fill_value = fill.weight != 0 ? fill.weight * fill.pixel[c] : 0;
      const double magnitude = MagnitudeBound<kLayout>(x0, x1 + 1, y0, y1 + 1, c);
      if (!std::isfinite(fill_value) || !(magnitude < INFINITY)) return false;
      const double unit = unit_values_[c];
      const auto sum_of = [&](int64_t left, int64_t right, int64_t top, int64_t bottom) {
        return ToDouble(Sum<kLayout>(left, right, top, bottom, c)) * unit;
      };
      // The pixels inside, the edges' inner pixels at their shares, the corners as they are added, and the fill.
      double estimate = fill_value + sum_of(x0 + 1, x1, y0 + 1, y1);
      estimate += columns.first_share * sum_of(x0, x0 + 1, y0 + 1, y1);
      estimate += columns.last_share * sum_of(x1, x1 + 1, y0 + 1, y1);
      estimate += rows.first_share * sum_of(x0 + 1, x1, y0, y0 + 1);
      estimate += rows.last_share * sum_of(x0 + 1, x1, y1, y1 + 1);
      for (int i = 0; i < 4; ++i) estimate += corner_weights[i] * corners[i][c];
      // Every weight is at most 1, and each weighed pixel rounds by half a unit of its last place: the terms'
      // magnitudes come to no more than `magnitudes`. The estimate is within 32 units of the last place of that of the
      // exact sum of the weighed pixels (the rounding of the look-ups, the shares, the corners and its own ten terms),
      // and the additions in turn round by no more than the sum of their exact partial sums' magnitudes times a unit of
      // the last place: no more than m times the terms' magnitudes, or row by row, as the rows' sums tell, the partial
      // sums before each row and the magnitudes of the row after them, times the pixels of a row. The bounds are worked
      // out to far less than a millionth of themselves.
      const double magnitudes = std::abs(fill_value) + (1 + kUnitRoundoff) * magnitude;
      // A channel whose sums cannot hold every sample whole, or whose samples a thread may read as zeros, has each
      // pixel's look-up within its slack of what adding it takes.
      const double looked_up = additions * slack_[c];
      const double estimated = 32 * kUnitRoundoff * magnitudes + looked_up;
      const auto rounds_to_one = [&](double added) {
        const double reach = (added + estimated) * (1 + 0x1p-20) + 8 * kUnitRoundoff * std::abs(estimate);
        const Sample low = RoundToSample<Sample>((estimate - reach) * per_area);
        const Sample high = RoundToSample<Sample>((estimate + reach) * per_area);
        mean[c] = low;
        return std::memcmp(&low, &high, sizeof low) == 0;
      };
      if (rounds_to_one(additions * kUnitRoundoff * magnitudes)) return true;
      // The partial sum before each row: the fill, the first row, the inner pixels of the rows between, from the sums
      // from the box's corner, and their edge pixels, weighed as they are added.
      const double first_row = corner_weights[0] * corners[0][c] + rows.first_share * sum_of(x0 + 1, x1, y0, y0 + 1) +
                               corner_weights[1] * corners[1][c];
      const Wide inner_before_first = Column<kLayout>(x1, y0 + 1, c) - Column<kLayout>(x0 + 1, y0 + 1, c);
      const double row_count = static_cast<double>(y1 - y0 + 1), width = static_cast<double>(x1 - x0 + 1);
      // Each partial sum before a row is within this of the exact one: its terms' roundings, and those of adding up
      // the edge pixels.
      const double before_error = (2 * row_count + 32) * kUnitRoundoff * magnitudes + 2 * looked_up;
      const auto rounds_to_one_row_by_row = [&](double befores) {
        const double partial_sums =
            std::abs(fill_value) + width * (befores + row_count * before_error + (1 + kUnitRoundoff) * magnitude);
        return rounds_to_one(kUnitRoundoff * partial_sums);
      };
      // The partial sums before the rows of a block lie within the magnitudes of its pixels of those before its first
      // row and after its last, so that the bound of a few blocks, whose ends the sums give at once, serves most boxes
      // that the bound of every row serves. Where the blocks' magnitudes make up most of that bound, as with samples
      // of both signs, whose partial sums stay small, it halves as the blocks double: two blocks, then eight, each
      // time a quarter as tall, tell most boxes in fewer look-ups than blocks of the square root of the rows' count,
      // from which the blocks go on as before, each time a quarter as tall.
      bool told = false;
      const int64_t block_of_root = std::max<int64_t>(kFewestRowsInABlock, std::llround(std::sqrt(row_count)));
      for (int64_t parts = 2; !told; parts *= 4) {
        const int64_t block = (y1 - y0 - 1 + parts - 1) / parts;
        if (!(block > block_of_root)) break;
        told = rounds_to_one_row_by_row(
            std::abs(fill_value) + BlockBefores<kLayout>(columns, x0, x1, y0, y1, c, fill_value + first_row, block));
      }
      for (int64_t block = block_of_root; !told && block >= kFewestRowsInABlock; block /= 4) {
        told = rounds_to_one_row_by_row(
            std::abs(fill_value) + BlockBefores<kLayout>(columns, x0, x1, y0, y1, c, fill_value + first_row, block));
      }
      if (told) return true;
      double befores = std::abs(fill_value), edges = 0;
      for (int64_t y = y0 + 1; y <= y1; ++y) {
        const double inner =
            ToDouble(Column<kLayout>(x1, y, c) - Column<kLayout>(x0 + 1, y, c) - inner_before_first) * unit;
        befores += std::abs(fill_value + first_row + inner + edges);
        const int64_t row = box_.offset.y + y;
        edges += columns.first_share * source.At(columns.first, row)[c];
        edges += columns.last_share * source.At(columns.last, row)[c];
      }
      return rounds_to_one_row_by_row(befores);
    };
    for (int c = 0; c < kChannels; ++c) {
      if constexpr (kApart) {
        if ((channels >> c & 1) != 0 && !tell(c)) *undecided |= 1u << c;
      } else {
        if (!tell(c)) return std::nullopt;
      }
    }
    return mean;
  }

  size_t Index(int64_t x, int64_t y, int c) const { return static_cast<size_t>((y * stride_ + x) * kChannels + c); }
  /// The entry of the magnitudes over blocks of columns after `block` blocks of the row's, or all of them, over its
  /// first `y` rows.
  size_t BlockIndex(int64_t block, int64_t y, int c) const {
    return static_cast<size_t>((y * block_stride_ + block) * kChannels + c);
  }
  int64_t BlockEntries() const { return block_stride_ * (int64_t{box_.size.y} + 1) * kChannels; }

  /// The entries of the counts of the samples that are not finite, over squares of 2^`shift` pixels a side: one more
  /// than the squares, which the last of a row and column may cut, across and down.
  int64_t CountColumns(int shift) const { return ((int64_t{box_.size.x} + (int64_t{1} << shift) - 1) >> shift) + 1; }
  int64_t CountEntries(int shift) const {
    return CountColumns(shift) * (((int64_t{box_.size.y} + (int64_t{1} << shift) - 1) >> shift) + 1);
  }
  /// Turns the counts of each pixel's or square's own samples, in the entry after it across and down, into those of
  /// all the samples above and to the left of each entry, modulo the counts' own bits.
  template <class Count>
  void AddUpCounts(std::vector<Count>& counts) const {
    if (counts.empty()) return;
    const auto columns = static_cast<size_t>(count_stride_), rows = counts.size() / columns;
    for (size_t y = 1; y < rows; ++y) {
      Count row = 0;
      for (size_t x = 1; x < columns; ++x) {
        row = static_cast<Count>(row + counts[y * columns + x]);
        counts[y * columns + x] = static_cast<Count>(counts[(y - 1) * columns + x] + row);
      }
    }
  }

  /// The samples that are not finite in the box from (`x0`, `y0`) to before (`x1`, `y1`), or where they are counted
  /// over squares, in the squares that hold some of it, modulo 2^16 or 2^32, which the count of such samples in the
  /// table does not reach: 0 only where the box holds none.
  uint32_t NotFiniteIn(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
    const int64_t up = (int64_t{1} << count_shift_) - 1;
    x0 >>= count_shift_;
    y0 >>= count_shift_;
    x1 = (x1 + up) >> count_shift_;
    y1 = (y1 + up) >> count_shift_;
    const auto at = [&](int64_t x, int64_t y) { return static_cast<size_t>(y * count_stride_ + x); };
    if (few_not_finite_) {
      const std::vector<uint16_t>& counts = few_not_finite_counts_;
      return static_cast<uint16_t>(counts[at(x1, y1)] - counts[at(x0, y1)] - counts[at(x1, y0)] + counts[at(x0, y0)]);
    }
    const std::vector<uint32_t>& counts = not_finite_;
    return counts[at(x1, y1)] - counts[at(x0, y1)] - counts[at(x1, y0)] + counts[at(x0, y0)];
  }

  /// The sum and the magnitudes of entry `index` of a table kept as `kLayout`.
  template <Layout kLayout>
  Wide SumAt(size_t index) const {
    if constexpr (kLayout == Layout::kPacked) {
      const Packed& entry = packed_[index];
      return static_cast<Wide>(static_cast<unsigned __int128>(static_cast<Wide>(entry.high)) << 64 | entry.low);
    } else if constexpr (kLayout == Layout::kSumOnly || kLayout == Layout::kColumnBlocks) {
      const SumOnly& entry = sums_only_[index];
      const uint64_t low = uint64_t{entry.middle} << 32 | entry.low;
      return static_cast<Wide>(static_cast<unsigned __int128>(static_cast<Wide>(entry.high)) << 64 | low);
    } else if constexpr (kLayout == Layout::kNarrow) {
      const Narrow& entry = narrow_[index];
      return static_cast<Wide>(static_cast<int64_t>(uint64_t{static_cast<uint32_t>(entry.high)} << 32 | entry.low));
    } else if constexpr (kLayout == Layout::kNarrowSumOnly || kLayout == Layout::kNarrowColumnBlocks) {
      return static_cast<Wide>(narrow_sums_only_[index]);
    } else {
      return sums_[index];
    }
  }
  template <Layout kLayout>
  double MagnitudeAt(size_t index, int c) const {
    if constexpr (kLayout == Layout::kPacked) return packed_[index].magnitude * packed_unit_values_[c];
    if constexpr (kLayout == Layout::kNarrow) return narrow_[index].magnitude * packed_unit_values_[c];
    return magnitudes_[index];
  }
  /// SumAt, of the table's own layout.
  Wide StoredSum(size_t index) const {
    if constexpr (kPacks) {
      if (layout_ == Layout::kPacked) return SumAt<Layout::kPacked>(index);
      if (layout_ == Layout::kSumOnly) return SumAt<Layout::kSumOnly>(index);
      if (layout_ == Layout::kNarrow) return SumAt<Layout::kNarrow>(index);
      if (layout_ == Layout::kNarrowSumOnly || layout_ == Layout::kNarrowColumnBlocks) {
        return SumAt<Layout::kNarrowSumOnly>(index);
      }
      if (layout_ == Layout::kColumnBlocks) return SumAt<Layout::kSumOnly>(index);
    }
    return SumAt<Layout::kWide>(index);
  }
  /// `magnitude` as packed entries keep it: in their channel's unit, which keeps it within a float.
  float PackedMagnitude(double magnitude, int c) const {
    const double packed = magnitude * per_packed_unit_[c];
    return packed <= FLT_MAX ? static_cast<float>(packed) : INFINITY;
  }
  void Set(size_t index, int c, Wide sum, [[maybe_unused]] double magnitude) {
    if constexpr (kPacks) {
      if (layout_ == Layout::kPacked) {
        packed_[index] = {static_cast<uint64_t>(sum), static_cast<int32_t>(sum >> 64), PackedMagnitude(magnitude, c)};
        return;
      }
      // The magnitudes over blocks of columns are kept apart.
      if (layout_ == Layout::kSumOnly || layout_ == Layout::kColumnBlocks) {
        const auto low = static_cast<uint64_t>(sum);
        sums_only_[index] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                             static_cast<int32_t>(sum >> 64)};
        return;
      }
      // The units that FindUnits chose keep these sums within 64 bits.
      if (layout_ == Layout::kNarrow) {
        const auto narrow = static_cast<int64_t>(sum);
        narrow_[index] = {static_cast<uint32_t>(narrow), static_cast<int32_t>(narrow >> 32),
                          PackedMagnitude(magnitude, c)};
        return;
      }
      if (layout_ == Layout::kNarrowSumOnly || layout_ == Layout::kNarrowColumnBlocks) {
        narrow_sums_only_[index] = static_cast<int64_t>(sum);
        return;
      }
    }
    sums_[index] = sum;
    if constexpr (kSigned) magnitudes_[index] = magnitude;
  }

  /// The sum of the samples from (`left`, `top`) to before (`right`, `bottom`), in units.
  template <Layout kLayout>
  Wide Sum(int64_t left, int64_t right, int64_t top, int64_t bottom, int c) const {
    if (!(left < right && top < bottom)) return 0;
    return SumAt<kLayout>(Index(right, bottom, c)) - SumAt<kLayout>(Index(left, bottom, c)) -
           SumAt<kLayout>(Index(right, top, c)) + SumAt<kLayout>(Index(left, top, c));
  }

  /// The sum of the samples of the row's first `x` pixels over its first `y` rows, in units.
  template <Layout kLayout>
  Wide Column(int64_t x, int64_t y, int c) const {
    return SumAt<kLayout>(Index(x, y, c));
  }

  /// At least the sum of the magnitudes of the partial sums before each row of the box from (`x0`, `y0`) to (`x1`,
  /// `y1`) after its first that adding its pixels one by one meets, but for the error of their estimates, which the
  /// caller allows for. Those before the rows between two rows lie within the magnitudes of the pixels that they add of
  /// the partial sum before either, and so within half the magnitudes of the two and of those pixels; the sums give the
  /// partial sums before every `block`th row, and the magnitudes between, at once. `first` is the fill and the first
  /// row, as they are added.
  template <Layout kLayout>
  double BlockBefores(const BoxCut& columns, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int c, double first,
                      int64_t block) const {
    const double unit = unit_values_[c];
    const auto from_first = [&](int64_t left, int64_t right, int64_t y) {
      return ToDouble(Column<kLayout>(right, y, c) - Column<kLayout>(left, y, c) -
                      (Column<kLayout>(right, y0 + 1, c) - Column<kLayout>(left, y0 + 1, c))) *
             unit;
    };
    // The partial sum before row `y`: the first row, then those after it, their inner pixels and their edges.
    const auto before = [&](int64_t y) {
      const double edges =
          columns.first_share * from_first(x0, x0 + 1, y) + columns.last_share * from_first(x1, x1 + 1, y);
      return first + from_first(x0 + 1, x1, y) + edges;
    };
    // Blocks of rows from the one before which the partial sum is known to before the next such; they end at the
    // box's last row, whose pixels the rows before it weigh otherwise.
    double sum = 0, at_start = before(y0 + 1);
    for (int64_t start = y0 + 1; start < y1;) {
      const int64_t end = std::min(start + block, y1);
      const double at_end = before(end);
      // Each weighed pixel is no more than its sample, rounded.
      const double magnitude = (1 + 4 * kUnitRoundoff) * MagnitudeBound<kLayout>(x0, x1 + 1, start, end, c);
      sum += static_cast<double>(end - start) * (std::abs(at_start) + std::abs(at_end) + magnitude);
      at_start = at_end;
      start = end;
    }
    return 0.5 * sum + std::abs(at_start);
  }

  /// `value`, within 6 units of the last place of its magnitude: exactly rounded where it fits 64 bits, and otherwise,
  /// where it is at least 2^63, as the sum of its two halves.
  static double ToDouble(Wide value) {
    if constexpr (!std::is_same_v<Wide, __int128>) {
      return static_cast<double>(value);
    } else {
      const auto low = static_cast<int64_t>(value);
      if (static_cast<Wide>(low) == value) return static_cast<double>(low);
      return static_cast<double>(static_cast<int64_t>(value >> 64)) * 0x1p64 +
             static_cast<double>(static_cast<uint64_t>(value));
    }
  }

  /// At least the sum of the magnitudes of the samples from (`left`, `top`) to before (`right`, `bottom`): the
  /// difference of the four entries, and what their rounding, that of packing them and that of the difference may
  /// have taken from it.
  template <Layout kLayout>
  double MagnitudeBound(int64_t left, int64_t right, int64_t top, int64_t bottom, int c) const {
    if constexpr (!kSigned) {
      return ToDouble(Sum<kLayout>(left, right, top, bottom, c));
    } else {
      const double bound = KeptMagnitudeBound<kLayout>(left, right, top, bottom, c);
      if (slack_[c] == 0) return bound;
      return bound + static_cast<double>((right - left) * (bottom - top)) * slack_[c] * (1 + kUnitRoundoff);
    }
  }
  /// MagnitudeBound as the table keeps the samples, which the slack of each may leave short of them.
  template <Layout kLayout>
  double KeptMagnitudeBound(int64_t left, int64_t right, int64_t top, int64_t bottom, int c) const {
    if constexpr (kSumsOnly<kLayout>) {
      // The sum of samples none of which is below 0, within 6 units of the last place of itself.
      return ToDouble(Sum<kLayout>(left, right, top, bottom, c)) * unit_values_[c] * (1 + 16 * kUnitRoundoff);
    } else {
      // Magnitudes over blocks of columns bound those of the box widened to whole blocks, which holds it.
      const auto at = [&](int64_t x, int64_t y, bool after) {
        if constexpr (kBlocked[static_cast<int>(kLayout)]) {
          const int64_t block = after ? (x + kBlockColumns - 1) / kBlockColumns : x / kBlockColumns;
          return block_magnitudes_[BlockIndex(block, y, c)] * packed_unit_values_[c];
        } else {
          return MagnitudeAt<kLayout>(Index(x, y, c), c);
        }
      };
      const double whole = at(right, bottom, true), beside = at(left, bottom, false);
      const double above = at(right, top, true), corner = at(left, top, false);
      const double depth = static_cast<double>(box_.size.x + box_.size.y + 8);
      const double rounding = 1.01 * depth * kUnitRoundoff + (kPackedMagnitudes<kLayout> ? kPackedRoundoff : 0);
      const double bound = whole - beside - above + corner + rounding * (whole + beside + above + corner);
      return kPackedMagnitudes<kLayout> ? bound + packed_floor_[c] : bound;
    }
  }

  /// `sample` in whole units of 2^`unit`, rounded to the nearest, halves away from 0, where it has bits below the unit.
  static Wide Units(Sample sample, int unit) {
    if constexpr (std::is_floating_point_v<Sample>) {
      int exponent = 0;
      const uint32_t significand = Significand(sample, exponent);
      if (significand == 0) return 0;
      // Without its trailing zeros, the significand's lowest bit lies at or above the unit, or for a channel of a
      // coarser unit may lie below it.
      const int zeros = std::countr_zero(significand);
      const int shift = exponent + zeros - unit;
      const uint32_t whole = significand >> zeros;
      // Below half a unit where it lies 25 bits or more under it.
      const Wide units = shift >= 0    ? static_cast<Wide>(static_cast<unsigned __int128>(whole) << shift)
                         : shift > -25 ? static_cast<Wide>((whole + (1u << (-shift - 1))) >> -shift)
                                       : Wide{0};
      return std::signbit(sample) ? -units : units;
    } else {
      return sample;
    }
  }

  /// The significand of a finite float, whose lowest bit stands for 2^`exponent`.
  static uint32_t Significand(float sample, int& exponent) {
    const auto bits = std::bit_cast<uint32_t>(sample);
    const int biased = static_cast<int>(bits >> 23 & 0xff);
    exponent = biased == 0 ? -149 : biased - 150;
    return (bits & 0x7fffff) | (biased != 0 ? 0x800000u : 0u);
  }

  /// What FindUnits needs of the samples of each channel: the lowest bit of its finest normal sample and the highest
  /// of its largest, whether it holds a subnormal one, and the magnitudes of all added up, with a subnormal one at the
  /// smallest normal float; and the count of the samples that are not finite, over every channel.
  struct Spans {
    std::array<int, kChannels> lowest, highest;
    std::array<bool, kChannels> subnormal = {};
    std::array<double, kChannels> total = {};
    uint64_t not_finite = 0;
  };
  /// Fills `spans`, and whether every sample is finite, and also none below 0.
  void ScanSamples(const Source<Format>& source, Spans& spans) {
    spans.lowest.fill(INT_MAX);
    spans.highest.fill(INT_MIN);
    if constexpr (std::is_floating_point_v<Sample>) {
      for (int64_t y = 0; y < box_.size.y; ++y) {
        for (int64_t x = 0; x < box_.size.x; ++x) {
          const PixelOf<Format> pixel = source.At(box_.offset.x + x, box_.offset.y + y);
          for (int c = 0; c < kChannels; ++c) {
            finite_and_not_below_0_ = finite_and_not_below_0_ && std::isfinite(pixel[c]) && !(pixel[c] < 0);
            finite_ = finite_ && std::isfinite(pixel[c]);
            if (!std::isfinite(pixel[c])) {
              ++spans.not_finite;
              continue;
            }
            int exponent = 0;
            const uint32_t significand = Significand(pixel[c], exponent);
            if (significand == 0) continue;
            if (significand < 0x800000u) {
              spans.subnormal[c] = true;
              spans.total[c] += 0x1p-126;
              continue;
            }
            spans.total[c] += std::abs(1.0 * pixel[c]);
            spans.lowest[c] = std::min(spans.lowest[c], exponent + std::countr_zero(significand));
            spans.highest[c] = std::max(spans.highest[c], exponent + 31 - std::countl_zero(significand));
          }
        }
      }
    }
  }
  /// The bits that the sums of a table kept as `layout` take.
  static constexpr int SumBits(Layout layout) {
    return layout == Layout::kWide                                                                      ? kWideBits
           : layout == Layout::kPacked || layout == Layout::kSumOnly || layout == Layout::kColumnBlocks ? kPackedBits
                                                                                                        : kNarrowBits;
  }
  int CountBits() const {
    return std::bit_width(static_cast<uint64_t>(box_.size.x) * static_cast<uint64_t>(box_.size.y));
  }
  /// Whether sums of `most_bits` hold every channel's samples whole.
  bool Whole(const Spans& spans, int most_bits) const {
    for (int c = 0; c < kChannels; ++c) {
      if (spans.lowest[c] != INT_MAX && spans.highest[c] - spans.lowest[c] + 1 + CountBits() > most_bits) return false;
    }
    return true;
  }

  /// Finds each channel's unit and slack for a table kept as `layout`: the lowest bit of its finest normal sample, or
  /// where the bits of its sums cannot hold the magnitudes of all its samples down to that, as low a bit as they can
  /// hold. False where a channel's subnormal samples leave it no mean.
  bool FindUnits(const Spans& spans, Layout layout) {
    per_packed_unit_.fill(1);
    packed_unit_values_.fill(1);
    if constexpr (!std::is_floating_point_v<Sample>) {
      units_.fill(0);
      return true;
    } else {
      const auto& [lowest, highest, subnormal, total, not_finite] = spans;
      // The sums of a channel's samples hold their highest bit and as many bits again as the count of samples needs,
      // and a sign. Where they cannot hold its lowest too, they need no more bits than the magnitudes of all its
      // samples take, and where those cannot hold it either, its unit is the lowest bit that they can hold with the
      // half unit that each sample may gain, and each sample is rounded to it: its look-up is then within half a unit
      // of it, which its slack allows for. A thread that treats denormals as zero, as loading the library makes
      // the loading thread do, adds a subnormal sample as a zero of its sign, which the sums in units may count, by
      // less than the smallest normal float: a channel that holds one allows for that too, whichever the thread.
      const int most_bits = SumBits(layout);
      const int count_bits = CountBits();
      for (int c = 0; c < kChannels; ++c) {
        if (lowest[c] == INT_MAX) {
          units_[c] = 0;
        } else if (highest[c] - lowest[c] + 1 + count_bits <= most_bits) {
          units_[c] = lowest[c];
        } else {
          // Rounded up, as the additions may have rounded it down.
          const double magnitudes = total[c] * (1 + 0x1p-20);
          units_[c] = std::max(lowest[c], std::ilogb(magnitudes) + 1 - most_bits);
          const double halves = 0.5 * static_cast<double>(box_.size.x) * static_cast<double>(box_.size.y);
          if (units_[c] != lowest[c]) {
            if (!(std::ldexp(magnitudes, -units_[c]) + halves < std::ldexp(1.0, most_bits))) ++units_[c];
            slack_[c] = std::ldexp(0.5, units_[c]);
          }
        }
        if (subnormal[c]) {
          // A channel whose normal samples lie so far below 2^-103, if it has any, that its subnormal ones leave none
          // of its means within half a step of the float that adding gives, would tell none, nor so the table.
          if (highest[c] == INT_MIN || highest[c] - 23 <= -126) return false;
          slack_[c] += 0x1p-126;
        }
        // The magnitudes of all the samples come to less than 2^(highest + 1 + count_bits), which a float holds in
        // units of this, with room. An entry that the unit leaves below the smallest normal float, as a thread that
        // flushes denormals to zero makes 0, is short of it by less than that float: only a channel of such units or
        // of subnormal samples has such entries other than 0.
        if (highest[c] != INT_MIN && highest[c] + 1 + count_bits > 126) {
          const int packed_unit = highest[c] + 1 + count_bits - 126;
          per_packed_unit_[c] = std::ldexp(1.0, -packed_unit);
          packed_unit_values_[c] = std::ldexp(1.0, packed_unit);
        }
        if (subnormal[c] || packed_unit_values_[c] != 1) packed_floor_[c] = 4 * 0x1p-126 * packed_unit_values_[c];
      }
      return true;
    }
  }

  koJXBbox2l box_;
  int64_t stride_, block_stride_;
  std::array<int, kChannels> units_{};
  std::array<double, kChannels> unit_values_{};  ///< 2^units_.
  /// How far each sample's look-up may lie from what adding it takes, at most: 0 but in a channel of rounded samples
  /// or of subnormal ones.
  std::array<double, kChannels> slack_{};
  /// The unit of each channel's packed magnitudes, 1 but where they would pass the largest float, and its reciprocal;
  /// and what the four packed entries of a box may be short of in all, where they can be.
  std::array<double, kChannels> packed_unit_values_{}, per_packed_unit_{}, packed_floor_{};
  /// The sums and the magnitudes from the box's corner to before each pixel, and to before the end of its row and
  /// column, pixel after pixel and channel after channel; or both packed.
  std::vector<Wide> sums_;
  /// The samples that are not finite, counted over every channel, above and to the left of each entry; empty where
  /// there are none, or where their memory could not be had.
  std::vector<uint32_t> not_finite_;
  std::vector<double> magnitudes_;
  std::vector<Packed> packed_;
  std::vector<SumOnly> sums_only_;
  std::vector<Narrow> narrow_;
  std::vector<NarrowSumOnly> narrow_sums_only_;
  /// The magnitudes over blocks of columns, where the layout keeps them, in the units of those of packed_.
  std::vector<float> block_magnitudes_;
  /// The counts as not_finite_ keeps them, modulo 2^16, where fewer than 2^16 samples are not finite.
  std::vector<uint16_t> few_not_finite_counts_;
  bool few_not_finite_ = false;
  /// The places, where they are to be made, and once made.
  bool places_wanted_ = false;
  mutable std::once_flag places_made_;
  mutable NotFinitePlaces<Format> places_;
  mutable bool has_places_ = false;
  /// The counts are kept over squares of 2^count_shift_ pixels a side, count_stride_ entries a row.
  int count_shift_ = 0;
  int64_t count_stride_ = 0;
  Layout layout_ = Layout::kWide;
  /// Whether every sample is finite, and whether also none is below 0, as FindUnits finds.
  bool finite_ = true, finite_and_not_below_0_ = true;
  bool all_finite_ = true;
};

/// The sums over boxes of one input, made the first time that a box asks for them, and shared by the long footprints,
/// whose rows' running sums hand them on, and the narrow ones, which ask for them alone. The holder is made and freed
/// out of line, so that the code of the lines that never ask for them is as it was.
template <class Format>
class LaterBoxSums {
 public:
  [[gnu::noinline]] static LaterBoxSums* Make() { return new (std::nothrow) LaterBoxSums; }
  struct Free {
    [[gnu::noinline]] void operator()(LaterBoxSums* sums) const { delete sums; }
  };
  using Owner = std::unique_ptr<LaterBoxSums, Free>;

  /// The sums of `source` over `box`, the same on every call; null where they cannot be had.
  const BoxSums<Format>* Get(const Source<Format>& source, const koJXBbox2l& box) {
    std::call_once(made_, [&] {
      sums_.reset(new (std::nothrow) BoxSums<Format>(source, box));
      if (sums_ && !sums_->Usable()) sums_.reset();
    });
    return sums_.get();
  }

 private:
  std::once_flag made_;
  std::unique_ptr<const BoxSums<Format>> sums_;
};

}  // namespace kojx::transform
