#include "jx/analysis/difference_stats.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/base/uid_list.h"
#include "jx/format/format.h"
#include "jx/format/format_predicates.h"
#include "jx/image/image_tools.h"
#include "jx/image/image_view.h"
#include "jx/image/plane_layout.h"

using namespace kojx;

void oxelImageDifferenceStats::Combine(float difference, int x, int y, unsigned channel) {
  if (!(difference > m_fMaxDiff)) return;
  m_fMaxDiff = difference, m_nPosX = x, m_nPosY = y, m_nChannel = channel;
}

void oxelImageDifferenceStats::MTCombine(oxelImageDifferenceStats other) {
  const ScopedLock hold(m_oLock);
  Combine(other.m_fMaxDiff, other.m_nPosX, other.m_nPosY, other.m_nChannel);
}

void oxelImageDifferenceStats::Reset() {
  const ScopedLock hold(m_oLock);
  m_fMaxDiff = 0, m_nPosX = m_nPosY = 0, m_nChannel = 0;
}

namespace {

constexpr double kFailed = 42.0;

enum class Layout { kMono, kRgba, kCbYCrY };

constexpr const _hmwUID* kMono8[] = {&OXELUID_MONO_RAW_8, &OXELUID_MONO_RAW_8_TD};
constexpr const _hmwUID* kPairs8[] = {&OXELUID_CbYCrY_16, &OXELUID_CbYCrY709_16, &OXELUID_CbYCrYA_24,
                                      &OXELUID_CbYCrY709A_24};
constexpr const _hmwUID* kMono16[] = {&OXELUID_MONO_RAW_16, &OXELUID_MONO_RAW_16_TD, &OXELUID_MONO_S2_14};
constexpr const _hmwUID* kPairs14[] = {&OXELUID_CbYCrY_S2_14, &OXELUID_CbYCrY709_S2_14, &OXELUID_CbYCrYA_S2_14,
                                       &OXELUID_CbYCrY709A_S2_14};
constexpr const _hmwUID* kPairsFloat[] = {&OXELUID_CbYCrY_FLOAT, &OXELUID_CbYCrY709_FLOAT, &OXELUID_CbYCrYA_FLOAT,
                                          &OXELUID_CbYCrY709A_FLOAT};

/// How many raw codes a sample's unit is worth, by channel.
struct Scale {
  double luma;
  double other;
  double Of(unsigned channel) const { return channel == 0 ? luma : other; }
};

/// What one row compares: its first pixel in each image, and the mask under it.
struct RowScan {
  const uint8_t* first;
  const uint8_t* second;
  const uint8_t* mask;  ///< Null without a mask.
  int mask_step;
  int x0;
  int width;
  int y;
  unsigned flags;
};

/// Compares one row, and offers the record its largest excess in units of the scale.
template <class Sample, Layout kLayout>
void CompareRow(const RowScan& row, const Scale& scale, oxelImageDifferenceStats& record) {
  constexpr bool kFloat = std::is_floating_point_v<Sample>;
  using Raw = std::conditional_t<kFloat, float, int64_t>;
  Raw running;
  if constexpr (kFloat) {
    running = record.GetMaxDiff();
  } else {
    running = RoundSaturate<int64_t>(double(record.GetMaxDiff()) * scale.Of(unsigned(record.GetChannelError())));
  }
  bool found = false;
  int best_x = 0;
  unsigned best_channel = 0;
  const auto* a = reinterpret_cast<const Sample*>(row.first);
  const auto* b = reinterpret_cast<const Sample*>(row.second);
  const auto offer = [&](ptrdiff_t index, int x, unsigned channel) {
    if (a[index] == b[index]) return;
    const Raw difference = Raw(a[index]) - Raw(b[index]);
    if (difference > running) running = difference, found = true, best_x = x, best_channel = channel;
  };
  for (int i = 0; i < row.width; ++i) {
    if (row.mask && row.mask[ptrdiff_t{i} * row.mask_step] != 0) continue;
    const int x = row.x0 + i;
    if constexpr (kLayout == Layout::kMono) {
      if (row.flags & 0x1) offer(i, x, 0);
    } else if constexpr (kLayout == Layout::kRgba) {
      for (unsigned c = 0; c < 4; ++c) {
        if (row.flags >> c & 1) offer(ptrdiff_t{4} * i + c, x, c);
      }
    } else {
      // Chroma, then luma; an even pixel also compares its pair's Cr, which the next pixel stores.
      offer(ptrdiff_t{2} * i, x, 1);
      offer(ptrdiff_t{2} * i + 1, x, 0);
      if (x % 2 == 0 && i < row.width - 1) offer(ptrdiff_t{2} * i + 2, x, 2);
    }
  }
  if (found) record.Combine(float(running) / float(scale.Of(best_channel)), best_x, row.y, best_channel);
}

using RowKernel = void (*)(const RowScan&, const Scale&, oxelImageDifferenceStats&);

/// The kernel for a sample size and the second image's format, with its scale; null when there is none.
RowKernel KernelOf(int sample_size, const _hmwUID& format, Scale& scale) {
  if (sample_size == 1) {
    scale = {255, 255};
    if (Lists(kMono8, format)) return CompareRow<uint8_t, Layout::kMono>;
    if (format == OXELUID_RGBA_RAW_32) return CompareRow<uint8_t, Layout::kRgba>;
    scale = {219, 224};
    if (Lists(kPairs8, format)) return CompareRow<uint8_t, Layout::kCbYCrY>;
  } else if (sample_size == 2) {
    scale = {16384, 16384};
    if (Lists(kMono16, format)) return CompareRow<int16_t, Layout::kMono>;
    if (format == OXELUID_RGBA_S2_14) return CompareRow<int16_t, Layout::kRgba>;
    if (Lists(kPairs14, format)) return CompareRow<int16_t, Layout::kCbYCrY>;
  } else if (sample_size == 4) {
    scale = {1, 1};
    if (format == OXELUID_MONO_FLOAT) return CompareRow<float, Layout::kMono>;
    if (format == OXELUID_RGBA_FLOAT) return CompareRow<float, Layout::kRgba>;
    if (Lists(kPairsFloat, format)) return CompareRow<float, Layout::kCbYCrY>;
  }
  return nullptr;
}

/// Whether the images and the mask can be read over the region.
bool CanCompare(const koJXImageHelper& first, const koJXImageHelper& second, const koJXImageHelper* mask,
                const koJXBbox2l& region) {
  if (!first.HasPixels() || !second.HasPixels()) return false;
  if (second.m_Width != first.m_Width || second.m_Height != first.m_Height ||
      second.m_HelperPixelSize != first.m_HelperPixelSize || second.m_HelperChannelSize != first.m_HelperChannelSize) {
    return false;
  }
  // The kernel reads both lines as the second's: a line whose samples share words is shorter.
  if (!HaveSamePixelSize(first.GetFormat(), second.GetFormat())) return false;
  if (!first.Bounds().Contains(region)) return false;
  return !mask || (mask->HasPixels() && mask->Bounds().Contains(region));
}

/// What one comparison came to.
enum class Outcome {
  kRefused,   ///< The images cannot be read together; nothing is merged.
  kNothing,   ///< No row was compared.
  kCompared,  ///< At least one row ran through a kernel.
};

/// Compares `first` with `second` into `local`.
Outcome Compare(IWGImage2* first, IWGImage2* second, oxelImageDifferenceStats& local, IWGImage2* mask,
                const koJXBbox2l* roi, unsigned flags) {
  if (oxelIsFormatYCCA(first->GetFormat())) {
    // The colour and the alpha plane apart, the alpha as a mono image.
    iptr<IWGImage2> colours[2], alphas[2];
    koJXSplitYCCAImage(first, IID_IWGImage2, colours[0].Receive(), IID_IWGImage2, alphas[0].Receive());
    const int split_second =
        koJXSplitYCCAImage(second, IID_IWGImage2, colours[1].Receive(), IID_IWGImage2, alphas[1].Receive());
    if (!colours[0] || !colours[1] || !alphas[0] || !alphas[1]) return Outcome::kNothing;
    // Each part starts a record of its own, as a call of its own would. The parts have their images' sizes, so a
    // pair that cannot be compared is refused before anything is merged.
    oxelImageDifferenceStats colour, alpha;
    if (Compare(colours[0], colours[1], colour, mask, roi, flags) == Outcome::kRefused) return Outcome::kRefused;
    if (Compare(alphas[0], alphas[1], alpha, mask, roi, flags) == Outcome::kRefused) return Outcome::kRefused;
    local.MTCombine(colour);
    local.MTCombine(alpha);
    return split_second == 0 ? Outcome::kCompared : Outcome::kNothing;
  }

  const koJXImageHelper a(first), b(second);
  koJXImageHelper masking;
  if (mask) masking.SetImage(mask);
  const koJXBbox2l region = roi ? *roi : a.Bounds();
  // A region of no width still runs its rows, comparing nothing.
  if (region.GetSizeY() < 1) return Outcome::kNothing;
  if (region.GetSizeX() > 0 && !CanCompare(a, b, mask ? &masking : nullptr, region)) return Outcome::kRefused;
  Scale scale{1, 1};
  const RowKernel kernel = KernelOf(a.m_HelperChannelSize, b.GetFormat(), scale);
  if (!kernel) return Outcome::kNothing;
  const auto skipped = [flags](int64_t y) {
    return (y % 2 == 0 && (flags & 0x100)) || (y % 2 != 0 && (flags & 0x200));
  };
  const int x0 = region.GetOffsetX(), width = std::max(region.GetSizeX(), 0);
  if (width == 0) {
    // Its rows may lie anywhere and find nothing: whether one of them would be compared is all there is to know.
    const int64_t y0 = region.GetOffsetY();
    return !skipped(y0) || (region.GetSizeY() > 1 && !skipped(y0 + 1)) ? Outcome::kCompared : Outcome::kNothing;
  }
  Outcome outcome = Outcome::kNothing;
  for (int y = region.GetOffsetY(); y < region.EndY(); ++y) {
    if (skipped(y)) continue;
    outcome = Outcome::kCompared;
    const RowScan row = {.first = a.GetPixelPtr(x0, y),
                         .second = b.GetPixelPtr(x0, y),
                         .mask = mask ? masking.GetPixelPtr(x0, y) : nullptr,
                         .mask_step = masking.m_PixelStep,
                         .x0 = x0,
                         .width = width,
                         .y = y,
                         .flags = flags};
    kernel(row, scale, local);
  }
  return outcome;
}

}  // namespace

double koJXGetImageDifferenceStats(IWGImage2* first, IWGImage2* second, oxelImageDifferenceStats* stats,
                                   IWGImage2* mask, const koJXBbox2l* roi, unsigned flags) {
  if (!first || !second) return kFailed;
  if (mask && !Lists(kMono8, mask->GetFormat())) return kFailed;
  oxelImageDifferenceStats local;
  const Outcome outcome = Compare(first, second, local, mask, roi, flags);
  if (outcome == Outcome::kRefused) return kFailed;

  double result = local.GetMaxDiff();
  if (stats) {
    stats->MTCombine(local);
    result = stats->GetMaxDiff();
  }
  return outcome == Outcome::kCompared ? result : kFailed;
}
