// What a 1-D LUT run hands its driver: the run's parameters, and the views of its source, output and mask. A driver
// runs one pair of formats with one pair of strategies; the table in lut_1d.cpp lists them.
#pragma once

#include <cstdint>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/image/image_view.h"
#include "jx/pixel/format_traits.h"
#include "jx/processor/row_runner.h"
#include "lut/interpolated_lut.h"

namespace kojx {

/// The parameters of one run, read by every row and never written.
struct LutProcessParams {
  std::vector<ArrayConstAccessor<float>> m_luts;  ///< Red, green, blue, alpha; {null, 0} where there is no table.
  float m_inputMin[4] = {};
  float m_inputMax[4] = {};
  /// The processing mode, with alpha (bit 3) cleared where the input or the output has none.
  uint32_t m_channelMask = 0;
  int32_t m_concurrency = 0;
  int32_t m_processorGroup = 0;
  int32_t m_halfFloatIndexed = 0;  ///< 1 when the tables are read at the half-float code of the input.
  int32_t m_useSse2 = 0;           ///< 1 where a float pixel's channels may be looked up together, in vector lanes.

  /// The channels that are looked up: those with a table among the bits of m_channelMask.
  unsigned ActiveChannels() const {
    unsigned bits = m_channelMask & 0xF;
    for (int c = 0; c < 4; ++c) {
      if (m_luts[c].m_Size == 0) bits &= ~(1u << c);
    }
    return bits;
  }
};

/// The source or the output of a run: a view of the effect's, the processed region and the processing mode.
struct BufferRowAccessor {
  const koJXImageHelper* m_pImageHelper = nullptr;
  koJXBbox2l m_region = {};
  uint32_t m_processingMode = 0;
};

/// The mask of a run, if it has one: a copy of the view of its chosen channel.
struct MaskRowAccessor {
  int32_t m_hasMask = 0;
  koJXImageHelper m_imageHelper = {};
  koJXBbox2l m_region = {};
};

using LUTProcessDriver = RunStatus (*)(BufferRowAccessor source, BufferRowAccessor destination, MaskRowAccessor mask,
                                       LutProcessParams& params);

/// Runs the channel tables of `params` over the region, from `source` into `destination`, mixed by `mask` if it has an
/// image. The rows run in parallel and are never interrupted. Fails only for want of memory.
template <class Src, class Dst, class I, class E>
RunStatus LUTProcessImage(BufferRowAccessor source, BufferRowAccessor destination, MaskRowAccessor mask,
                          LutProcessParams& params);

}  // namespace kojx
