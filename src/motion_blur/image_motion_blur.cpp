/*
 * Blurs a picture along the motion of a transform or along trajectories given per pixel, working
 * on a float copy of the whole frame. Execute goes through the base run, in which PrepareData
 * fixes the frame size and the region and DoEffect does the work. DoEffect reads the input into
 * one buffer, lets CreateBlur fill a second, and only then converts rows of the second into the
 * output. The table of layouts ties each supported format to its reader and writers, so the blur
 * itself sees floats with one or four channels. Step tables and trajectories are held by the
 * object and released once a blur has used them.
 */
#include "jx/motion_blur/image_motion_blur.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "jx/base/rounding.h"
#include "jx/base/scratch.h"
#include "jx/format/format.h"
#include "jx/pixel/code_rounding.h"
#include "jx/pixel/sse2.h"
#include "jx/processor/kernel_table.h"
#include "motion_blur/motion.h"
#include "motion_blur/path_gather.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::motion_blur;

namespace {

// ---- The working buffer: the picture as floats, and back

/// 8-bit samples become v / 219 and come back as v * 219 rounded: every byte survives the round trip.
struct Byte {
  using Sample = uint8_t;
  // Code 219 becomes 1.0 and 255 about 1.164, so the buffer holds values above 1 and the blur must
  // not clip at 1. On the way back 1.2 gives 262.8, which saturates to 255.
  static float ToFloat(uint8_t value) { return static_cast<float>(value) * (1.0f / 219.0f); }
  static uint8_t FromFloat(float value) { return RoundSaturate<uint8_t>(value * 219.0f); }
};
// Code 16384 is 1.0, and the range runs from -2.0 to just under 2.0. The scale is a power of two
// and a float holds every 16-bit integer, so a sample that the blur leaves alone comes back
// exactly.
struct S214 {
  using Sample = int16_t;
  static float ToFloat(int16_t value) { return static_cast<float>(value) * 0x1p-14f; }
  static int16_t FromFloat(float value) { return RoundSaturate<int16_t>(value * 16384.0f); }
};
// Samples pass through with no clamp, so negative values, values above 1 and NaN reach the output
// as the blur leaves them.
struct Float {
  using Sample = float;
  static float ToFloat(float value) { return value; }
  static float FromFloat(float value) { return value; }
};

/// Fills rows `rows.offset.y` on, `rows.size.y` of them, of the buffer `rows.size.x` wide from the input view; a pixel
/// that the view maps outside its image reads as 0.
template <class Scale, int kChannels>
void ReadPicture(const koJXImageHelper& view, const koJXBbox2l& rows, float* buffer) {
  const int width = rows.size.x;
  const ColumnLimits limits = ColumnLimitsOf(view, rows);
  const int first = std::clamp(limits.first < 0 ? 0 : limits.first, 0, width);
  // The lower bound is `first`, so a view that meets no column gives first == end, which the loop
  // treats as an empty row. With a width of 100 and limits of -5 to 120, the columns read are 0 to
  // 99.
  const int end = std::clamp(limits.last + 1, first, width);
  for (int y = rows.offset.y; y < rows.offset.y + rows.size.y; ++y) {
    // Rows are addressed by their own y in the full buffer, so bands handed to different threads
    // write separate memory. The product is taken in 64 bits because a large frame's sample count
    // can pass the range of int.
    float* line = buffer + int64_t{y} * width * kChannels;
    const int64_t image_y = int64_t{y} + view.m_OffsetY;
    if (image_y < 0 || image_y >= view.m_Height || first == end) {
      std::fill_n(line, int64_t{width} * kChannels, 0.0f);
      continue;
    }
    std::fill_n(line, int64_t{first} * kChannels, 0.0f);
    // The pixel pointer is formed only here, after the row and the column range are known to lie
    // in the image.
    const auto* pixels = view.PixelAs<typename Scale::Sample>(first, y);
    for (int64_t i = 0; i < int64_t{end - first} * kChannels; ++i)
      line[first * kChannels + i] = Scale::ToFloat(pixels[i]);
    std::fill(line + int64_t{end} * kChannels, line + int64_t{width} * kChannels, 0.0f);
  }
}

/// Writes one row of work from the buffer.
template <class Scale, int kChannels>
void WriteRow(const Row& row, const float* buffer, int width) {
  // The row's x and y index the buffer directly, so the buffer must cover the whole output frame
  // rather than the region being written.
  const float* line = buffer + (int64_t{row.y} * width + row.x) * kChannels;
  auto* out = row.Out<typename Scale::Sample>();
  for (int64_t i = 0; i < int64_t{row.width} * kChannels; ++i) out[i] = Scale::FromFloat(line[i]);
}

/// WriteRow of bytes, sixteen samples at a time: the product rounded half away from zero in float lanes, which for
/// products clamped to 0 to 255 gives what RoundSaturate gives in double, and NaN gives 0 as there.
template <int kChannels>
void WriteByteRowSse2(const Row& row, const float* buffer, int width) {
  const float* line = buffer + (int64_t{row.y} * width + row.x) * kChannels;
  auto* out = row.Out<uint8_t>();
  const int64_t count = int64_t{row.width} * kChannels;
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i codes[4];
    for (int block = 0; block < 4; ++block) {
      const __m128 products = _mm_mul_ps(sse2::LoadFloats(line + i + 4 * block), sse2::Splat(219.0f));
      codes[block] = RoundHalfAway(sse2::Clamp(products, _mm_setzero_ps(), sse2::Splat(255.0f)));
    }
    // The codes already lie between 0 and 255, so neither packing step saturates; they only narrow
    // 32 bits to 16 and then to 8, keeping the samples in order.
    const __m128i words = _mm_packs_epi32(codes[0], codes[1]), more = _mm_packs_epi32(codes[2], codes[3]);
    sse2::Store(out + i, _mm_packus_epi16(words, more));
  }
  // The last samples, fewer than sixteen, go one by one: a row of 37 samples takes two blocks and
  // then five here. A vector store for them would write past the end of the row.
  for (; i < count; ++i) out[i] = Byte::FromFloat(line[i]);
}

// What the run needs to know of one format. The functions are chosen once a run, so no loop over
// pixels tests the format.
struct Layout {
  const _hmwUID* format;
  int channels;
  void (*read)(const koJXImageHelper&, const koJXBbox2l&, float*);
  void (*write)(const Row&, const float*, int);
  void (*write_sse2)(const Row&, const float*, int);  ///< Where there is one.
};

template <class Scale, int kChannels>
constexpr Layout LayoutOf(const _hmwUID* format) {
  void (*write_sse2)(const Row&, const float*, int) = nullptr;
  // The vector writer is instantiated for bytes alone; for the other scales the pointer stays null
  // and DoEffect falls back to `write`.
  if constexpr (std::is_same_v<Scale, Byte>) write_sse2 = WriteByteRowSse2<kChannels>;
  return {format, kChannels, ReadPicture<Scale, kChannels>, WriteRow<Scale, kChannels>, write_sse2};
}

// Verify and DoEffect both search this table, so a format added here is accepted and run by the
// same entry. CreateBlur takes only 1 or 4 channels, which limits what an entry may state.
constexpr Layout kLayouts[] = {
    LayoutOf<Byte, 4>(&OXELUID_RGBA_RAW_32), LayoutOf<S214, 4>(&OXELUID_RGBA_S2_14),
    LayoutOf<Float, 4>(&OXELUID_RGBA_FLOAT), LayoutOf<Byte, 1>(&OXELUID_MONO_RAW_8),
    LayoutOf<S214, 1>(&OXELUID_MONO_S2_14),  LayoutOf<Float, 1>(&OXELUID_MONO_FLOAT),
};

koJXVector2l SizeOf(IWGImage* image) {
  koJXVector2l size;
  if (image) image->GetRes(&size.x, &size.y);
  return size;
}

// A null image never counts as a difference, so a missing image is not reported as a wrong size.
bool SizeDiffers(IWGImage* a, IWGImage* b) { return a && b && SizeOf(a) != SizeOf(b); }

/// The step tables of the dimension that the blur works in.
int BuildSteps(koJXImageMotionBlur& blur, const Motion& motion) {
  // Both builders take the same four flags, so one member pointer serves for either. m_bIs2D must
  // be settled before this, as PrepareData does for a transform blur.
  const auto build = blur.m_bIs2D ? &koJXImageMotionBlur::InterpolateTransformSteps2D
                                  : &koJXImageMotionBlur::InterpolateTransformSteps3D;
  return (blur.*build)(motion.translation, motion.rotation, motion.scaling, motion.shear);
}

}  // namespace

// Decides which parts of the transform are large enough to matter. A rotation of exactly 0.5 or a
// scale of 1.0005 counts as none, while a scale of 1.002 counts. With no part set, CreateBlur
// copies its region and builds no tables.
Motion kojx::motion_blur::MotionOf(const koJXImageMotionBlur& blur) {
  Motion motion;
  motion.translation = !blur.m_vTranslation.IsAlmostZero(1e-6f);
  for (int i = 0; i < 3; ++i) {
    motion.rotation |= std::fabs(blur.m_vRotation[i]) > 0.5f;
    const float change = blur.m_vScaling[i] - 1.0f;
    motion.scaling |= change < -0.001f || change > 0.001f;
  }
  motion.shear = !blur.m_vShear.IsAlmostZero(1e-6f);
  return motion;
}

// ---- Life

koJXImageMotionBlur::koJXImageMotionBlur() { Init(); }

koJXImageMotionBlur::~koJXImageMotionBlur() { Trash(); }

// The defaults describe no motion: zero translation, rotation and shear, and a scale of 1. The
// blur type of 0 still takes the trajectory path in CreateBlur, which tests only for type 1.
void koJXImageMotionBlur::Init() {
  m_nBlurType = 0;
  m_nBorderMode = 0;
  std::fill_n(m_fBorderColor, 4, 0.0f);
  m_nSteps = 0;
  m_nWidth = m_nHeight = 0;
  m_nTrajectoryPoints = 0;
  m_vRotation.SetToZero();
  m_vRotationCenter.SetToZero();
  m_vScaling.SetToConstant(1);
  m_vScalingCenter.SetToZero();
  m_vTranslation.SetToZero();
  m_vShear.SetToZero();
  m_vCommonCenter.SetToZero();
  m_nTrajectoryStride = 0;
  m_fPixelWidth = m_fPixelHeight = 1;
  m_fInitialSpeed = 1;
  m_fAcceleration = 0;
  m_bIs2D = 0;
  m_bUseCommonCenter = 0;
  const int blur_channel[4] = {1, 1, 1, 0};
  std::copy_n(blur_channel, 4, m_bBlurChannel);
  // Forgotten, not freed: the host calls Trash first.
  static_cast<void>(m_pTrajectoryPoints.release());
  static_cast<void>(m_pTrajectoryCounts.release());
  static_cast<void>(m_pStepMatrices3D.release());
  static_cast<void>(m_pStepTranslations3D.release());
  static_cast<void>(m_pStepMatrices2D.release());
  static_cast<void>(m_pStepTranslations2D.release());
  // A count of -1 means that no trajectories are held, which differs from the 0 that SetTrajectory
  // records for an empty frame.
  trajectory_pixels_ = -1;
  m_fEyeDistance = 1;
  m_fImagePlaneZ = -1;
  m_fImagePlaneScale = 2;
  m_fPlaneOriginX = m_fPlaneOriginY = 0;
  m_fViewCenterX = m_fViewCenterY = 0;
}

// Frees the tables only; the motion, the centres and the blur type keep their values.
void koJXImageMotionBlur::Trash() {
  ReleaseTrajectories();
  ReleaseSteps();
}

void koJXImageMotionBlur::ReleaseTrajectories() {
  m_pTrajectoryPoints.reset();
  m_pTrajectoryCounts.reset();
  trajectory_pixels_ = -1;
  trajectory_pairs_ = 0;
}

void koJXImageMotionBlur::ReleaseSteps() {
  m_pStepMatrices3D.reset();
  m_pStepTranslations3D.reset();
  m_pStepMatrices2D.reset();
  m_pStepTranslations2D.reset();
}

// ---- Setters

void koJXImageMotionBlur::SetScaling(const CXNVector3<float>& scale) {
  for (int i = 0; i < 3; ++i) m_vScaling[i] = ClampScale(scale[i]);
  // The centre comes from the frame size known at this call: 640 by 480 gives (320, 240). A size
  // set later does not move it, and the third component is left as it was.
  m_vScalingCenter[0] = 0.5f * static_cast<float>(m_nWidth);
  m_vScalingCenter[1] = 0.5f * static_cast<float>(m_nHeight);
}

void koJXImageMotionBlur::SetScaling(const CXNVector3<float>& scale, const CXNVector3<float>& center) {
  for (int i = 0; i < 3; ++i) m_vScaling[i] = ClampScale(scale[i]);
  m_vScalingCenter = center;
}

void koJXImageMotionBlur::SetAccelerationParameters(float initial_speed, float acceleration) {
  // Keeps the sum of the speed and the acceleration from going below zero: a speed of 1 with an
  // acceleration of -3 becomes 3. The test uses the acceleration as passed, before it is limited
  // to -10 to 10 below.
  m_fInitialSpeed = initial_speed + acceleration < 0 ? -acceleration : initial_speed;
  if (std::fabs(acceleration) < 0.1f) {
    m_fAcceleration = 0;
  } else {
    m_fAcceleration = acceleration < -10 ? -10.0f : std::min(acceleration, 10.0f);
  }
}

// Copies one count for each pixel of the current frame and two floats for each point, so m_nWidth
// and m_nHeight must be set first. Null counts are taken as zeros and null points as zero
// coordinates. The members change only after both allocations succeed, so a failure leaves earlier
// trajectories in place. CreateBlur releases the copies after use, so each run along trajectories
// needs a new call.
int koJXImageMotionBlur::SetTrajectory(const int* counts, const float* points) {
  const int64_t pixels = int64_t{std::max(m_nWidth, 0)} * std::max(m_nHeight, 0);
  std::unique_ptr<int[]> copied_counts(new (std::nothrow) int[pixels]);
  if (!copied_counts) return Fail(oxelErrOutOfMemory);
  int64_t pairs = 0;
  for (int64_t p = 0; p < pixels; ++p) {
    copied_counts[p] = counts ? counts[p] : 0;
    // A negative count is stored as given but adds no points to the total.
    pairs += std::max(copied_counts[p], 0);
  }
  pairs = std::min<int64_t>(pairs, INT32_MAX);
  std::unique_ptr<float[]> copied_points(new (std::nothrow) float[2 * pairs]);
  if (!copied_points) return Fail(oxelErrOutOfMemory);
  if (points)
    std::copy_n(points, 2 * pairs, copied_points.get());
  else
    std::fill_n(copied_points.get(), 2 * pairs, 0.0f);

  m_pTrajectoryCounts = std::move(copied_counts);
  m_pTrajectoryPoints = std::move(copied_points);
  m_nTrajectoryPoints = static_cast<int>(pairs);
  trajectory_pixels_ = pixels;
  trajectory_pairs_ = pairs;
  m_nBlurType = 2;
  return oxelSuccess;
}

// ---- The motion

int koJXImageMotionBlur::Is2D() const {
  // The motion is planar unless it moves or scales along the third axis or turns about the first
  // two; a turn about the third keeps it planar. The comparisons are negated, so a NaN counts as
  // no motion out of the plane.
  const bool planar = !(std::fabs(m_vTranslation[2]) > 0.001f) && !(std::fabs(m_vRotation[0]) > 0.5f) &&
                      !(std::fabs(m_vRotation[1]) > 0.5f) && !(std::fabs(double{m_vScaling[2]} - 1) > 0.001);
  return planar ? 1 : 0;
}

void koJXImageMotionBlur::CalculateDefaultProjectionParameters() {
  const float width = static_cast<float>(m_nWidth), height = static_cast<float>(m_nHeight);
  m_fViewCenterX = width / 2;
  m_fViewCenterY = height / 2;
  m_fPlaneOriginX = width;
  m_fPlaneOriginY = height;
  const float squares = (width / 2) * (width / 2) + (height / 2) * (height / 2);
  // The distance is a quarter of the frame's diagonal: 640 by 480 gives squares of 160000, a root
  // of 400 and a distance of 200. The image plane and the scaling centre then both lie at -200. An
  // empty frame gives 0.
  const float distance = squares < 1e-7f ? 0.0f : 0.5f * std::sqrt(squares);
  m_fEyeDistance = distance;
  m_fImagePlaneZ = -distance;
  m_fImagePlaneScale = 2;
  m_vScalingCenter[2] = -distance;
}

// Has three outcomes: 0 where there is no motion and nothing is built, 1 where the tables are
// ready, and oxelFailure where building them failed.
int koJXImageMotionBlur::SetTransformData() {
  const Motion motion = MotionOf(*this);
  if (!motion.Any()) return 0;
  return BuildSteps(*this, motion) == oxelSuccess ? 1 : oxelFailure;
}

int koJXImageMotionBlur::IsMonochromImageConstant(const float* values) const {
  const int64_t count = int64_t{std::max(m_nWidth, 0)} * std::max(m_nHeight, 0);
  if (count == 0) return 1;
  const float reference = values[count / 2];
  for (int64_t i = 0; i < count; ++i) {
    const float difference = reference - values[i];
    // The negated range test makes a NaN count as a difference, so a picture that holds one is
    // never called constant.
    if (!(difference >= -1e-6f && difference <= 1e-6f)) return 0;
  }
  return 1;
}

// ---- The run

int koJXImageMotionBlur::Execute() {
  // With both halves of the lines skipped there is nothing to write, so the run succeeds before
  // any image or parameter is checked.
  if (HasAll(m_nProcessingMode, koJXModeSkipEvenLines | koJXModeSkipOddLines)) return oxelSuccess;
  // The run checks the images and the format in an order of its own, before anything is written; a refusal records
  // the code of the first cause that Verify finds.
  return kojx::processor::WithCodeOfVerify(
      *this, [this] { return koJXImgProc::Execute(); }, [] { return true; });
}

int koJXImageMotionBlur::VerifyCellSize() {
  // A NaN fails the comparison with 0 and an infinity fails isfinite, so both are refused along
  // with zero and negative sizes.
  const bool positive =
      m_fPixelWidth > 0 && m_fPixelHeight > 0 && std::isfinite(m_fPixelWidth) && std::isfinite(m_fPixelHeight);
  return positive ? oxelSuccess : Fail(oxelErrParameterOutOfRange);
}

int koJXImageMotionBlur::Verify() {
  if (koJXMonadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!FindKernel(kLayouts, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (SizeDiffers(m_pInput, m_pOutput)) return Fail(oxelErrImageSizesDiffer);
  return VerifyCellSize();
}

int koJXImageMotionBlur::PrepareData() {
  if (koJXMonadicPixelProc::PrepareData() != oxelSuccess) return oxelFailure;
  if (m_nBlurType == 1) {
    m_bIs2D = Is2D();
    if (!m_bIs2D) CalculateDefaultProjectionParameters();
    // This comes after the projection defaults, which set the third component of the scaling
    // centre; the common centre replaces that component too.
    if (m_bUseCommonCenter) m_vRotationCenter = m_vScalingCenter = m_vCommonCenter;
  }
  m_nWidth = SizeOf(m_pOutput).x;
  m_nHeight = SizeOf(m_pOutput).y;
  blur_region_ = m_oFullProcessedRegion;
  has_blur_region_ = true;
  return oxelSuccess;
}

int koJXImageMotionBlur::CleanData() { return koJXMonadicPixelProc::CleanData(); }

// Clipping to the buffer keeps the copies and the blur inside the allocated rows even where the
// processed region extends past the frame. Before the first PrepareData the region is the whole
// buffer.
koJXBbox2l koJXImageMotionBlur::BlurRegion() const {
  const koJXBbox2l buffer(0, 0, m_nWidth, m_nHeight);
  return has_blur_region_ ? blur_region_ & buffer : buffer;
}

int koJXImageMotionBlur::DoEffect() {
  const Layout* layout = FindKernel(kLayouts, OutputFormat());
  // One layout both reads the input and writes the output, so the two formats must be the same.
  if (!layout || InputFormat() != OutputFormat()) return Fail(oxelErrFormatNotSupported);
  if (SizeDiffers(m_pInput, m_pOutput)) return Fail(oxelErrImageSizesDiffer);
  if (VerifyCellSize() != oxelSuccess) return oxelFailure;
  // The buffers and the rows written are measured by m_nWidth and m_nHeight, so the output must
  // still have the size that PrepareData found.
  if (koJXVector2l(m_nWidth, m_nHeight) != SizeOf(m_pOutput)) return Fail(oxelErrImageSizesDiffer);

  // The blur reads source pixels around the one it writes, so it needs a second buffer. For four
  // channels at 1920 by 1080 each takes at least 33,177,600 bytes.
  AlignedBuffer<float> source(m_nWidth, m_nHeight, layout->channels), result(m_nWidth, m_nHeight, layout->channels);
  if (!source || !result) return Fail(oxelErrOutOfMemory);
  // The picture goes into the buffer in bands of rows, in parallel where the run may use threads: only the buffer
  // sees the order of the rows.
  const koJXBbox2l buffer(0, 0, m_nWidth, m_nHeight);
  const RunSettings settings = GetRunSettings();
  const auto read = [&](const koJXBbox2l& rows) { layout->read(m_oInputView, rows, source.data()); };
  if (RunsInParallel(settings, {.region = buffer}, {.parallel_unless_observed = true})) {
    const RunStatus status = WalkBands(settings, buffer, [&](const koJXBbox2l& rows) {
      read(rows);
      return RunStatus{};
    });
    if (status.error) return Fail(status.error);
  } else {
    read(buffer);
  }
  // The blurs write every pixel of their region, but for a blur along trajectories with a stride of 0.
  if (m_nBlurType == 1 || m_nTrajectoryStride != 0) {
    CopyOutsideRegion(BlurRegion(), m_nWidth, m_nHeight, layout->channels, source.data(), result.data());
  } else {
    std::copy(source.begin(), source.end(), result.begin());
  }
  // The output is untouched up to here, so a blur that fails leaves it as it was.
  if (CreateBlur(source.data(), result.data(), layout->channels) != oxelSuccess) return oxelFailure;

  const int width = m_nWidth;
  const auto write = m_bUseSSE2 && layout->write_sse2 ? layout->write_sse2 : layout->write;
  return ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { write(row, result.data(), width); });
}

int koJXImageMotionBlur::CreateBlur(const float* src, float* dst, int channels) {
  if (channels != 1 && channels != 4) return Fail(oxelErrParameterOutOfRange);
  if (m_nBlurType != 1) {
    const int result = CreateBlurByTrajectories(src, dst, channels);
    // Released whether the blur succeeded or not, so one set of trajectories serves one run.
    ReleaseTrajectories();
    return result;
  }
  const Motion motion = MotionOf(*this);
  const koJXBbox2l region = BlurRegion();
  const auto copy_region = [&] { CopyRegion(region, m_nWidth, channels, src, dst); };
  if (!motion.Any()) {
    copy_region();
    return oxelSuccess;
  }
  int result = BuildSteps(*this, motion);
  if (result == oxelSuccess) {
    // The whole picture is tested, not just the region. The test follows BuildSteps, so a failure
    // to build the tables is reported even for a constant picture.
    if (channels == 1 && IsMonochromImageConstant(src)) {
      copy_region();
    } else {
      result = CreateBlurByTransform(src, dst, channels);
    }
  }
  // Reached on success and on failure alike, so no step table outlives the blur that built it.
  ReleaseSteps();
  return result;
}
