/*
 * Splits an image into Haar wavelet bands and back, with denoising, gain, mixing and extraction of
 * bands in between. An object is a plain image while levels_ is 0 and a decomposition otherwise,
 * and most methods do nothing or return an empty object for the wrong one of the two. FWT leads
 * from image to decomposition and IFWT back; both work on copies. An image may be bound to the
 * caller's memory: Load refreshes samples_ from there before use, and assignment writes back. In a
 * decomposition the bands share one array of the image's size, with the low band at the top left.
 */
#include "jx/maths/wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jx/base/rounding.h"

namespace {

// Rounds up, so the unpaired last sample of an odd line belongs to the low half.
int LowCount(int count) { return (count + 1) / 2; }

/// How many levels fit: one more as long as a side has a pair.
int FittingLevels(int width, int height, int wanted) {
  int levels = 0;
  // A 5 x 1 image goes 5, 3, 2, 1 and so has at most three levels. A wanted count of zero or less
  // gives none.
  while (levels < wanted && (width > 1 || height > 1)) {
    width = LowCount(width);
    height = LowCount(height);
    ++levels;
  }
  return levels;
}

// One over the square root of two. Using it in both directions keeps the sum of squares for paired
// samples and makes Inverse undo Forward, apart from rounding.
template <class Real>
constexpr Real kHalfRoot = Real(0.70710678118654752440);

/// One level along a line of `count` samples `stride` apart: the sums first, then the differences.
template <class Real>
void Forward(Real* line, int count, ptrdiff_t stride, std::vector<Real>& scratch) {
  // A line of one sample has no pair and passes through unscaled; Inverse skips it likewise.
  if (count < 2) return;
  const int lows = LowCount(count);
  // The results are gathered here first, because writing them into the line would overwrite
  // samples still to be read.
  scratch.resize(size_t(count));
  for (int i = 0; i < count / 2; ++i) {
    const Real a = line[2 * i * stride];
    const Real b = line[(2 * i + 1) * stride];
    scratch[size_t(i)] = (a + b) * kHalfRoot<Real>;
    scratch[size_t(lows + i)] = (b - a) * kHalfRoot<Real>;
  }
  if (count % 2) scratch[size_t(lows - 1)] = line[(count - 1) * stride] * 2 * kHalfRoot<Real>;
  for (int i = 0; i < count; ++i) line[i * stride] = scratch[size_t(i)];
}

// Undoes Forward for the same count. The sums 2.83, 7.07 and the difference 1.41 give back 1, 3,
// 5.
template <class Real>
void Inverse(Real* line, int count, ptrdiff_t stride, std::vector<Real>& scratch) {
  if (count < 2) return;
  const int lows = LowCount(count);
  scratch.resize(size_t(count));
  for (int i = 0; i < count / 2; ++i) {
    const Real sum = line[i * stride];
    const Real difference = line[(lows + i) * stride];
    scratch[size_t(2 * i)] = (sum - difference) * kHalfRoot<Real>;
    scratch[size_t(2 * i + 1)] = (sum + difference) * kHalfRoot<Real>;
  }
  if (count % 2) scratch[size_t(count - 1)] = line[(lows - 1) * stride] * kHalfRoot<Real>;
  for (int i = 0; i < count; ++i) line[i * stride] = scratch[size_t(i)];
}

// Details up to and including the threshold become zero. Above it, hard keeps the value and soft
// pulls it towards zero by the threshold: -5 with threshold 2 and factor 1 stays -5 or becomes -3.
template <class Real>
Real Shrink(Real detail, Real threshold, Real factor, bool hard) {
  const Real size = std::fabs(detail);
  if (hard) return size > threshold ? detail * factor : Real(0);
  const Real left = size > threshold ? size - threshold : Real(0);
  return std::copysign(left, detail) * factor;
}

}  // namespace

template <class Real>
CXNWaveletDecomposition<Real>::CXNWaveletDecomposition(const CXNWaveletDecomposition& other) {
  CopyFrom(other);
}

// The target keeps its own binding. If the new content is an image of the bound shape, it is also
// written to the caller's memory.
template <class Real>
CXNWaveletDecomposition<Real>& CXNWaveletDecomposition<Real>::operator=(const CXNWaveletDecomposition& other) {
  if (this == &other) return *this;
  CopyFrom(other);
  if (FitsBinding()) Store();
  return *this;
}

// Loads the source first, so that changes the caller made in bound memory are not missed. The
// binding is left out: a copy does not write to the source's memory.
template <class Real>
void CXNWaveletDecomposition<Real>::CopyFrom(const CXNWaveletDecomposition& other) {
  other.Load();
  width_ = other.width_;
  height_ = other.height_;
  channels_ = other.channels_;
  levels_ = other.levels_;
  filter_ = other.filter_;
  normalization_ = other.normalization_;
  samples_ = other.samples_;
}

// Halves the size as often as FWT did, rounding up each time.
template <class Real>
typename CXNWaveletDecomposition<Real>::LevelSize CXNWaveletDecomposition<Real>::LowBand() const {
  LevelSize size{width_, height_};
  for (int level = 0; level < levels_; ++level) size = {LowCount(size.width), LowCount(size.height)};
  return size;
}

// The pitch is in bytes, and 0 means rows without gaps. The samples are read later, on use, so the
// memory must stay valid as long as the binding.
template <class Real>
void CXNWaveletDecomposition<Real>::SetImage(int width, int height, int channels, Real* samples, ptrdiff_t pitch) {
  Bind(width, height, channels, samples, false, pitch ? pitch : ptrdiff_t{width} * channels * ptrdiff_t{sizeof(Real)});
}

template <class Real>
void CXNWaveletDecomposition<Real>::Set8BitsImage(int width, int height, int channels, uint8_t* samples,
                                                  ptrdiff_t pitch) {
  Bind(width, height, channels, samples, true, pitch ? pitch : ptrdiff_t{width} * channels);
}

template <class Real>
void CXNWaveletDecomposition<Real>::Bind(int width, int height, int channels, void* samples, bool bytes,
                                         ptrdiff_t pitch) {
  // The old binding and level count go first, so invalid arguments leave an empty, unbound object.
  binding_ = {};
  levels_ = 0;
  if (!samples || width <= 0 || height <= 0 || channels <= 0) {
    Shape(0, 0, 0);
    return;
  }
  Shape(width, height, channels);
  binding_ = {samples, bytes, pitch, width, height, channels};
}

// Guards Load and Store. A decomposition, or content of another shape, has nothing to do with the
// bound memory and must not be replaced from it.
template <class Real>
bool CXNWaveletDecomposition<Real>::FitsBinding() const {
  return binding_.samples && levels_ == 0 && width_ == binding_.width && height_ == binding_.height &&
         channels_ == binding_.channels;
}

template <class Real>
void CXNWaveletDecomposition<Real>::Shape(int width, int height, int channels) {
  width_ = width;
  height_ = height;
  channels_ = channels;
  // Old samples are discarded, not carried over into the new shape.
  samples_.assign(size_t(width) * size_t(height) * size_t(channels), Real(0));
}

// Channels lie side by side within a pixel, and rows have no gaps. With width 4 and 3 channels,
// (2, 1, 1) is (1 * 4 + 2) * 3 + 1 = 19.
template <class Real>
size_t CXNWaveletDecomposition<Real>::Index(int x, int y, int channel) const {
  return (size_t(y) * size_t(width_) + size_t(x)) * size_t(channels_) + size_t(channel);
}

// Const because samples_ merely mirrors the bound memory. Without a fitting binding the samples
// stand as they are.
template <class Real>
void CXNWaveletDecomposition<Real>::Load() const {
  if (!FitsBinding()) return;
  const size_t row_samples = size_t(width_) * size_t(channels_);
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = static_cast<uint8_t*>(binding_.samples) + y * binding_.pitch;
    Real* to = samples_.data() + size_t(y) * row_samples;
    if (binding_.bytes) {
      std::copy_n(row, row_samples, to);
    } else {
      // The pitch counts bytes, so a row need not be aligned for Real; memcpy does not ask for
      // that.
      std::memcpy(to, row, row_samples * sizeof(Real));
    }
  }
}

// Does not check the binding itself, so FitsBinding must have been true just before.
template <class Real>
void CXNWaveletDecomposition<Real>::Store() const {
  const size_t row_samples = size_t(width_) * size_t(channels_);
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = static_cast<uint8_t*>(binding_.samples) + y * binding_.pitch;
    const Real* from = samples_.data() + size_t(y) * row_samples;
    if (binding_.bytes) {
      for (size_t i = 0; i < row_samples; ++i) row[i] = kojx::RoundSaturate<uint8_t>(from[i]);
    } else {
      std::memcpy(row, from, row_samples * sizeof(Real));
    }
  }
}

// For a bound image each call reloads the whole image, which is costly in a loop. An index past
// the end of the samples throws std::out_of_range.
template <class Real>
Real CXNWaveletDecomposition<Real>::Sample(int x, int y, int channel) const {
  Load();
  return samples_.at(Index(x, y, channel));
}

// Calls `visit` with level, band, left, top, width and height, from the finest level inwards. The
// low band is not visited. For 5 x 4 samples, level 1 has a 3 x 2 low part, so the diagonal band
// starts at (3, 2) and is 2 x 2. A band may be empty when a side is 1.
template <class Real>
template <class Visit>
void CXNWaveletDecomposition<Real>::ForEachBand(Visit visit) const {
  int width = width_;
  int height = height_;
  for (int level = 1; level <= levels_; ++level) {
    const int low_width = LowCount(width);
    const int low_height = LowCount(height);
    visit(level, xnSubChannelHorizontal, low_width, 0, width - low_width, low_height);
    visit(level, xnSubChannelVertical, 0, low_height, low_width, height - low_height);
    visit(level, xnSubChannelDiagonal, low_width, low_height, width - low_width, height - low_height);
    width = low_width;
    height = low_height;
  }
}

// ---- Transforms

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::FWT(int levels, xnChannelType) const {
  if (levels_ != 0 || IsEmpty()) return {};
  // Copying loads bound memory, so the transform starts from the current samples.
  CXNWaveletDecomposition transform(*this);
  transform.levels_ = FittingLevels(width_, height_, levels);
  std::vector<Real> scratch;
  // Strides count samples, not bytes. They follow the full width at every level, because smaller
  // levels lie inside the same array.
  const ptrdiff_t pixel = channels_;
  const ptrdiff_t row = ptrdiff_t{width_} * channels_;
  int width = width_;
  int height = height_;
  for (int level = 0; level < transform.levels_; ++level) {
    for (int c = 0; c < channels_; ++c) {
      // Rows and then columns of the current low part. That leaves the next low part at the top
      // left, and the following level works on it alone.
      for (int y = 0; y < height; ++y) Forward(&transform.samples_[Index(0, y, c)], width, pixel, scratch);
      for (int x = 0; x < width; ++x) Forward(&transform.samples_[Index(x, 0, c)], height, row, scratch);
    }
    width = LowCount(width);
    height = LowCount(height);
  }
  return transform;
}

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::IFWT() const {
  if (levels_ == 0) return {};
  CXNWaveletDecomposition image(*this);
  // The sizes are noted on the way down, since doubling cannot recover them: 5 and 6 both halve to
  // 3.
  std::vector<LevelSize> sizes;
  for (int level = 0, width = width_, height = height_; level < levels_; ++level) {
    sizes.push_back({width, height});
    width = LowCount(width);
    height = LowCount(height);
  }
  std::vector<Real> scratch;
  const ptrdiff_t pixel = channels_;
  const ptrdiff_t row = ptrdiff_t{width_} * channels_;
  // From the smallest level outwards, because a level's low part exists only once the deeper
  // levels are undone.
  for (auto size = sizes.rbegin(); size != sizes.rend(); ++size) {
    for (int c = 0; c < channels_; ++c) {
      for (int x = 0; x < size->width; ++x) Inverse(&image.samples_[Index(x, 0, c)], size->height, row, scratch);
      for (int y = 0; y < size->height; ++y) Inverse(&image.samples_[Index(0, y, c)], size->width, pixel, scratch);
    }
  }
  image.levels_ = 0;
  return image;
}

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::CloneDecomposition() const {
  return CXNWaveletDecomposition(*this);
}

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::GetImageInPackedForm() const {
  CXNWaveletDecomposition packed(*this);
  // The coefficients stay where they are. With a level count of 0 they pass as an ordinary image,
  // which UnpackDecomposedImage can turn back.
  packed.levels_ = 0;
  return packed;
}

// Marks the samples as coefficients without changing them. The level count is not stored in a
// packed image, so the caller must give the one it was made with.
template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::UnpackDecomposedImage(
    xnWaveletType type, int levels, xnWaveletNormalization normalization) const {
  if (levels_ != 0 || IsEmpty()) return {};
  CXNWaveletDecomposition transform(*this);
  transform.levels_ = FittingLevels(width_, height_, levels);
  transform.filter_ = type;
  transform.normalization_ = normalization;
  return transform;
}

// ---- Denoising, editing and mixing

template <class Real>
void CXNWaveletDecomposition<Real>::ReduceNoiseDirectly(const Real* thresholds, const Real* factors, int count) {
  ReduceNoise(thresholds, factors, count, xnWaveletDenoisingDirect);
}

// Shrinks the detail bands in place and leaves the low band alone. The passes build on each other:
// soft shrinking of 7 with threshold 2 and factor 1 gives 5, then 3. Methods other than the hard
// one shrink softly.
template <class Real>
void CXNWaveletDecomposition<Real>::ReduceNoise(const Real* thresholds, const Real* factors, int count,
                                                xnWaveletDenoising method) {
  if (!thresholds || !factors) return;
  const bool hard = method == xnWaveletDenoisingHard;
  for (int pass = 0; pass < count; ++pass) {
    ForEachBand([&](int level, xnSubChannelType, int x0, int y0, int width, int height) {
      // Level 4 and deeper ones share the fourth entry, so arrays of four are enough for any
      // depth.
      const int entry = std::min(level, 4) - 1;
      for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
          for (int c = 0; c < channels_; ++c) {
            Real& detail = samples_[Index(x, y, c)];
            detail = Shrink(detail, thresholds[entry], factors[entry], hard);
          }
        }
      }
    });
  }
}

// The pairs of a Haar transform sit at fixed positions, so denoising leaves marks there. This
// denoises copies moved diagonally by 0, 1, 2 ... samples, moves them back and averages, which
// evens the marks out.
template <class Real>
void CXNWaveletDecomposition<Real>::ReduceNoiseByCircularShifts(const Real* thresholds, const Real* factors, int shifts,
                                                                int levels, int count, xnWaveletDenoising method) {
  Load();
  if (levels_ != 0 || IsEmpty() || shifts <= 0) return;
  std::vector<Real> sum(samples_.size(), Real(0));
  CXNWaveletDecomposition shifted(*this);
  for (int shift = 0; shift < shifts; ++shift) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        for (int c = 0; c < channels_; ++c) {
          // Samples leaving one side enter at the other: with width 4 and a shift of 1, x = 3 goes
          // to 0.
          shifted.samples_[Index((x + shift) % width_, (y + shift) % height_, c)] = samples_[Index(x, y, c)];
        }
      }
    }
    CXNWaveletDecomposition transform = shifted.FWT(levels, xnChannelTypeAll);
    transform.ReduceNoise(thresholds, factors, count, method);
    const CXNWaveletDecomposition denoised = transform.IFWT();
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        for (int c = 0; c < channels_; ++c) {
          // Reads from where the sample was moved to, so the copies line up again. samples_ itself
          // must not change before the last shift, as each one starts from it.
          sum[Index(x, y, c)] += denoised.samples_[Index((x + shift) % width_, (y + shift) % height_, c)];
        }
      }
    }
  }
  for (size_t i = 0; i < sum.size(); ++i) samples_[i] = sum[i] / Real(shifts);
}

template <class Real>
void CXNWaveletDecomposition<Real>::EnhanceSharpFeatures(Real factor) {
  EnhanceSharpFeatures(factor, 1, levels_);
}

template <class Real>
void CXNWaveletDecomposition<Real>::EnhanceSharpFeatures(Real factor, int levels) {
  EnhanceSharpFeatures(factor, 1, levels);
}

// Levels count from 1, the finest, and both ends of the range are included. The low band keeps its
// values, so overall brightness stays.
template <class Real>
void CXNWaveletDecomposition<Real>::EnhanceSharpFeatures(Real factor, int first, int last) {
  ForEachBand([&](int level, xnSubChannelType, int x0, int y0, int width, int height) {
    if (level < first || level > last) return;
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        for (int c = 0; c < channels_; ++c) samples_[Index(x, y, c)] *= factor;
      }
    }
  });
}

// Needs one gain per level, the first for the finest.
template <class Real>
void CXNWaveletDecomposition<Real>::EditByLevels(const Real* gains) {
  if (!gains) return;
  ForEachBand([&](int level, xnSubChannelType, int x0, int y0, int width, int height) {
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        for (int c = 0; c < channels_; ++c) samples_[Index(x, y, c)] *= gains[level - 1];
      }
    }
  });
}

// Weight 0 keeps this decomposition's value and 1 takes the other's: 8 and 4 at 0.25 give 7.
// `weights` needs levels_ + 1 entries, the last for the low band. Without weights or with
// differing shapes or levels, the result is a plain copy.
template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::MixByLevels(const CXNWaveletDecomposition& other,
                                                                         const Real* weights) const {
  CXNWaveletDecomposition mix(*this);
  const bool same_shape = other.width_ == width_ && other.height_ == height_ && other.channels_ == channels_ &&
                          other.levels_ == levels_ && levels_ > 0;
  if (!weights || !same_shape) return mix;
  const auto blend = [&](int x0, int y0, int width, int height, Real weight) {
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        for (int c = 0; c < channels_; ++c) {
          const size_t i = Index(x, y, c);
          mix.samples_[i] = (1 - weight) * samples_[i] + weight * other.samples_[i];
        }
      }
    }
  };
  ForEachBand([&](int level, xnSubChannelType, int x0, int y0, int width, int height) {
    blend(x0, y0, width, height, weights[level - 1]);
  });
  const LevelSize low = LowBand();
  blend(0, 0, low.width, low.height, weights[levels_]);
  return mix;
}

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::GetScaledLowImage() const {
  if (levels_ == 0) return {};
  const auto [width, height] = LowBand();
  CXNWaveletDecomposition low;
  low.Shape(width, height, channels_);
  // A level multiplies flat areas by 2, once by the square root of two in each direction. A flat 4
  // x 4 image of 10 holds 40 after two levels, and 40 / 4 is 10 again.
  const Real gain = std::ldexp(Real(1), levels_);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels_; ++c) low.samples_[low.Index(x, y, c)] = samples_[Index(x, y, c)] / gain;
    }
  }
  return low;
}

template <class Real>
CXNWaveletDecomposition<Real> CXNWaveletDecomposition<Real>::GetScaledHighImage(int level,
                                                                                xnSubChannelType band) const {
  CXNWaveletDecomposition high;
  // A level out of range falls to the nearest one. The inner max keeps the bounds in order, which
  // std::clamp requires, when there are no levels; no band is visited then and the result is
  // empty.
  const int wanted = std::clamp(level, 1, std::max(levels_, 1));
  ForEachBand([&](int at, xnSubChannelType which, int x0, int y0, int width, int height) {
    if (at != wanted || which != band) return;
    high.Shape(width, height, channels_);
    const Real gain = std::ldexp(Real(1), at);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < channels_; ++c) {
          // Details keep their sign, so the result can be negative.
          high.samples_[high.Index(x, y, c)] = samples_[Index(x0 + x, y0 + y, c)] / gain;
        }
      }
    }
  });
  return high;
}

// The member definitions live in this source file, so an element type can be used elsewhere only
// if it is instantiated here.
template class CXNWaveletDecomposition<float>;
