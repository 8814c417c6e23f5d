/*
 * Marks in a one-channel output the pixels that match a seed, or that a caller's selection
 * function accepts: those connected to the seed, or all of them. Verify and DoEffect look the pair
 * of formats up in one table, and DoEffect runs the fill found there unless a selection function
 * replaces it. Connected fills read through `m_pInput`, which DoEffect may point at a copy, and
 * find their pixels before they write; global ones decide and write row by row.
 */
#include "jx/matte/wand_fill.h"

#include <algorithm>
#include <vector>

#include "jx/format/format_uids.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/row_runner.h"
#include "matte/shadow_fill.h"
#include "matte/wand_spans.h"
#include "processor/held_fills.h"

using namespace kojx;
using namespace kojx::matte;

namespace {

// The fills write marks of the sample type that they read, so `to` has the depth of `from`.
struct Kernel {
  const _hmwUID* from;
  const _hmwUID* to;
  int (koJXFillImg::*connected)();
  int (koJXFillImg::*everywhere)();
};

constexpr Kernel kKernels[] = {
    {&OXELUID_RGBA_RAW_32, &OXELUID_MONO_RAW_8, &koJXFillImg::WandRGBA32, &koJXFillImg::FillRGBA32},
    {&OXELUID_MONO_RAW_8, &OXELUID_MONO_RAW_8, &koJXFillImg::WandMONO8, &koJXFillImg::FillMONO8},
    {&OXELUID_RGBA_RAW_64, &OXELUID_MONO_RAW_16, &koJXFillImg::WandRGBA64, &koJXFillImg::FillRGBA64},
    {&OXELUID_MONO_RAW_16, &OXELUID_MONO_RAW_16, &koJXFillImg::WandMONO16, &koJXFillImg::FillMONO16},
};

constexpr float kMaxLevelIncrement = 0.3f;

}  // namespace

void koJXFillImg::Init() {
  seed_ = {};
  level_ = 0.125f;
  level_increment_ = 0.1f;
  type_ = koJXFillTypeSelect;
  option_ = koJXFillOptionWand;
  aliasing_ = 1;
  m_pfnSelection = nullptr;
  m_nSelectionUserData = 0;
}

void koJXFillImg::GetSeed(int* x, int* y) const {
  if (x) *x = seed_.x;
  if (y) *y = seed_.y;
}

int koJXFillImg::Verify() {
  if (koJXMonadicConvertProc::Verify() != oxelSuccess) return oxelFailure;
  const bool fills = FindKernel(kKernels, InputFormat(), OutputFormat()) != nullptr;
  if (VerifyPair(fills, oxelErrFormatNotSupported) != oxelSuccess) return oxelFailure;
  if (!BoundsOf(m_pInput).Contains(seed_.x, seed_.y)) return Fail(oxelErrSeedOutsideImage);
  return FailIf(CheckParameters());
}

int koJXFillImg::CheckParameters() const {
  // The fills by selection function write unity and use neither level, type nor aliasing, so those
  // go unchecked here.
  if (m_pfnSelection) {
    if (InputFormat() != OXELUID_RGBA_RAW_32) return oxelErrFormatNotSupported;
    return option_ == koJXFillOptionWand || option_ == koJXFillOptionGlobal ? oxelErrNone : oxelErrInvalidFillOption;
  }
  // Negated ranges refuse NaN too, as each comparison with it is false.
  if (!(level_ >= 0 && level_ <= 1)) return oxelErrFillLevelOutOfRange;
  if (!(level_increment_ >= 0 && level_increment_ <= kMaxLevelIncrement)) return oxelErrFillLevelOutOfRange;
  if (type_ != koJXFillTypeSelect && type_ != koJXFillTypeClear) return oxelErrInvalidFillType;
  if (option_ < koJXFillOptionWand || option_ > koJXFillOptionGlobal) return oxelErrInvalidFillOption;
  return aliasing_ <= 1 ? oxelErrNone : oxelErrInvalidAliasing;
}

int koJXFillImg::DoEffect() {
  const Kernel* const kernel = FindKernel(kKernels, InputFormat(), OutputFormat());
  if (!kernel) return RefusePair(oxelErrFormatNotSupported);
  if (!m_oInputView.Bounds().Contains(seed_.x, seed_.y)) return RefusePair(oxelErrSeedOutsideImage);
  // A connected fill reads the input itself, anywhere, as it writes the output: where the two share memory it reads a
  // copy, made before anything is written, the base's fills included. It finds its pixels, with all the memory that
  // that takes, before it makes those fills.
  const bool everywhere = option_ == koJXFillOptionGlobal;
  iptr<IWGImage> copy;
  if (!everywhere && SharesMemory(m_pInput, m_pOutput)) {
    IWGImage* made = nullptr;
    if (BufferImage(m_pInput, &made, BoundsOf(m_pInput)) != oxelSuccess) return Fail(oxelErrOutOfMemory);
    copy.Attach(made);
  }
  if (everywhere && processor::MakeHeldFills(*this) != oxelSuccess) return oxelFailure;

  // The fills read the copy in the input's place, for as long as they run.
  const struct Restored {
    // `given` is read through the reference, so `input` must be declared first. `restored` is
    // declared after `copy` and so destroyed before it: `m_pInput` is back on its own image before
    // the copy is released, also when a fill throws.
    IWGImage*& input;
    IWGImage* const given = input;
    ~Restored() { input = given; }
  } restored{m_pInput};
  if (copy) m_pInput = copy;
  if (m_pfnSelection && InputFormat() == OXELUID_RGBA_RAW_32) return everywhere ? AltFillRGBA32() : AltWandRGBA32();
  return (this->*(everywhere ? kernel->everywhere : kernel->connected))();
}

// ---- By tolerance

template <class Sample, int kChannels>
auto koJXFillImg::MakeTolerance() const {
  // The level becomes a whole distance in samples. With a unity of 255, a level of 0.125 gives
  // 31.875, rounded to 32: a channel that differs by 32 still matches, one that differs by 33 does
  // not.
  Tolerance<Sample, kChannels> tolerance = {.seed = {},
                                            .distance = RoundSaturate<Sample>(level_ * koJXFormat<Sample>::kUnity),
                                            .clears = type_ == koJXFillTypeClear,
                                            .is_soft = aliasing_ != 0};
  // Takes one sample for mono and three for RGBA, leaving out alpha. As this is a copy, marks
  // written later cannot change what matches.
  const Sample* const seed = koJXImageHelper(m_pInput).PixelAs<Sample>(seed_.x, seed_.y);
  std::copy_n(seed, tolerance.seed.size(), tolerance.seed.begin());
  return tolerance;
}

template <class Sample, int kChannels>
int koJXFillImg::FillConnected() {
  // Added to an input position, this gives the output position. With an output offset of 10 and an
  // ROI offset of 4 it is 6, so a region from output column 26 starts at input column 20.
  const koJXVector2l to_output = m_oOutputOffset - m_oROI.offset;
  const WandImages images = {.input = koJXImageHelper(m_pInput),
                             .output = koJXImageHelper(m_pOutput, to_output),
                             .region = m_oFullProcessedRegion.MovedBy(-to_output),
                             .mode = m_nProcessingMode};
  Wand wand(images, MakeTolerance<Sample, kChannels>());
  // The constructor and Find take memory and may throw, while Write takes none. With the base's
  // fills between them, a failed search writes nothing, and the marks land on top of those fills.
  wand.Find(seed_);
  if (processor::MakeHeldFills(*this) != oxelSuccess) return oxelFailure;
  wand.Write();
  return oxelSuccess;
}

template <class Sample, int kChannels>
int koJXFillImg::FillEverywhere() {
  const auto tolerance = MakeTolerance<Sample, kChannels>();
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) {
    const Sample* pixel = row.In<Sample>();
    for (int x = 0; x < row.width; ++x, pixel += kChannels) {
      if (tolerance.Matches(pixel)) row.Out<Sample>()[x] = tolerance.Mark(pixel);
    }
  });
}

int koJXFillImg::WandMONO8() { return FillConnected<uint8_t, 1>(); }
int koJXFillImg::WandMONO16() { return FillConnected<uint16_t, 1>(); }
int koJXFillImg::WandRGBA32() { return FillConnected<uint8_t, 4>(); }
int koJXFillImg::WandRGBA64() { return FillConnected<uint16_t, 4>(); }
int koJXFillImg::FillMONO8() { return FillEverywhere<uint8_t, 1>(); }
int koJXFillImg::FillMONO16() { return FillEverywhere<uint16_t, 1>(); }
int koJXFillImg::FillRGBA32() { return FillEverywhere<uint8_t, 4>(); }
int koJXFillImg::FillRGBA64() { return FillEverywhere<uint16_t, 4>(); }

// ---- By the selection function

int koJXFillImg::AltWandRGBA32() {
  const koJXImageHelper input(m_pInput);
  const auto inside = [&](int x, int y) {
    // The bounds must be tested first: FillByShadows also probes pixels beyond the edges, for
    // which no pointer may reach the selection function.
    return input.Bounds().Contains(x, y) && m_pfnSelection(input.GetPixelPtr(x, y), m_nSelectionUserData) != 0;
  };
  // The spans are all found, with the memory that that takes, before anything is written.
  std::vector<koJXBbox2l> spans;
  const auto fill = [&](int y, int left, int right) {
    // Both ends are included, so columns 5 to 9 give a width of 5. Clipping affects only what is
    // written: the search itself goes on beyond the output.
    const koJXBbox2l span = koJXBbox2l(left, y, right - left + 1, 1) & m_oOutputView.Bounds();
    if (!span.IsEmpty()) spans.push_back(span);
  };
  FillByShadows(seed_, inside, fill);
  if (processor::MakeHeldFills(*this) != oxelSuccess) return oxelFailure;
  for (const koJXBbox2l& span : spans) {
    std::fill_n(m_oOutputView.GetPixelPtr(span.offset.x, span.offset.y), span.size.x, UByte::kUnity);
  }
  return oxelSuccess;
}

int koJXFillImg::AltFillRGBA32() {
  // Does not ask for parallel rows as FillEverywhere does: the selection function is the caller's
  // code and gets the same user data for each pixel.
  return ForEachRow({}, [&](const Row& row) {
    for (ptrdiff_t x = 0; x < row.width; ++x) {
      if (m_pfnSelection(row.in + 4 * x, m_nSelectionUserData) != 0) row.out[x] = UByte::kUnity;
    }
  });
}
