#include "jx/flow/optical_flow.h"

#include <algorithm>
#include <climits>

#include "flow/pyramidal/array_rows.h"
#include "flow/pyramidal/planes.h"
#include "jx/format/format.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "jx/point/extract_channel.h"
#include "jx/point/grayscale.h"
#include "jx/processor/run_plan.h"
#include "processor/stage_settings.h"

using namespace kojx;

namespace {

bool HasPixels(IWGImage* image) {
  void* pixels = nullptr;
  image->GetPixelArray(&pixels);
  return pixels != nullptr;
}

/// A new, allocated MONO_RAW_8 image of the given size, or an empty pointer.
iptr<IWGImage> NewMonoImage(int width, int height) {
  iptr<IWGImage> image;
  if (koJXCreateImage(IID_IWGImage, image.Receive()) < 0 || !image) return {};
  if (image->SetFormat(QWIF_MONO_RAW_8) < 0 || image->Allocate(width, height) < 0) return {};
  return image;
}

/// The flow F0 with which a level starts, about which its later iterations linearise. After a warp by the flow F, the
/// temporal difference at a pixel is taken at that pixel's own F, while the window solve finds one motion for the
/// window: adding it to each pixel's F would keep, and with each iteration grow, every pixel's deviation from the
/// window's mean. So later iterations solve for the motion from F0, with the difference brought back to F0 to first
/// order, dt - dx (Fx - F0x) - dy (Fy - F0y), and add the increment to F0. The first iteration, where F is F0, is the
/// plain solve.
///
/// The increment goes to a copy of F0, and becomes the level's flow once the solve has written it, so that an
/// interrupt before the solve of a later iteration leaves the flow of the iterations before it, and one after it keeps
/// that iteration's flow, as in the first iteration.
class StartingFlow {
 public:
  bool Keep(const FlowLevelArrays& level) {
    const size_t count = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    if (!x_.Allocate(count) || !y_.Allocate(count) || !next_x_.Allocate(count) || !next_y_.Allocate(count)) {
      return false;
    }
    std::copy_n(level.flow_x, count, x_.data());
    std::copy_n(level.flow_y, count, y_.data());
    return true;
  }

  /// Brings the level's temporal difference back to F0, and sets the next flow to F0, for the solve to add to.
  void LinearizeAbout(const RunSettings& settings, FlowLevelArrays& level) {
    double* dt = level.dt.data();
    const double* dx = level.dx.data();
    const double* dy = level.dy.data();
    flow::ForEachRow(settings, level.height, flow::Polls::kNever, [&](long y) {
      for (long k = y * level.width; k < (y + 1) * level.width; ++k) {
        dt[k] = dt[k] - dx[k] * (level.flow_x[k] - x_[k]) - dy[k] * (level.flow_y[k] - y_[k]);
        next_x_[k] = x_[k];
        next_y_[k] = y_[k];
      }
    });
  }

  double* next_x() { return next_x_.data(); }
  double* next_y() { return next_y_.data(); }

  /// Makes the next flow, now solved, the level's.
  void Adopt(const RunSettings& settings, FlowLevelArrays& level) const {
    flow::ForEachRow(settings, level.height, flow::Polls::kNever, [&](long y) {
      const long begin = y * level.width;
      std::copy_n(next_x_.data() + begin, level.width, level.flow_x + begin);
      std::copy_n(next_y_.data() + begin, level.width, level.flow_y + begin);
    });
  }

 private:
  AlignedBuffer<double> x_, y_, next_x_, next_y_;
};

}  // namespace

koJXOpticalFlow::~koJXOpticalFlow() = default;

void koJXOpticalFlow::SetInputImages(IHMWUnknown* first, IHMWUnknown* second) {
  GetImg(first, IID_IWGImage, reinterpret_cast<void**>(&m_image1));
  GetImg(second, IID_IWGImage, reinterpret_cast<void**>(&m_image2));
}

void koJXOpticalFlow::SetFlow(double* flow_x, double* flow_y) {
  m_flowX = flow_x;
  m_flowY = flow_y;
}

int koJXOpticalFlow::Verify() {
  for (IWGImage* image : {m_image1, m_image2}) {
    if (!image) return Fail(oxelErrNoInputImage);
    if (!kojx::HasAddressablePixels(image)) return Fail(oxelErrFormatNotSupported);
    if (!HasPixels(image)) return Fail(oxelErrInputHasNoPixels);
  }
  int width = 0, height = 0, width2 = 0, height2 = 0;
  m_image1->GetRes(&width, &height);
  m_image2->GetRes(&width2, &height2);
  if (width != width2 || height != height2) return Fail(oxelErrImageSizesDiffer);
  const _hmwUID format = FormatOf(m_image1);
  if ((format != QWIF_MONO_RAW_8 && format != QWIF_RGBA_RAW_32) || FormatOf(m_image2) != format) {
    return Fail(oxelErrFormatRefused);
  }
  if (m_numLevels < 1 || m_maxItersPerLevel < 1 || !(m_eigTao > 0) || !m_flowX || !m_flowY) {
    return Fail(oxelErrInvalidParameter);
  }
  const uint64_t across = uint64_t{m_staticBorder[0]} + m_staticBorder[1];
  const uint64_t down = uint64_t{m_staticBorder[2]} + m_staticBorder[3];
  if (across > static_cast<uint64_t>(width) || down > static_cast<uint64_t>(height)) {
    return Fail(oxelErrInvalidBorder);
  }
  return oxelSuccess;
}

int koJXOpticalFlow::BuildImagePyramids() {
  iptr<IWGImage> mono1(m_image1), mono2(m_image2);
  if (FormatOf(m_image1) == QWIF_RGBA_RAW_32) {
    iptr<IWGImage> scratch;
    if (koJXCloneImageNoData(m_image1, IID_IWGImage, scratch.Receive()) < 0 || !scratch) {
      return Fail(oxelErrOutOfMemory);
    }
    int width = 0, height = 0;
    m_image1->GetRes(&width, &height);
    IWGImage* frames[2] = {m_image1, m_image2};
    iptr<IWGImage>* monos[2] = {&mono1, &mono2};
    for (int i = 0; i < 2; ++i) {
      *monos[i] = NewMonoImage(width, height);
      if (!*monos[i]) return Fail(oxelErrOutOfMemory);
      koJXGrayscaleImg grayscale;
      grayscale.SetInputImg(frames[i]);
      grayscale.SetOutputImg(scratch);
      grayscale.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
      processor::HandOnThreads(*this, grayscale);
      if (grayscale.Execute() != oxelSuccess) return oxelFailure;
      koJXExtractChannel channel;
      channel.SetInputImg(scratch);
      channel.SetOutputImg(*monos[i]);
      channel.SetChannel(koJXImageChannel0);
      channel.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
      processor::HandOnThreads(*this, channel);
      if (channel.Execute() != oxelSuccess) return oxelFailure;
    }
  }
  koJXImagePyramid* pyramids[2] = {&m_pyramid1, &m_pyramid2};
  IWGImage* inputs[2] = {mono1, mono2};
  for (int i = 0; i < 2; ++i) {
    pyramids[i]->SetNumLevels(static_cast<long>(m_numLevels));
    pyramids[i]->SetInputImg(inputs[i]);
    pyramids[i]->SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
    processor::HandOnThreads(*this, *pyramids[i]);
    pyramids[i]->Verify();
    // A pyramid fails only for want of memory for its levels, and replaces that code with the generic one.
    if (pyramids[i]->Execute() != oxelSuccess) return Fail(oxelErrOutOfMemory);
  }
  return oxelSuccess;
}

void koJXOpticalFlow::LevelSize(long level, long* width, long* height) const {
  int w = 0, h = 0;
  m_pyramid1[level]->GetRes(&w, &h);
  *width = w;
  *height = h;
}

int koJXOpticalFlow::AllocateDerivativeAndFlowPyramid() {
  FreeDerivativeAndFlowPyramids();
  if (!m_levelArrays.Allocate(m_numLevels)) return Fail(oxelErrOutOfMemory);
  const long last = static_cast<long>(m_numLevels) - 1;
  for (long level = 0; level <= last; ++level) {
    FlowLevelArrays& arrays = m_levelArrays[static_cast<size_t>(level)];
    LevelSize(level, &arrays.width, &arrays.height);
    const long width = arrays.width, height = arrays.height;
    if (!arrays.dx.Allocate(width, height) || !arrays.dy.Allocate(width, height) ||
        !arrays.dt.Allocate(width, height)) {
      return Fail(oxelErrOutOfMemory);
    }
    if (level < last) {
      if (!arrays.own_flow_x.Allocate(width, height) || !arrays.own_flow_y.Allocate(width, height)) {
        return Fail(oxelErrOutOfMemory);
      }
      arrays.flow_x = arrays.own_flow_x.data();
      arrays.flow_y = arrays.own_flow_y.data();
    } else {
      arrays.flow_x = m_flowX;
      arrays.flow_y = m_flowY;
    }
  }
  const FlowLevelArrays& smallest = m_levelArrays[0];
  std::fill_n(smallest.flow_x, smallest.width * smallest.height, 0.0);
  std::fill_n(smallest.flow_y, smallest.width * smallest.height, 0.0);
  return oxelSuccess;
}

void koJXOpticalFlow::FreeDerivativeAndFlowPyramids() { m_levelArrays.Reset(); }

// Each level, from the smallest to the full one, warps its images by the flow so far, takes spatial and temporal
// derivatives, smooths their products and solves a 2 x 2 system per pixel for an increment; between levels the flow
// is doubled and interpolated. A level follows one to two of its own pixels of motion, so the start level sets the
// reach. Measured on smooth noise with features of 4 to 64 pixels: a shift along x is followed (mean error about a
// pixel or less away from the edges) up to 8 pixels from start level 2, 16 from 3, 28 from 4 and 40 from 5, and found
// short past that; four iterations a level took 3 to 20, 4 to 36 and 5 to 48. A turn of 1.5 degrees about the centre
// with a shift of (6.3, -4.2) on 1920 x 1080 (motions up to 36 pixels) had a mean point error of 7.5 pixels with the
// defaults, 1.5 from start level 4 or 5, and 2.5 from 5 with four iterations, the error then mostly at the frame's
// edges; on 1280 x 720 (up to 26 pixels), 2.3, 1.0 and 2.7. Too small a smallest level costs accuracy over the whole
// frame, not only at its edges. Shifts along x of 4 to 56 pixels on 640 x 360, 1280 x 720 and 1920 x 1080, their error
// taken 64 pixels or more from the edges: with one iteration, a smallest level of 23 rows or more erred by 0.1 to 0.7
// pixels within its reach, one of 12 to 17 rows by up to 1 to 2.3, and one of 6 rows by up to 7.5 to 18; with four
// iterations, 23 rows or more by 0.1 to 1.5, and 12 to 17 rows by up to 5 to 10.
int koJXOpticalFlow::Execute() {
  if (koJXOpticalFlow::Verify() != oxelSuccess) return oxelFailure;
  if (BuildImagePyramids() != oxelSuccess) return oxelFailure;
  if (IsInterrupted()) return oxelSuccess;
  if (const int result = AllocateDerivativeAndFlowPyramid(); result != oxelSuccess) return result;
  if (IsInterrupted()) return oxelSuccess;

  const long levels = static_cast<long>(m_numLevels);
  // Levels beyond the ends of int reach as far as those at them: no pyramid of so many levels is allocated.
  const auto bounded = [](int64_t value) { return std::clamp<int64_t>(value, INT_MIN, INT_MAX); };
  const long estimated = static_cast<long>(std::max<int64_t>(bounded(m_numLevels) - bounded(m_endLevel), 0));
  for (long level = 0; level < levels; ++level) {
    const int64_t iterations = std::max<int64_t>(m_maxItersPerLevel >> (level % 64), 1);
    const bool warp_each_iteration = m_checkSSDOfIterations != 0;
    iptr<IWGImage> copy1, copy2;
    if (warp_each_iteration || iterations > 1) {
      if (koJXCloneImage(m_pyramid1[level], IID_IWGImage, copy1.Receive()) < 0 || !copy1 ||
          koJXCloneImage(m_pyramid2[level], IID_IWGImage, copy2.Receive()) < 0 || !copy2) {
        return Fail(oxelErrOutOfMemory);
      }
    }
    if (level > 0 && level < estimated) {
      if (const int result = WarpImages(level, nullptr, nullptr); result != oxelSuccess) return result;
      if (IsInterrupted()) return oxelSuccess;
    }
    if (level < estimated) {
      FlowLevelArrays& arrays = m_levelArrays[static_cast<size_t>(level)];
      StartingFlow start;
      if (iterations > 1 && !start.Keep(arrays)) return Fail(oxelErrOutOfMemory);
      for (int64_t j = 0; j < iterations; ++j) {
        const int derivatives = ComputeSpatialDerivatives(level);
        DifferentiateImageTemporally(m_pyramid1[level], m_pyramid2[level], arrays.dt.data());
        if (derivatives != oxelSuccess) return derivatives;
        if (IsInterrupted()) return oxelSuccess;
        // The first iteration adds to the level's flow; later ones to F0, apart, until the solve is done.
        const bool later = j > 0;
        if (later) start.LinearizeAbout(GetRunSettings(), arrays);
        const int solved =
            ComputeFlowAtLevel(level, 1.0, later ? start.next_x() : nullptr, later ? start.next_y() : nullptr);
        if (solved != oxelSuccess) return solved;
        if (later && !arrays.solve_interrupted) start.Adopt(GetRunSettings(), arrays);
        if (IsInterrupted()) return oxelSuccess;
        if (warp_each_iteration || j < iterations - 1) {
          if (const int result = WarpImages(level, copy1, copy2); result != oxelSuccess) return result;
          if (IsInterrupted()) return oxelSuccess;
        }
        if (warp_each_iteration) {
          const int64_t sum = SSDLevel(level);
          if (IsInterrupted()) return oxelSuccess;
          if (sum < 10) break;
        }
      }
    }
    copy1.Reset();
    copy2.Reset();
    if (level < levels - 1) UpsampleFlow(level);
    if (IsInterrupted()) return oxelSuccess;
  }
  return oxelSuccess;
}
