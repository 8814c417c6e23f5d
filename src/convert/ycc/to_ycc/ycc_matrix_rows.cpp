// YCbCr 4:2:2 between Rec. 601 and Rec. 709. The one matrix also carries any change of depth.
#include <cmath>
#include <type_traits>

#include "convert/ycc/pair_mapper.h"
#include "jx/color/color_coefficients.h"

namespace kojx::convert {
namespace {

/// One output: the gains of Y, Cb and Cr, and a constant.
struct MatrixRow {
  float y;
  float cb;
  float cr;
  float offset;

  /// Luma feeds no chroma, so this is all of a chroma output.
  float ChromaPart(float cb_value, float cr_value) const { return (cb * cb_value + offset) + cr * cr_value; }
};

class PairMatrix {
 public:
  /// With `snap_luma_gain`, vector blocks take a luma gain that is within rounding of 1 as exactly that.
  PairMatrix(const FormatInfo& from, const FormatInfo& to, bool snap_luma_gain) {
    float entries[16] = {};
    ConversionCoefficients::GetCoefficients(*from.uid, *to.uid, entries);
    const auto row_at = [](const float* row) { return MatrixRow{row[0], row[1], row[2], row[3]}; };
    y_ = row_at(entries);
    cb_ = row_at(entries + 4);
    cr_ = row_at(entries + 8);

    const float luma_gain = snap_luma_gain && std::abs(double{y_.y - 1}) < 1e-7 ? 1 : y_.y;
    own_gains_ = _mm_setr_ps(1, luma_gain, 1, luma_gain);
    offsets_ = _mm_setr_ps(cb_.offset, y_.offset, cr_.offset, y_.offset);
    cb_gains_ = _mm_setr_ps(cb_.cb - 1, y_.cb, cr_.cb, y_.cb);
    cr_gains_ = _mm_setr_ps(cb_.cr, y_.cr, cr_.cr - 1, y_.cr);
  }

  __m128 operator()(__m128 pair) const {
    using sse2::SplatLane;
    return ((pair * own_gains_ + offsets_) + SplatLane<0>(pair) * cb_gains_) + SplatLane<2>(pair) * cr_gains_;
  }

  PairValues operator()(const PairValues& pair) const {
    const auto [cb, y0, cr, y1] = pair;
    const float luma_shift = y_.ChromaPart(cb, cr);
    return {cb_.ChromaPart(cb, cr), y_.y * y0 + luma_shift, cr_.ChromaPart(cb, cr), y_.y * y1 + luma_shift};
  }

 private:
  MatrixRow y_;
  MatrixRow cb_;
  MatrixRow cr_;
  __m128 own_gains_;
  __m128 offsets_;
  __m128 cb_gains_;
  __m128 cr_gains_;
};

/// The last pixel of an odd width lacks the Cr to be converted with. It repeats its neighbour, or is black.
template <class From, class To>
void CompleteUnpairedPixel(const PairMapper<From, To>& mapper) {
  const int x = mapper.PairedWidth();
  mapper.Output(x, &PairLayout::cb) = x > 0 ? mapper.Output(x - 2, &PairLayout::cb) : To::kChroma.zero;
  mapper.Output(x, &PairLayout::y0) = x > 0 ? mapper.Output(x - 2, &PairLayout::y1) : To::kLuma.zero;
}

template <class From, class To>
RowRoutine MakeRoutine(const LayoutConversion& conversion) {
  constexpr bool kHasV210 = kIsV210<From> || kIsV210<To>;
  constexpr int kBlockWidth = kHasV210 ? 2 * kV210GroupWidth : 8;
  const PairMatrix matrix(conversion.from, conversion.to, /*snap_luma_gain=*/!kHasV210);
  return [conversion, matrix](const Row& row, const RowDither&) {
    const PairMapper<From, To> mapper(row, conversion);
    mapper.Run(matrix, conversion.use_sse2 ? row.width - row.width % kBlockWidth : 0);
    if (row.width % 2 != 0) CompleteUnpairedPixel(mapper);
    mapper.Commit(row.width);
  };
}

}  // namespace

RowRoutine MatrixRoutine(const LayoutConversion& conversion) {
  return WithCodings(conversion, [&]<class From, class To>(From, To) -> RowRoutine {
    using coding::S2_14;
    if constexpr ((std::is_same_v<From, To> && !kIsV210<From>) || std::is_same_v<From, S2_14> ||
                  std::is_same_v<To, S2_14>) {
      return MakeRoutine<From, To>(conversion);
    } else {
      return {};
    }
  });
}

}  // namespace kojx::convert
