// YCbCr 4:2:2 from one depth or sample order to another, within one matrix.
#include <algorithm>
#include <type_traits>

#include "convert/rgb/linear_row.h"
#include "convert/ycc/pair_mapper.h"
#include "convert/ycc/sample_rows.h"
#include "jx/convert/error_diffusion.h"

namespace kojx::convert {
namespace {

using coding::Video8;

/// Dithers `width` pixels of deeper samples, which are chroma first, to bytes.
template <class From>
void DiffusePairs(const typename From::Sample* in, uint8_t* out, int width, const LayoutConversion& conversion,
                  const RowDither& dither) {
  // Luma, Cb and Cr each start from their own number, so their errors run independently along the
  // row.
  const double luma_start = dither.Number(kLumaChannel);
  const double cb_start = dither.Number(kCbChannel);
  const double cr_start = dither.Number(kCrChannel);
  const int chroma_first = conversion.OutputOrder() == kChromaFirst;
  if constexpr (std::is_same_v<From, coding::Float>) {
    koJXLinearTransformYUVToUbyteWithErrorDiffusion<koJXFormatFloat_SSE2>(
        conversion.use_sse2, in, out, width, kPairGains<From, Video8>.data(), kPairOffsets<From, Video8>.data(),
        luma_start, cb_start, cr_start, 1, chroma_first);
  } else {
    using Format = std::conditional_t<std::is_same_v<From, coding::S2_14>, koJXFormatS2_14_SSE2, koJXFormat10_6_SSE2>;
    // The integer kernel takes gains and offsets in 16.16, so a gain of 0.5 is passed as 32768.
    // The maps are constants, so this rounding happens at compile time.
    constexpr auto fixed = [](float value) { return oxelRnd(value * 65536.0); };
    constexpr LevelMap kLuma = kLumaMap<From, Video8>;
    constexpr LevelMap kChroma = kChromaMap<From, Video8>;
    koJXLinearTransformYUVToUbyteWithErrorDiffusionFP16<Format>(
        conversion.use_sse2, in, out, width, fixed(kLuma.gain), fixed(kLuma.offset), fixed(kChroma.gain),
        fixed(kChroma.offset), luma_start, cb_start, cr_start, 1, chroma_first);
  }
}

// ---- Among 8-bit, S2.14, 10.6 and float

template <class From, class To>
void ChangeDepth(const Row& row, const LayoutConversion& conversion, [[maybe_unused]] const RowDither& dither) {
  const auto* in = row.In<typename From::Sample>();
  auto* out = row.Out<typename To::Sample>();
  const bool swap = conversion.InputOrder() != conversion.OutputOrder();
  // A 4:2:2 pixel has two samples, its luma and one of the pair's two chroma values.
  const int count = 2 * row.width;

  // Equal codings need no arithmetic, so dither is ignored here and at most the order within the
  // pairs changes.
  if constexpr (std::is_same_v<From, To>) {
    CopyPairs(in, out, row.width, swap);
  } else if constexpr (!std::is_same_v<To, Video8>) {
    // Dither is also ignored for outputs deeper than a byte. The gains are laid out as Cb, Y, Cr,
    // Y, and the swap is left to the row function.
    LinearTransformRow(conversion.use_sse2, in, out, count, kPairGains<From, To>.data(), kPairOffsets<From, To>.data(),
                       swap);
  } else if (dither) {
    DiffusePairs<From>(in, out, row.width, conversion, dither);
  } else {
    if constexpr (std::is_same_v<From, coding::Video10_6>) {
      // A 10.6 code is 256 times its 8-bit counterpart, so half is added and eight bits are
      // dropped: 32896 gives 129. The code 65535 rounds up to 256, which no byte holds, hence the
      // saturation.
      for (int i = 0; i < count; ++i) out[i] = Saturate<uint8_t>(ShiftHalfUp(int{in[i]}, 8));
    } else {
      LinearTransformRow(conversion.use_sse2, in, out, count, kPairGains<From, To>.data(),
                         kPairOffsets<From, To>.data());
    }
    // Both branches above write chroma first, the order of the deeper samples. A luma-first output
    // is then put right in place.
    CopyPairs(out, out, row.width, swap);
  }
}

// ---- To and from V210. The last pixel of an odd width is not written.

/// Goes through normalised values, so it rounds twice where ChangeDepth rounds once.
template <class From, class To>
struct ThroughUnit {
  // Even lanes hold chroma and odd lanes luma, so one table of four serves a whole pair. Decoding
  // takes codes to normalised values and encoding takes those to the output's codes.
  static constexpr PairValues kDecodeGains = PerSample(From::kChroma.DecodeScale(), From::kLuma.DecodeScale());
  static constexpr PairValues kDecodeOffsets = PerSample(From::kChroma.DecodeOffset(), From::kLuma.DecodeOffset());
  static constexpr PairValues kEncodeGains = PerSample(To::kChroma.EncodeScale(), To::kLuma.EncodeScale());
  static constexpr PairValues kEncodeOffsets = PerSample(To::kChroma.EncodeOffset(), To::kLuma.EncodeOffset());

  __m128 operator()(__m128 pair) const {
    using sse2::LoadFloats;
    const __m128 unit = pair * LoadFloats(kDecodeGains.data()) + LoadFloats(kDecodeOffsets.data());
    return unit * LoadFloats(kEncodeGains.data()) + LoadFloats(kEncodeOffsets.data());
  }

  // The scalar form keeps the vector form's order of operations. Changing one alone could make
  // pixels differ between the blocks and the rest of a row.
  PairValues operator()(PairValues pair) const {
    for (size_t i = 0; i < pair.size(); ++i) {
      pair[i] = (pair[i] * kDecodeGains[i] + kDecodeOffsets[i]) * kEncodeGains[i] + kEncodeOffsets[i];
    }
    return pair;
  }
};

template <class From, class To>
void Repack(const Row& row, const LayoutConversion& conversion) {
  // With bytes on the other side, a group is a vector block only if a pair follows it.
  constexpr int kReserve = std::is_same_v<From, Video8> || std::is_same_v<To, Video8> ? 2 : 0;
  // With bytes on one side and groups of six pixels, a width of 12 gives one vector group, since
  // (12 - 2) / 6 is 1, while 14 gives two. The pixels after the last vector group are left to the
  // mapper's scalar path.
  const int groups = conversion.use_sse2 ? std::max(row.width - kReserve, 0) / kV210GroupWidth : 0;
  const PairMapper<From, To> mapper(row, conversion);
  mapper.Run(ThroughUnit<From, To>(), groups * kV210GroupWidth);
  // Committing the paired width rather than the row's width is what leaves the last pixel of an
  // odd row unwritten.
  mapper.Commit(mapper.PairedWidth());
}

// Works in two passes: the row is unpacked to floats in scratch, then those are diffused to bytes.
// Only the copied Row points at scratch, so the second pass still finds the real output in the
// original.
void DitherFromV210(const Row& row, const LayoutConversion& conversion, const RowDither& dither) {
  Row to_floats = row;
  to_floats.out = row.Scratch<uint8_t>(kFloatScratch);
  const LayoutConversion unpacking = {{.from = conversion.from,
                                       .to = FindFormat(OXELUID_CbYCrY_FLOAT),
                                       .columns = conversion.columns,
                                       .use_sse2 = conversion.use_sse2,
                                       .filter = false},
                                      conversion.output_image_width};
  Repack<coding::Video10, coding::Float>(to_floats, unpacking);
  // The original conversion is passed here, not the unpacking one, because it knows the byte order
  // of the output. Masking the low bit drops an unpaired pixel, so a width of 7 dithers 6.
  DiffusePairs<coding::Float>(to_floats.Out<float>(), row.out, row.width & ~1, conversion, dither);
}

}  // namespace

void UnpackLoneV210Pixel(const uint8_t* group, int column, float* cb_y) {
  uint16_t codes[2 * kV210GroupWidth];
  // The count ends at the pixel's own Y: for column 2 it is 6 codes, of which the last two are its
  // Cb and Y. The column has to be even, as it is for the last pixel of an odd width, or the first
  // of the two would be Cr.
  UnpackV210(group, codes, 2 * ptrdiff_t{column} + 2);
  const auto code = [&](int place) { return static_cast<float>(codes[2 * column + place]); };
  // The Cr and second Y lanes are filled with zeros, and their results are dropped.
  const PairValues unit = ThroughUnit<coding::Video10, coding::Float>()(PairValues{code(0), code(1), 0, 0});
  cb_y[0] = unit[0];
  cb_y[1] = unit[1];
}

RowRoutine DepthRoutine(const LayoutConversion& conversion) {
  return WithCodings(conversion, [&]<class From, class To>(From, To) -> RowRoutine {
    // An empty routine tells the caller that this pair has no rows.
    if constexpr (kIsV210<From> && kIsV210<To>) {
      return {};
    } else {
      return [conversion](const Row& row, [[maybe_unused]] const RowDither& dither) {
        if constexpr (!kIsV210<From> && !kIsV210<To>) {
          ChangeDepth<From, To>(row, conversion, dither);
        } else if (std::is_same_v<To, Video8> && dither) {
          DitherFromV210(row, conversion, dither);
        } else {
          Repack<From, To>(row, conversion);
        }
      };
    }
  });
}

}  // namespace kojx::convert
