// Pixel formats as types, for row converters and look-up kernels: where each sample lies and which codes mean black
// and white. The arithmetic is the user's, since it differs from one to the next.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "jx/base/memory.h"
#include "jx/format/format_info.h"
#include "jx/format/format_uids.h"

namespace kojx {

/// How a channel's codes relate to its normalised value. The scale towards that value is a rounded reciprocal, so video
/// white decodes to the float just below 1.
struct Levels {
  int zero;  ///< The code of 0.0: black, transparent, or neutral chroma.
  int span;  ///< The number of codes from 0.0 to 1.0.

  constexpr float DecodeScale() const { return 1.0f / static_cast<float>(span); }
  constexpr float DecodeOffset() const { return static_cast<float>(-zero) / static_cast<float>(span); }
  constexpr float EncodeScale() const { return static_cast<float>(span); }
  constexpr float EncodeOffset() const { return static_cast<float>(zero); }
  constexpr bool operator==(const Levels&) const = default;
};

/// A type of sample with the levels of each kind of channel. Alpha is full range in all of them.
template <class SampleType, int kOne, Levels kRgbOrLuma = Levels{0, kOne}, Levels kCbOrCr = kRgbOrLuma>
struct Coding {
  using Sample = SampleType;
  static constexpr Levels kColor = kRgbOrLuma;
  static constexpr Levels kLuma = kRgbOrLuma;
  static constexpr Levels kChroma = kCbOrCr;
  static constexpr Levels kAlpha = {0, kOne};
  static constexpr Sample kOpaque = kOne;
  static constexpr bool kVideoLevels = kColor != kAlpha;
};

namespace coding {
using Full8 = Coding<uint8_t, 255>;
using Video8 = Coding<uint8_t, 255, Levels{16, 219}, Levels{128, 224}>;
using Full10 = Coding<uint16_t, 1023>;
using Video10 = Coding<uint16_t, 1023, Levels{64, 876}, Levels{512, 896}>;
using Full16 = Coding<uint16_t, 65535>;
using Video16 = Coding<uint16_t, 65535, Levels{16 * 257, 219 * 257}>;
using Video10_6 = Coding<uint16_t, 65535, Levels{64 * 64, 876 * 64}, Levels{512 * 64, 896 * 64}>;
using S2_14 = Coding<int16_t, 16384>;
using Float = Coding<float, 1>;
}  // namespace coding

/// A colour, or a weight or an offset for each of its components.
template <class Number>
struct Rgb {
  Number red;
  Number green;
  Number blue;
};

/// The place of each component within a pixel.
struct ComponentPlaces {
  static constexpr int kAbsent = -1;
  int red;
  int green;
  int blue;
  int alpha = kAbsent;
  constexpr bool operator==(const ComponentPlaces&) const = default;
};

namespace order {
inline constexpr ComponentPlaces kRgb = {0, 1, 2};
inline constexpr ComponentPlaces kBgr = {2, 1, 0};
inline constexpr ComponentPlaces kRgba = {0, 1, 2, 3};
inline constexpr ComponentPlaces kBgra = {2, 1, 0, 3};
inline constexpr ComponentPlaces kArgb = {1, 2, 3, 0};
}  // namespace order

/// RGB with one whole sample for each component.
template <const _hmwUID& kFormat, class SampleCoding, ComponentPlaces kPlaces,
          std::endian kEndian = std::endian::little>
struct InterleavedRgb : SampleCoding {
  using Sample = typename SampleCoding::Sample;
  static constexpr const _hmwUID* kUid = &kFormat;
  static constexpr bool kPacked = false;
  static constexpr bool kBigEndian = kEndian == std::endian::big;
  static constexpr ComponentPlaces kOrder = kPlaces;
  static constexpr bool kHasAlpha = kOrder.alpha != ComponentPlaces::kAbsent;
  static constexpr int kComponents = kHasAlpha ? 4 : 3;

  /// One pixel as it is stored.
  using pixel_type = std::array<Sample, kComponents>;
  /// Red, green, blue and alpha, in the processor's byte order.
  using Codes = std::array<Sample, 4>;

  /// Reads a pixel at any address. One without alpha is opaque.
  static Codes Load(const void* pixel) {
    const auto sample = [pixel](int place) {
      return Swapped(LoadUnaligned<Sample>(static_cast<const char*>(pixel) + place * sizeof(Sample)));
    };
    const Sample alpha = kHasAlpha ? sample(kOrder.alpha) : SampleCoding::kOpaque;
    return {sample(kOrder.red), sample(kOrder.green), sample(kOrder.blue), alpha};
  }

  /// Writes a pixel at any address.
  static void Store(void* pixel, const Codes& codes) {
    const auto put = [pixel](int place, Sample code) {
      StoreUnaligned(static_cast<char*>(pixel) + place * sizeof(Sample), Swapped(code));
    };
    put(kOrder.red, codes[0]);
    put(kOrder.green, codes[1]);
    put(kOrder.blue, codes[2]);
    if constexpr (kHasAlpha) put(kOrder.alpha, codes[3]);
  }

 private:
  static constexpr Sample Swapped(Sample sample) {
    if constexpr (kBigEndian) return __builtin_bswap16(sample);
    return sample;
  }
};

/// Three 10-bit codes in a 32-bit word, the first in bits 31 to 22. Bits 1 and 0 are written as 0 and never read. The
/// word holds the colour of one packed RGB pixel, or three neighbouring samples of its alpha plane or of 10-bit mono.
template <std::endian kEndian>
struct Packed10Word {
  static constexpr int kSlots = 3;
  static constexpr uint32_t kMask = 0x3FF;
  using Slots = std::array<uint16_t, kSlots>;

  static constexpr int Shift(int slot) { return 22 - 10 * slot; }

  static Slots Load(const void* address) {
    const uint32_t word = Swapped(LoadUnaligned<uint32_t>(address));
    const auto code = [word](int slot) { return static_cast<uint16_t>(word >> Shift(slot) & kMask); };
    return {code(0), code(1), code(2)};
  }

  /// No code may exceed 1023.
  static void Store(void* address, const Slots& codes) {
    const auto field = [&codes](int slot) { return uint32_t{codes[slot]} << Shift(slot); };
    StoreUnaligned(address, Swapped(field(0) | field(1) | field(2)));
  }

 private:
  static constexpr uint32_t Swapped(uint32_t word) {
    return kEndian == std::endian::big ? __builtin_bswap32(word) : word;
  }
};

/// Where a word of any packing keeps its three 10-bit codes: those of Packed10Word from the highest bits down, those of
/// V210 from the lowest bits up, in a word stored little- or big-endian. Its two other bits belong to no code.
struct PackedCodeLayout {
  int first_shift;
  int step;
  bool big_endian;

  static constexpr int kSlots = 3;
  static constexpr uint32_t kCodeBits = 0x3FF;

  constexpr int Shift(int slot) const { return first_shift + step * slot; }

  /// The bits of slots `begin` to `end` - 1 as they lie in memory, that is in a little-endian load of the stored word.
  /// The two bits of no code go with the last slot, so that a word is whole with all three.
  constexpr uint32_t StoredBits(int begin, int end) const {
    uint32_t bits = 0;
    for (int slot = begin; slot < end; ++slot) bits |= kCodeBits << Shift(slot);
    if (end == kSlots) bits |= ~((kCodeBits << Shift(0)) | (kCodeBits << Shift(1)) | (kCodeBits << Shift(2)));
    return big_endian ? __builtin_bswap32(bits) : bits;
  }

  /// The code in `slot` of a stored word, loaded little-endian.
  constexpr uint32_t Code(uint32_t stored, int slot) const {
    return (big_endian ? __builtin_bswap32(stored) : stored) >> Shift(slot) & kCodeBits;
  }
  /// `code` at `slot` of a stored word whose other bits are 0.
  constexpr uint32_t Placed(uint32_t code, int slot) const {
    const uint32_t bits = (code & kCodeBits) << Shift(slot);
    return big_endian ? __builtin_bswap32(bits) : bits;
  }

  /// The three codes from slot `phase` of a stored word on, running into the next stored word, as one stored word
  /// whose two bits of no code are 0: Placed(Code(...)) slot by slot, in shifts that a constant layout and phase fix.
  constexpr uint32_t Following(uint32_t stored, uint32_t next, int phase) const {
    constexpr int kWordCodeBits = 10 * kSlots;
    constexpr uint32_t kWordCodes = (uint32_t{1} << kWordCodeBits) - 1;
    const int lowest = Shift(step > 0 ? 0 : kSlots - 1);
    const uint32_t first = Value(stored) >> lowest & kWordCodes;
    const uint32_t second = Value(next) >> lowest & kWordCodes;
    // Slot 0 lies at the low end of the codes where they rise with the bits, and at the high end where they fall.
    const int moved = 10 * phase;
    const uint32_t codes = step > 0 ? first >> moved | second << (kWordCodeBits - moved)
                                    : first << moved | second >> (kWordCodeBits - moved);
    return Value((codes & kWordCodes) << lowest);
  }

 private:
  /// A stored word as a number, and back.
  constexpr uint32_t Value(uint32_t stored) const { return big_endian ? __builtin_bswap32(stored) : stored; }
};

template <std::endian kEndian>
inline constexpr PackedCodeLayout kPacked10Layout = {Packed10Word<kEndian>::Shift(0),
                                                     Packed10Word<kEndian>::Shift(1) - Packed10Word<kEndian>::Shift(0),
                                                     kEndian == std::endian::big};
inline constexpr PackedCodeLayout kV210Layout = {0, 10, false};

/// The layout of the words of a packed channel kind; null for any other kind.
constexpr const PackedCodeLayout* PackedCodeLayoutOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::kV210:
      return &kV210Layout;
    case ChannelKind::k10BE:
      return &kPacked10Layout<std::endian::big>;
    case ChannelKind::k10LE:
      return &kPacked10Layout<std::endian::little>;
    default:
      return nullptr;
  }
}

/// RGB with one word for each pixel. The RGBA formats differ only in having an alpha plane beside it, which Load and
/// Store know nothing of: a loaded pixel is opaque.
template <const _hmwUID& kFormat, class SampleCoding, std::endian kEndian>
struct PackedRgb : SampleCoding {
  static constexpr const _hmwUID* kUid = &kFormat;
  static constexpr bool kPacked = true;
  static constexpr bool kBigEndian = kEndian == std::endian::big;
  static constexpr bool kHasAlpha = false;
  static constexpr int kComponents = 3;

  using pixel_type = uint32_t;
  using Word = Packed10Word<kEndian>;
  using Codes = std::array<uint16_t, 4>;

  static Codes Load(const void* pixel) {
    const auto [red, green, blue] = Word::Load(pixel);
    return {red, green, blue, SampleCoding::kOpaque};
  }
  static void Store(void* pixel, const Codes& codes) { Word::Store(pixel, {codes[0], codes[1], codes[2]}); }
};

/// YCbCr 4:2:2, whatever its matrix. A row is addressed by its samples, or by its words if they are packed.
template <class SampleCoding, bool kCbFirst = true, class Element = typename SampleCoding::Sample>
struct Ycc422 : SampleCoding {
  using pixel_type = Element;
  /// A pair of pixels is Cb Y0 Cr Y1; otherwise it is Y0 Cb Y1 Cr.
  static constexpr bool kChromaFirst = kCbFirst;
};

// clang-format off
struct SpecFormatRGBA_RAW_32       : InterleavedRgb<OXELUID_RGBA_RAW_32,       coding::Full8,     order::kRgba> {};
struct SpecFormatBGRA_RAW_32       : InterleavedRgb<OXELUID_BGRA_RAW_32,       coding::Full8,     order::kBgra> {};
struct SpecFormatRGB_RAW_24        : InterleavedRgb<OXELUID_RGB_RAW_24,        coding::Full8,     order::kRgb> {};
struct SpecFormatBGR_RAW_24        : InterleavedRgb<OXELUID_BGR_RAW_24,        coding::Full8,     order::kBgr> {};
struct SpecFormatRGBA_RAW_32_VIDEO : InterleavedRgb<OXELUID_RGBA_RAW_32_VIDEO, coding::Video8,    order::kRgba> {};
struct SpecFormatBGRA_RAW_32_VIDEO : InterleavedRgb<OXELUID_BGRA_RAW_32_VIDEO, coding::Video8,    order::kBgra> {};
struct SpecFormatRGB_RAW_24_VIDEO  : InterleavedRgb<OXELUID_RGB_RAW_24_VIDEO,  coding::Video8,    order::kRgb> {};
struct SpecFormatBGR_RAW_24_VIDEO  : InterleavedRgb<OXELUID_BGR_RAW_24_VIDEO,  coding::Video8,    order::kBgr> {};
struct SpecFormatRGBA_S2_14        : InterleavedRgb<OXELUID_RGBA_S2_14,        coding::S2_14,     order::kRgba> {};
struct SpecFormatBGRA_S2_14        : InterleavedRgb<OXELUID_BGRA_S2_14,        coding::S2_14,     order::kBgra> {};
struct SpecFormatRGB_S2_14         : InterleavedRgb<OXELUID_RGB_S2_14,         coding::S2_14,     order::kRgb> {};
struct SpecFormatRGBA_FLOAT        : InterleavedRgb<OXELUID_RGBA_FLOAT,        coding::Float,     order::kRgba> {};
struct SpecFormatRGB_FLOAT         : InterleavedRgb<OXELUID_RGB_FLOAT,         coding::Float,     order::kRgb> {};
struct SpecFormatRGBA_10_6         : InterleavedRgb<OXELUID_RGBA_10_6,         coding::Video10_6, order::kRgba> {};
struct SpecFormatBGRA_10_6         : InterleavedRgb<OXELUID_BGRA_10_6,         coding::Video10_6, order::kBgra> {};
struct SpecFormatRGB_10_6          : InterleavedRgb<OXELUID_RGB_10_6,          coding::Video10_6, order::kRgb> {};
struct SpecFormatRGBA_16           : InterleavedRgb<OXELUID_RGBA_16,           coding::Full16,    order::kRgba> {};
struct SpecFormatBGRA_16           : InterleavedRgb<OXELUID_BGRA_16,           coding::Full16,    order::kBgra> {};
struct SpecFormatRGB_16            : InterleavedRgb<OXELUID_RGB_16,            coding::Full16,    order::kRgb> {};
struct SpecFormatRGBA_16_QTVIDEO   : InterleavedRgb<OXELUID_RGBA_16_QTVIDEO,   coding::Video16,   order::kRgba> {};
struct SpecFormatBGRA_16_QTVIDEO   : InterleavedRgb<OXELUID_BGRA_16_QTVIDEO,   coding::Video16,   order::kBgra> {};

template <const _hmwUID& kFormat, class SampleCoding, ComponentPlaces kPlaces>
using BigEndianRgb = InterleavedRgb<kFormat, SampleCoding, kPlaces, std::endian::big>;

struct SpecFormatRGBA_16BE         : BigEndianRgb<OXELUID_RGBA_16BE,         coding::Full16,  order::kRgba> {};
struct SpecFormatARGB_16BE         : BigEndianRgb<OXELUID_ARGB_16BE,         coding::Full16,  order::kArgb> {};
struct SpecFormatARGB_16BE_QTVIDEO : BigEndianRgb<OXELUID_ARGB_16BE_QTVIDEO, coding::Video16, order::kArgb> {};
struct SpecFormatRGB_16BE_QTVIDEO  : BigEndianRgb<OXELUID_RGB_16BE_QTVIDEO,  coding::Video16, order::kRgb> {};

struct SpecFormatRGB_10LE        : PackedRgb<OXELUID_RGB_10LE,        coding::Full10,  std::endian::little> {};
struct SpecFormatRGBA_10LE       : PackedRgb<OXELUID_RGBA_10LE,       coding::Full10,  std::endian::little> {};
struct SpecFormatRGB_10BE        : PackedRgb<OXELUID_RGB_10BE,        coding::Full10,  std::endian::big> {};
struct SpecFormatRGBA_10BE       : PackedRgb<OXELUID_RGBA_10BE,       coding::Full10,  std::endian::big> {};
struct SpecFormatRGB_10LE_VIDEO  : PackedRgb<OXELUID_RGB_10LE_VIDEO,  coding::Video10, std::endian::little> {};
struct SpecFormatRGBA_10LE_VIDEO : PackedRgb<OXELUID_RGBA_10LE_VIDEO, coding::Video10, std::endian::little> {};
struct SpecFormatRGB_10BE_VIDEO  : PackedRgb<OXELUID_RGB_10BE_VIDEO,  coding::Video10, std::endian::big> {};
struct SpecFormatRGBA_10BE_VIDEO : PackedRgb<OXELUID_RGBA_10BE_VIDEO, coding::Video10, std::endian::big> {};

struct SpecFormatCbYCrY_CYCY_8 : Ycc422<coding::Video8> {};
struct SpecFormatCbYCrY_YCYC_8 : Ycc422<coding::Video8, false> {};
struct SpecFormatCbYCrY_S2_14  : Ycc422<coding::S2_14> {};
struct SpecFormatCbYCrY_10_6   : Ycc422<coding::Video10_6> {};
struct SpecFormatCbYCrY_FLOAT  : Ycc422<coding::Float> {};
struct SpecFormatCbYCrY_V210   : Ycc422<coding::Video10, true, uint32_t> {};
// clang-format on

/// Stands for an image that is not there, such as the mask of a run without one.
struct SpecFormatNULL {
  using pixel_type = void;
};

}  // namespace kojx
