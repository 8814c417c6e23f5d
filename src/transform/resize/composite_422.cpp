// The last step of the filtered 4:2:2 resize: from float pixels to pairs, on the background.
#include <algorithm>

#include "jx/base/parallel_rows.h"
#include "jx/base/rounding.h"
#include "jx/pixel/sse2.h"
#include "transform/resize/buffers.h"

using namespace kojx;
using namespace kojx::transform::resize;
using kojx::transform::Range;

namespace {

using State = ProcessParameterBlock;

/// The shares of the picture and the background. Neither is derived from the other, which would round differently.
struct Blend {
  float picture;
  float background;

  static Blend OfPicture(float share) { return {share, 1 - share}; }
  static Blend OfBackground(float share) { return {1 - share, share}; }

  float operator()(float front, float back) const { return front * picture + back * background; }
  /// A pair over the four bytes of another.
  __m128 operator()(__m128 front, const uint8_t* back) const {
    return front * sse2::Splat(picture) + sse2::LoadAsFloats(back) * sse2::Splat(background);
  }
};

/// The blend of the rows that lie between the top and the bottom one.
struct Opaque {
  __m128 operator()(__m128 front, const uint8_t* /*back*/) const { return front; }
};

uint8_t ToByte(float value) { return RoundSaturate<uint8_t>(value); }

/// ToByte for four values. Counting whole halves is exact, which adding a half in floats is not.
void StoreAsBytes(uint8_t* bytes, __m128 values) {
  values = sse2::Clamp(values, _mm_setzero_ps(), sse2::Splat(s_fUByteUnity));
  const __m128i halves = _mm_cvttps_epi32(values + values);
  const __m128i words = _mm_avg_epu16(_mm_packs_epi32(halves, halves), _mm_setzero_si128());
  sse2::Store<kComponents>(bytes, _mm_packus_epi16(words, words));
}

/// The pair of an even and an odd pixel. Its chroma weighs the pixel before them and the two themselves 1, 2, 1.
__m128 PairOf(__m128 before, __m128 even, __m128 odd) {
  const __m128 chroma = (before + odd) * sse2::Splat(0.25f) + even * sse2::Splat(0.5f);
  const __m128 lumas = _mm_shuffle_ps(even, odd, _MM_SHUFFLE(kY, kY, kY, kY));
  return sse2::Select(sse2::LaneMask(1 << kCb | 1 << kCr), chroma, lumas);
}

/// Writes one row of the rectangle. Its ends are blended first, where possible in the float pixels.
class RowWriter {
 public:
  RowWriter(State& state, int64_t row, int64_t float_row)
      : columns_(Columns(state)),
        width_(state.m_pResize->m_lDstWidth),
        pixels_(state.m_oVertical.m_pfData + float_row * columns_.Size() * kComponents),
        out_(DestinationRow(*state.m_pResize, row)) {}

  template <class RowBlend>
  void Write(const Blend& left, const Blend& right, const RowBlend& row) const {
    if (InBuffer(columns_.first)) BlendLeftEnd(left);
    if (InBuffer(columns_.last)) BlendRightEnd(right);

    const int64_t first_pair = columns_.first + (columns_.first & 1);
    const Range visible = Range{first_pair, columns_.last}.Within(width_);
    for (int64_t x = visible.first; x < visible.last; x += 2) {
      const __m128 before = sse2::LoadFloats(Pixel(std::max(x - 1, first_pair)));
      const __m128 pair = PairOf(before, sse2::LoadFloats(Pixel(x)), sse2::LoadFloats(Pixel(x + 1)));
      StoreAsBytes(Bytes(x), row(pair, Bytes(x)));
    }
  }

 private:
  bool InBuffer(int64_t x) const { return x >= 0 && x < width_; }
  float* Pixel(int64_t x) const { return pixels_ + (x - columns_.first) * kComponents; }
  uint8_t* Bytes(int64_t x) const { return out_ + x * kBytesPerColumn; }
  /// The pair at the even column x lacks its Cr if the buffer ends there.
  int ComponentsAt(int64_t x) const { return InBuffer(x + 1) ? kCr + 1 : kCr; }

  void BlendLeftEnd(const Blend& blend) const {
    const int64_t x = columns_.first;
    float* pixel = Pixel(x);
    uint8_t* bytes = Bytes(x);
    if (x % 2 != 0) {
      bytes[kY] = ToByte(blend(pixel[kY], bytes[kY]));
    } else {
      for (int c = 0; c < ComponentsAt(x); ++c) pixel[c] = blend(pixel[c], bytes[c]);
    }
  }

  void BlendRightEnd(const Blend& blend) const {
    const int64_t x = columns_.last;
    float* pixel = Pixel(x);
    uint8_t* bytes = Bytes(x);
    if (x % 2 == 0) {
      for (int c = 0; c < ComponentsAt(x); ++c) bytes[c] = ToByte(blend(pixel[c], bytes[c]));
    } else {
      pixel[kCb] = blend(pixel[kCb], ChromaBetween(x - 1, x + 1));
      pixel[kY] = blend(pixel[kY], bytes[kY]);
      pixel[kCr] = blend(pixel[kCr], ChromaBetween(x, x + 2));
    }
  }

  /// The mean of the chroma bytes of two columns, or the first alone if the buffer ends before the second.
  float ChromaBetween(int64_t x, int64_t next) const {
    return static_cast<float>(*Bytes(x) + *Bytes(InBuffer(next) ? next : x)) * 0.5f;
  }

  Range columns_;
  int width_;
  float* pixels_;
  uint8_t* out_;
};

/// The bands reach into the rectangle, so that the blends at its edges find the background in the destination.
void LaySurroundings(const State& state) {
  const Block& block = *state.m_pResize;
  const int64_t width = block.m_lDstWidth;
  const int64_t height = block.m_lDstHeight;
  const Range rows = {state.m_lOutTop, state.m_lOutBottom};
  const Range columns = Columns(state);
  LayBackground(block, {0, std::max<int64_t>(rows.first, 1)}, {0, width});
  LayBackground(block, {std::min(height - 3, rows.last - 2), height}, {0, width});
  LayBackground(block, rows, {0, columns.first + 1});
  LayBackground(block, rows, {columns.last - 2, width});
}

void WriteBorderRow(State& state, int64_t row, int64_t first_row, const Blend& blend) {
  const Block& block = *state.m_pResize;
  if (row < 0 || row >= block.m_lDstHeight) return;
  RowWriter(state, row, row - first_row)
      .Write(Blend::OfPicture((1 - block.m_fLeftEdgeFraction) * blend.picture),
             Blend::OfPicture(block.m_fRightEdgeFraction * blend.picture), blend);
}

}  // namespace

void CompositeRowTo422Output(State* state, int row, int offset) {
  const Block& block = *state->m_pResize;
  RowWriter(*state, row, int64_t{row} + offset)
      .Write(Blend::OfBackground(block.m_fLeftEdgeFraction), Blend::OfPicture(block.m_fRightEdgeFraction), Opaque());
}

void CompositeTo422Output(State* state) {
  LaySurroundings(*state);

  const Block& block = *state->m_pResize;
  const Field field(block);
  const Range rows = field.BufferRows(FrameRows(*state));
  Range inner = rows;
  if (field.FrameRow(rows.first) == state->m_lDstTop && block.m_fDstTop != 0.5f) {
    WriteBorderRow(*state, inner.first++, rows.first, Blend::OfBackground(block.m_fTopEdgeFraction));
  }
  if (field.FrameRow(rows.last) == state->m_lDstBottom && state->m_lDstBottom < block.m_lDstHeight - int64_t{1}) {
    WriteBorderRow(*state, inner.last--, rows.first, Blend::OfPicture(block.m_fBottomEdgeFraction));
  }

  inner = inner.Within(block.m_lDstHeight);
  RunRows(Saturate<int>(inner.first), Saturate<int>(inner.last + 1), koJXAutoConcurrency, koJXAnyProcessorGroup,
          [&](const RowRange& part) {
            for (int row = part.begin(); row < part.end(); ++row) {
              CompositeRowTo422Output(state, row, Saturate<int>(-rows.first));
            }
          });
}
