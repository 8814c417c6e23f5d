// The drivers of the 1-D LUT: one pixel step under the formats' policies, in one of three forms of evaluation.
//
// Where a source has few codes, the look-ups are made once for every code before the rows are walked: 1024 per
// colour of a packed 10-bit source and 256 per channel of an 8-bit source. S2.14 and float sources are looked up per
// pixel, and so is every source in a masked run. Each form is built once per run and read by every row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "jx/base/globals.h"
#include "lut/channel_mask.h"
#include "lut/interpolated_lut_avx2.h"
#include "lut/interpolated_lut_sse2.h"
#include "lut/lut_run.h"
#include "lut/lut_writers.h"

namespace kojx {

/// The record of channel `c` of `params`, which must have a table.
template <class I, class E>
InterpolatedLUT<I, E> ChannelRecord(const LutProcessParams& params, int c) {
  return {params.m_luts[c], params.m_inputMin[c], params.m_inputMax[c], params.m_halfFloatIndexed};
}

/// A record for each active channel, and the array of their addresses that the channel functions take.
template <class I, class E>
class ChannelLookups {
 public:
  using Lut = InterpolatedLUT<I, E>;

  explicit ChannelLookups(const LutProcessParams& params) : bits_(params.ActiveChannels()) {
    for (int c = 0; c < 4; ++c) {
      if (LooksUp(bits_, c)) pointers_[c] = &records_[c].emplace(ChannelRecord<I, E>(params, c));
    }
  }
  ChannelLookups(const ChannelLookups&) = delete;
  ChannelLookups& operator=(const ChannelLookups&) = delete;

  unsigned Bits() const { return bits_; }
  const Lut* const* Records() const { return pointers_.data(); }

  /// The unmasked look-up of a float pixel.
  void Apply(std::array<float, 4>& pixel) const { kFloatChannelFunctions<Lut>[bits_](pixel.data(), Records()); }

 private:
  unsigned bits_;
  std::array<std::optional<Lut>, 4> records_;
  std::array<const Lut*, 4> pointers_ = {};
};

/// Fills entry k of the tables of the active colours with the look-up of code k: as a float, or as the code that a
/// packed 10-bit output stores. The unit-linear ends add up as the channel functions do. Other tables are left alone.
template <class I, class E, class Entry>
void ComputeRGB10Lut(const LutProcessParams& params, std::array<std::vector<Entry>, 3>& tables) {
  const unsigned bits = params.ActiveChannels();
  for (int c = 0; c < 3; ++c) {
    if (!LooksUp(bits, c)) continue;
    const InterpolatedLUT<I, E> record = ChannelRecord<I, E>(params, c);
    for (uint32_t code = 0; code < 1024; ++code) {
      const float value = record.template Lookup<EndSum::kTableFirst>(static_cast<float>(code) * kTenBitStep);
      if constexpr (std::is_same_v<Entry, float>) {
        tables[c][code] = value;
      } else {
        tables[c][code] = EncodeSample<SpecFormatRGB_10LE>(value);
      }
    }
  }
}

template <class Entry>
std::array<std::vector<Entry>, 3> TenBitTables() {
  return {std::vector<Entry>(1024), std::vector<Entry>(1024), std::vector<Entry>(1024)};
}

// ---- The forms of evaluation. Each maps one pixel, and may be in place: it reads the pixel before it writes it.

/// The table of an 8-bit source: entry 4k + c is channel c's value for byte k, looked up or not.
template <class I, class E>
std::vector<float> ByteTable(const LutProcessParams& params) {
  std::vector<float> table(1024);
  const ChannelLookups<I, E> lookups(params);
  for (int code = 0; code < 256; ++code) {
    std::array<float, 4> grey;
    grey.fill(static_cast<float>(code) * kByteStep);
    lookups.Apply(grey);
    for (int c = 0; c < 4; ++c) table[4 * code + c] = grey[c];
  }
  return table;
}

/// A source with few codes, unmasked: the output sample of each code of each channel, made before the rows are walked,
/// so that a pixel costs a read for each channel. The samples come from one of three tables of look-ups, through its
/// channel functions, run once over the pixels that have one code in every channel:
/// - a packed 10-bit source into its own layout: 1024 output codes for each colour, then the code functions;
/// - a packed 10-bit source into another format: 1024 floats for each colour, the float functions, then the writer;
/// - an 8-bit source: 256 floats for each channel, the byte functions, then the writer.
/// A channel that is not looked up passes through these as it would pixel by pixel, and so do its samples here.
template <class Src, class Dst, class I, class E>
class CodeTable {
 public:
  explicit CodeTable(const LutProcessParams& params) : samples_(4 * kCodes) {
    const unsigned bits = params.ActiveChannels();
    if constexpr (Src::kPacked && std::is_same_v<Src, Dst>) {
      auto tables = TenBitTables<uint32_t>();
      ComputeRGB10Lut<I, E>(params, tables);
      const std::array<const uint32_t*, 3> addresses = {tables[0].data(), tables[1].data(), tables[2].data()};
      for (uint32_t code = 0; code < kCodes; ++code) {
        const uint32_t grey[3] = {code, code, code};
        uint32_t mapped[3];
        kTenBitCodeFunctions[bits & 7](grey, mapped, addresses.data());
        for (int c = 0; c < 3; ++c) samples_[c * kCodes + code] = static_cast<OutSample>(mapped[c]);
      }
    } else if constexpr (Src::kPacked) {
      auto tables = TenBitTables<float>();
      ComputeRGB10Lut<I, E>(params, tables);
      const std::array<const float*, 3> addresses = {tables[0].data(), tables[1].data(), tables[2].data()};
      for (uint32_t code = 0; code < kCodes; ++code) {
        const uint32_t grey[3] = {code, code, code};
        std::array<float, 4> values;
        values[3] = 1.0f;
        kTenBitChannelFunctions[bits & 7](grey, values.data(), addresses.data());
        Encode(code, values);
      }
    } else {
      const std::vector<float> table = ByteTable<I, E>(params);
      for (uint32_t code = 0; code < kCodes; ++code) {
        const uint8_t grey[4] = {uint8_t(code), uint8_t(code), uint8_t(code), uint8_t(code)};
        std::array<float, 4> values;
        kByteChannelFunctions[bits](grey, values.data(), table.data());
        Encode(code, values);
      }
      if constexpr (std::is_same_v<Dst, SpecFormatRGBA_RAW_32>) MakeWords();
    }
  }

  /// A whole row of bytes into bytes, a pixel as one word, from the words that each channel's samples store.
  void Row(const uint8_t* in, uint8_t* out, int width) const
      requires(std::is_same_v<Src, SpecFormatRGBA_RAW_32>&& std::is_same_v<Dst, SpecFormatRGBA_RAW_32>) {
    const uint32_t* words = words_.data();
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = LoadUnaligned<uint32_t>(in + 4 * x);
      const uint32_t mapped = (words[pixel & 0xFF] | words[256 + (pixel >> 8 & 0xFF)]) |
                              (words[512 + (pixel >> 16 & 0xFF)] | words[768 + (pixel >> 24)]);
      StoreUnaligned(out + 4 * x, mapped);
    }
  }

  void operator()(const uint8_t* in, uint8_t* out, const uint8_t*, int) const {
    typename Dst::Codes codes;
    if constexpr (Src::kPacked) {
      const auto source = Src::Word::Load(in);
      for (int c = 0; c < 3; ++c) codes[c] = samples_[c * kCodes + source[c]];
      codes[3] = samples_[3 * kCodes];  // Every code's alpha is that of 1.0.
    } else {
      for (int c = 0; c < 4; ++c) codes[c] = samples_[c * kCodes + in[c]];
    }
    Dst::Store(out, codes);
  }

 private:
  using OutSample = typename Dst::Codes::value_type;
  static constexpr uint32_t kCodes = Src::kPacked ? 1024 : 256;

  void Encode(uint32_t code, const std::array<float, 4>& values) {
    for (int c = 0; c < 4; ++c) {
      if constexpr (kIsFloat<Dst>) {
        samples_[c * kCodes + code] = values[c];
      } else {
        samples_[c * kCodes + code] = EncodeSample<Dst>(values[c]);
      }
    }
  }

  /// For bytes into bytes: the pixel that Dst::Store makes of channel c's sample of byte k alone, the other channels
  /// 0, at 256 c + k. The four words of a pixel's bytes, one for each channel, OR to the pixel that operator() stores.
  void MakeWords() {
    words_.resize(4 * kCodes);
    for (int c = 0; c < 4; ++c) {
      for (uint32_t code = 0; code < kCodes; ++code) {
        typename Dst::Codes codes = {};
        codes[c] = samples_[c * kCodes + code];
        uint8_t pixel[4];
        Dst::Store(pixel, codes);
        words_[c * kCodes + code] = LoadUnaligned<uint32_t>(pixel);
      }
    }
  }

  std::vector<OutSample> samples_;  ///< Channel c's sample of code k at c * kCodes + k.
  std::vector<uint32_t> words_;
};

/// An S2.14 or float source, unmasked: the records per pixel, in vector lanes unless the tables are read at half-float
/// codes.
template <class Src, class Dst, class I, class E>
class PixelLookups {
 public:
  explicit PixelLookups(const LutProcessParams& params) : lookups_(params) {
    if (params.m_useSse2 && !params.m_halfFloatIndexed) lanes_.emplace(lookups_.Records());
  }

  void operator()(const uint8_t* in, uint8_t* out, const uint8_t*, int) const {
    std::array<float, 4> values = DecodePixel<Src>(in);
    if (lanes_) {
      lanes_->Apply(values.data(), lookups_.Records());
    } else {
      lookups_.Apply(values);
    }
    WritePixel<Dst>(out, values);
  }

  /// A whole row, which the lanes take four pixels at a time; `in` and `out` may be the same.
  void Row(const uint8_t* in, uint8_t* out, int width) const {
    const auto decode = [in](int x) { return DecodePixel<Src>(in + x * kPixelBytes<Src>); };
    const auto write = [out](int x, const std::array<float, 4>& values) {
      WritePixel<Dst>(out + x * kPixelBytes<Dst>, values);
    };
    if constexpr (kIsFloat<Src> && kIsFloat<Dst>) {
      if (lanes_) {
        const auto* from = reinterpret_cast<const float*>(in);
        auto* to = reinterpret_cast<float*>(out);
        const int x = UseAvx2() ? LaneLookupsAvx2<I, E>(*lanes_).Row(width, from, to) : 0;
        return lanes_->ApplyFloatRow(width - x, from + 4 * x, to + 4 * x, lookups_.Records());
      }
    }
    if (lanes_) {
      lanes_->ApplyRow(width, decode, write, lookups_.Records());
    } else {
      for (int x = 0; x < width; ++x) (*this)(in + x * kPixelBytes<Src>, out + x * kPixelBytes<Dst>, nullptr, x);
    }
  }

 private:
  ChannelLookups<I, E> lookups_;
  std::optional<LaneLookups<I, E>> lanes_;
};

/// Any source with a mask. Every channel's NaN is replaced first, whether the channel is looked up or not.
template <class Src, class Dst, class I, class E>
class MaskedLookups {
 public:
  explicit MaskedLookups(const LutProcessParams& params) : lookups_(params) {}

  void operator()(const uint8_t* in, uint8_t* out, const uint8_t* mask_row, int x) const {
    const float weight = MaskWeightAt<Dst>(mask_row, x);
    std::array<float, 4> values = DecodePixel<Src>(in);
    for (int c = 0; c < 4; ++c) {
      const float input = WithoutNaN(values[c]);
      const auto* record = lookups_.Records()[c];
      values[c] = record ? MaskedMix(input, record->template Lookup<EndSum::kInputFirst>(input), weight) : input;
    }
    WritePixel<Dst>(out, values);
  }

 private:
  ChannelLookups<I, E> lookups_;
};

// ---- The walk

template <class Src, class Dst, class Form>
RunStatus WalkPixels(const BufferRowAccessor& source, const BufferRowAccessor& destination, const koJXImageHelper* mask,
                     const LutProcessParams& params, const Form& form) {
  const RunSettings settings = {.mode = destination.m_processingMode,
                                .concurrency = static_cast<unsigned>(params.m_concurrency),
                                .processor_group = params.m_processorGroup};
  const RowImages images = {
      .region = destination.m_region, .out = destination.m_pImageHelper, .in = source.m_pImageHelper, .mask = mask};
  return WalkRows(settings, images, {.poll = Poll::kNever, .parallel = true}, [&form](const Row& row) {
    const uint8_t* in = row.in;
    uint8_t* out = row.out;
    if constexpr (requires { form.Row(in, out, row.width); }) {
      form.Row(in, out, row.width);
    } else {
      for (int x = 0; x < row.width; ++x, in += kPixelBytes<Src>, out += kPixelBytes<Dst>) {
        form(in, out, row.mask.samples, x);
      }
    }
  });
}

template <class Src, class Dst, class I, class E>
RunStatus LUTProcessImage(BufferRowAccessor source, BufferRowAccessor destination, MaskRowAccessor mask,
                          LutProcessParams& params) {
  if (mask.m_hasMask) {
    // A packed mask is read a word at a time, whatever its channel.
    if constexpr (Dst::kPacked) mask.m_imageHelper.m_ChannelIndex = 0;
    const MaskedLookups<Src, Dst, I, E> form(params);
    return WalkPixels<Src, Dst>(source, destination, &mask.m_imageHelper, params, form);
  }
  const auto walk = [&](const auto& form) { return WalkPixels<Src, Dst>(source, destination, nullptr, params, form); };
  if constexpr (Src::kPacked || std::is_same_v<Src, SpecFormatRGBA_RAW_32>) {
    return walk(CodeTable<Src, Dst, I, E>(params));
  } else {
    return walk(PixelLookups<Src, Dst, I, E>(params));
  }
}

// ---- The drivers, instantiated a source format at a time

/// The six drivers from one format into another: both look-ups under each of the three extrapolations.
template <class Src, class Dst>
constexpr std::array<LUTProcessDriver, 6> DriversFromTo() {
  return {&LUTProcessImage<Src, Dst, LinearInterpolationStrategy, UnitLinearExtrapolationStrategy>,
          &LUTProcessImage<Src, Dst, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>,
          &LUTProcessImage<Src, Dst, LinearInterpolationStrategy, LinearExtrapolationStrategy>,
          &LUTProcessImage<Src, Dst, NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>,
          &LUTProcessImage<Src, Dst, LinearInterpolationStrategy, ClampExtrapolationStrategy>,
          &LUTProcessImage<Src, Dst, NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>};
}

using SourceDrivers = std::array<std::array<LUTProcessDriver, 6>, 5>;

/// Every driver from `Src`. Its explicit instantiation in a source's own file compiles that source's thirty drivers
/// apart from the others'.
template <class Src>
SourceDrivers DriversFromSource() {
  return {DriversFromTo<Src, SpecFormatRGBA_FLOAT>(), DriversFromTo<Src, SpecFormatRGBA_RAW_32>(),
          DriversFromTo<Src, SpecFormatRGBA_S2_14>(), DriversFromTo<Src, SpecFormatRGB_10LE>(),
          DriversFromTo<Src, SpecFormatRGB_10BE>()};
}

}  // namespace kojx
