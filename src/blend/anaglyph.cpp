/*
 * Merges two views of a scene into one picture for coloured glasses, with some colour channels
 * from one view and the rest from the other. DoEffect dispatches on the format of input A: RGBA
 * pixels are combined directly, 4:2:2 pairs are decoded to RGB, combined and encoded again, and
 * mono rows are filled with unity. Both colour paths meet in Combine, and all three go through
 * Run, which forms the settings once and hands them to a row kernel. Rows may run in parallel, so
 * the kernels only read the settings and the codec.
 */
#include "jx/blend/anaglyph.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "blend/two_views.h"
#include "jx/base/uid_list.h"
#include "jx/color/color_transform.h"
#include "jx/pixel/format_traits.h"
#include "jx/pixel/pair_layout.h"
#include "jx/pixel/sample_mix.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::blend;

namespace {

struct Settings {
  koJXAnaglyphMode mode;
  bool mono;
  Background background;
  // Tells CombinePixels where red and blue are. The 4:2:2 kernel goes by `layout` instead.
  bool blue_first;
  PairLayout layout;
};

// The weights add up to 1, so a neutral colour keeps its value. Pure red of 255 gives 0.299 * 255
// = 76.245, so 76 in all three channels.
template <class Value>
Rgb<Value> Gray(const Rgb<Value>& color) {
  const Value luma = RoundToSample<Value>(0.299f * color.red + 0.587f * color.green + 0.114f * color.blue);
  return {luma, luma, luma};
}

/// `blue_of(second)` is what the blue lens of amber and blue glasses gets.
template <class Value, class BlueOf>
Rgb<Value> Combine(Rgb<Value> first, Rgb<Value> second, const Settings& settings, const BlueOf& blue_of) {
  // Returns before the test of `mono`, which therefore has no effect in this mode.
  if (settings.mode == koJXAnaglyphAmberBlue) return {first.red, first.green, blue_of(second)};
  if (settings.mono) {
    first = Gray(first);
    second = Gray(second);
  }
  if (settings.mode == koJXAnaglyphRedCyan) return {first.red, second.green, second.blue};
  // The one mode that is left. Any value that is not one of the two modes above ends up here too,
  // so IsKnown has to have passed before.
  return {second.red, first.green, second.blue};
}

// ---- RGBA

template <class T>
void CombinePixels(const Row& row, const Settings& settings) {
  // Green is at index 1 in both orders. Blue first gives red = 2 and blue = 0, otherwise it is the
  // reverse.
  const int red = settings.blue_first ? 2 : 0;
  const int blue = 2 - red;
  const auto color_of = [&](const T* pixel) { return Rgb<T>{pixel[red], pixel[1], pixel[blue]}; };
  const auto blue_of = [](const Rgb<T>& view) {
    // These weights add up to 1 as well: a view of (100, 200, 50) gives 300 * 0.15 + 50 * 0.7 =
    // 80.
    return RoundToSample<T>((view.red + view.green) * 0.15f + view.blue * 0.7f);
  };

  for (int x = 0; x < row.width; ++x) {
    const ptrdiff_t index = ptrdiff_t{4} * x;
    const Rgb<T> color = Combine(color_of(row.In<T>() + index), color_of(row.InB<T>() + index), settings, blue_of);
    // Red and blue follow separately because their places depend on the format.
    T result[4] = {0, color.green, 0, koJXFormat<T>::kUnity};
    result[red] = color.red;
    result[blue] = color.blue;
    settings.background.Store(row, x, result);
  }
}

// ---- YCbCr

/// Takes samples of T to RGB that is not limited to any range, and back to legal levels.
template <class T>
class YccCodec {
 public:
  static constexpr bool kIsFloat = std::is_floating_point_v<T>;
  using Value = std::conditional_t<kIsFloat, float, int32_t>;

  explicit YccCodec(bool rec709) {
    Quantize(StoredYccToRgb<T>(rec709), to_rgb_);
    Quantize(StoredRgbToYcc<T>(rec709), to_ycc_);
  }

  // The matrix rows stand for luma, Cb, Cr and the constant. Red does not depend on Cb, nor blue
  // on Cr, so those products are left out. Nothing is clamped here, so a colour may be negative or
  // above unity until it is encoded.
  Rgb<Value> Decode(T luma, T cb, T cr) const {
    const Matrix& m = to_rgb_;
    return {Descaled(luma * m[0][0] + cr * m[2][0] + m[3][0]),
            Descaled(luma * m[0][1] + cb * m[1][1] + cr * m[2][1] + m[3][1]),
            Descaled(luma * m[0][2] + cb * m[1][2] + m[3][2])};
  }

  T Luma(const Rgb<Value>& color) const {
    const Matrix& m = to_ycc_;
    const Sum sum = color.red * m[0][0] + color.green * m[1][0] + color.blue * m[2][0] + m[3][0];
    return T(Clamp<Value>(Descaled(sum), Format::kLumaBlack, Format::kLumaBlack + kLumaSpan));
  }
  T Cb(const Rgb<Value>& color) const { return Chroma(color, 1); }
  T Cr(const Rgb<Value>& color) const { return Chroma(color, 2); }

 private:
  using Format = koJXFormat<T>;
  using Sum = std::conditional_t<kIsFloat, float, int64_t>;
  using Matrix = Sum[4][3];  ///< A row for each input and one for the constants, a column for each output.

  // Bytes have the video ranges: 219 codes of luma above black, and 112 of chroma to each side of
  // neutral. Wider samples use unity and half of it.
  static constexpr Value kLumaSpan = sizeof(T) == 1 ? 219 : Format::kUnity;
  static constexpr Value kChromaReach = sizeof(T) == 1 ? 112 : Format::kUnity / Value{2};

  /// The half that rounds a sum goes into its constant.
  static void Quantize(const StoredMatrix& stored, Matrix& matrix) {
    constexpr int kOne = 1 << koJXAnaglyphImg::kFractionBits<T>;
    for (int column = 0; column < 3; ++column) {
      if constexpr (kIsFloat) {
        for (int term = 0; term < 4; ++term) matrix[term][column] = float(stored[term][column]);
      } else {
        for (int term = 0; term < 3; ++term) matrix[term][column] = oxelRnd(stored[term][column] * kOne);
        // Constants are stored relative to unity, so they are scaled by kUnity as well, unlike the
        // coefficients. If kOne were 256, the added half would be 128, and a sum of 384, which
        // stands for 1.5, would become 512 and shift down to 2.
        matrix[3][column] = oxelRnd(stored[3][column] * kOne * Format::kUnity) + kOne / 2;
      }
    }
  }

  static Value Descaled(Sum sum) { return Value(koJXAnaglyphImg::ShiftBitsRight<T>(nullptr, sum)); }

  T Chroma(const Rgb<Value>& color, int column) const {
    const Matrix& m = to_ycc_;
    // Float additions round at each step, so moving the constant to another place could change the
    // last bits of the result.
    const Sum sum = color.red * m[0][column] + m[3][column] + color.green * m[1][column] + color.blue * m[2][column];
    constexpr Value kNeutral = Format::kNeutralChroma;
    return T(Clamp<Value>(Descaled(sum), kNeutral - kChromaReach, kNeutral + kChromaReach));
  }

  Matrix to_rgb_;
  Matrix to_ycc_;
};

/// A pair's chroma is that of its first pixel. The second is decoded with the chroma midway to the row's next pair.
template <class T>
void CombinePairs(const Row& row, const Settings& settings, const YccCodec<T>& codec) {
  using Value = typename YccCodec<T>::Value;
  const PairLayout at = settings.layout;
  // Unlike in RGBA, this is formed in double and not rounded.
  const auto blue_of = [](const Rgb<Value>& view) {
    // The cast truncates integers: (106, 100, 50) gives 30.9 + 35 = 65.9 and so 65, where the RGBA
    // path would round to 66.
    return static_cast<Value>((double(view.red) + view.green) * 0.15 + view.blue * 0.7);
  };

  const int pairs = row.width / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const auto even_pixel = [&](const T* view) { return codec.Decode(view[at.y0], view[at.cb], view[at.cr]); };
    const auto odd_pixel = [&](const T* view) {
      // The last pair has no neighbour to the right, so its odd pixel keeps the pair's own chroma
      // instead of reading beyond the row's pairs.
      if (pair == pairs - 1) return codec.Decode(view[at.y1], view[at.cb], view[at.cr]);
      return codec.Decode(view[at.y1], AverageOfTwo(view[at.cb], view[at.cb + 4]),
                          AverageOfTwo(view[at.cr], view[at.cr + 4]));
    };
    const ptrdiff_t index = ptrdiff_t{4} * pair;
    const T* first = row.In<T>() + index;
    const T* second = row.InB<T>() + index;
    const Rgb<Value> even = Combine(even_pixel(first), even_pixel(second), settings, blue_of);
    const Rgb<Value> odd = Combine(odd_pixel(first), odd_pixel(second), settings, blue_of);

    // Stores come after both pixels are decoded, and the loop looks ahead only to the right. So
    // nothing still needed is overwritten, even if the output row is also an input row.
    T* out = row.Out<T>() + index;
    out[at.y0] = codec.Luma(even);
    out[at.y1] = codec.Luma(odd);
    out[at.cb] = codec.Cb(even);
    out[at.cr] = codec.Cr(even);
  }
}

// Relies on the known modes being consecutive enumerators.
bool IsKnown(koJXAnaglyphMode mode) { return mode >= koJXAnaglyphRedCyan && mode <= koJXAnaglyphAmberBlue; }

}  // namespace

void koJXAnaglyphImg::Init() {
  m_eAnaglyphMode = koJXAnaglyphRedCyan;
  m_bSwapImages = 0;
  m_bMonoImages = 0;
}

int koJXAnaglyphImg::Execute() {
  // The rows refuse without a code a format that they do not take.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProcBase::Execute(); }, [this] { return GetLastError().IsNoError(); });
}

int koJXAnaglyphImg::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kTwoViewFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return IsKnown(m_eAnaglyphMode) ? oxelSuccess : Fail(oxelErrInvalidMode);
}

int koJXAnaglyphImg::CheckImages() {
  if (koJXDyadicPixelProcBase::CheckImages() != oxelSuccess) return oxelFailure;
  // Repeats the mode test of Verify, because Combine has no way to report an unknown mode.
  return IsKnown(m_eAnaglyphMode) ? oxelSuccess : Fail(oxelErrInvalidMode);
}

int koJXAnaglyphImg::DoEffect() {
  // The pointers passed on here only select a template by their type. The methods leave them
  // unnamed and never read them.
  const auto rgba = [this](auto* pixel) { return ProcessRGBA(pixel); };
  const auto pairs = [this](auto* math) { return ProcessYCC422(math); };
  const auto mono = [this](auto* math) { return MakeOpaque(math); };
  return VisitViewFormat(FindFormat(m_oHelperA.GetFormat()), rgba, pairs, mono);
}

template <class Kernel>
oxelStatus koJXAnaglyphImg::Run(const Kernel& kernel) {
  // Nothing to write counts as success.
  if (!m_oHelperOutput.HasPixels()) return oxelSuccess;
  const _hmwUID format = m_oHelperA.GetFormat();
  const Settings settings = {.mode = m_eAnaglyphMode,
                             .mono = m_bMonoImages != 0,
                             .background = {IsADominant(), m_nProcessingMode},
                             .blue_first = oxelIsFormatBGR(format) != 0,
                             .layout = PairLayoutOf(format)};
  return ForEachRowOf(AsViews(GetRowImages(), m_bSwapImages),
                      {.order = Order::kDescending, .parallel_unless_observed = true},
                      [&](const Row& row) { kernel(row, settings); });
}

template <class Pixel>
oxelStatus koJXAnaglyphImg::ProcessRGBA(Pixel*) {
  return Run(CombinePixels<SampleOf<Pixel>>);
}

template <class Math>
oxelStatus koJXAnaglyphImg::ProcessYCC422(Math*) {
  // Any format that is not a 601 one gets the 709 matrices. They are computed once here, not for
  // each row.
  const YccCodec<SampleOf<Math>> codec(!oxelIsFormat601(m_oHelperA.GetFormat()));
  return Run([&](const Row& row, const Settings& settings) { CombinePairs(row, settings, codec); });
}

template <class Math>
oxelStatus koJXAnaglyphImg::MakeOpaque(Math*) {
  // Neither input is read: the result is the same for any pair of views.
  return Run([](const Row& row, const Settings&) { std::fill_n(row.Out<SampleOf<Math>>(), row.width, Math::kUnity); });
}

// The templates are defined in a .cpp file, so these instantiations are what other translation
// units can link to.
template oxelStatus koJXAnaglyphImg::ProcessRGBA(koJXFormat4Channel<UByte>*);
template oxelStatus koJXAnaglyphImg::ProcessRGBA(koJXFormat4Channel<S2_14>*);
template oxelStatus koJXAnaglyphImg::ProcessRGBA(koJXFormat4Channel<Float>*);
template oxelStatus koJXAnaglyphImg::ProcessYCC422(koJXImageMath<UByte>*);
template oxelStatus koJXAnaglyphImg::ProcessYCC422(koJXImageMath<S2_14>*);
template oxelStatus koJXAnaglyphImg::ProcessYCC422(koJXImageMath<Float>*);
