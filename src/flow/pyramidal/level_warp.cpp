// The warp of a level's images along the flow found so far.
#include "jx/flow/optical_flow.h"
#include "jx/warp/vector_warp.h"
#include "processor/stage_settings.h"

namespace {

// Warps a level's images in place by the level's current flow, as the configured method directs:
// one image by the whole flow, or both by half each. In every case the second factor minus the
// first is 1, so the pair closes the full flow between them.
struct WarpFactors {
  bool warp_first;
  double first;
  bool warp_second;
  double second;
};

}  // namespace

int koJXOpticalFlow::WarpImages(long level, IWGImage* source1, IWGImage* source2) {
  WarpFactors factors{};
  switch (m_warpMethod) {
    case koJXOFWarpSecondImage:
      factors = {false, 0.0, true, 1.0};
      break;
    case koJXOFWarpFirstImage:
      factors = {true, -1.0, false, 0.0};
      break;
    case koJXOFWarpBothHalfway:
      factors = {true, -0.5, true, 0.5};
      break;
    default:
      return Fail(oxelErrInvalidParameter);
  }
  const kojx::FlowLevelArrays& arrays = m_levelArrays[static_cast<size_t>(level)];
  const auto warp = [&](IWGImage* source, IWGImage* level_image, double factor) {
    koJXVectorWarp vector_warp;
    vector_warp.SetVectors(arrays.flow_x, arrays.flow_y, koJXVectorWarp::kNaturalSize, koJXVectorWarp::kNaturalSize, 1,
                           koJXVectorWarp::kNaturalSize, 1, koJXVectorWarp::kNaturalSize, 0.0, 0.0, 1.0, 1.0);
    // Null means the level image is its own input, as in a level's first warp. Later iterations
    // pass the unwarped copies, because the flow is the total so far and would otherwise be
    // applied on top of earlier warps.
    vector_warp.SetInputImg(source ? source : level_image);
    vector_warp.SetOutputImg(level_image);
    vector_warp.SetInterruptFct(m_pfnInterrupt, m_pnInterrupt);
    kojx::processor::HandOnThreads(*this, vector_warp);
    vector_warp.SetWarpFactors(factor, 0.0);
    return vector_warp.Execute();
  };
  if (factors.warp_first) {
    const int result = warp(source1, m_pyramid1[level], factors.first);
    // Ends here on failure, leaving the second image untouched, or when only the first is to move.
    if (result != oxelSuccess || !factors.warp_second) return result;
  }
  return warp(source2, m_pyramid2[level], factors.second);
}
