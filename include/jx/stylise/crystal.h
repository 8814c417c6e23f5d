// A frame turned into flat-coloured crystal cells.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Crystal; none is checked.
struct CrystalInfo {
  double size = 20;        ///< The spacing of the cells, in thousandths of the frame's width.
  double randomness = 50;  ///< How far each seed strays from its lattice point: 100 lets it move two spacings. One
                           ///< that is not finite places no seed.
  double seed = 0;         ///< Its integer part chooses the cells.
};

/// Scatters seeds on a staggered lattice with random jitter and gives each pixel the whole source pixel, alpha too,
/// under its nearest seed (vertical distances scaled by pixelAspect); a seed outside the active region, beyond the
/// frame or in its margins, takes the pixel of its place held to the frame and mirrored into the region. Cells under
/// half a pixel both across and down (a size of 0 or below, or not a number, among them), or an invPixelAspect that is
/// not above 0 (as Init derives it from a pixelAspect of -1e-9 or below, of infinity, or not a number), copy the source
/// instead, with the copy's result. With antiAlias the cells are drawn at twice the size and filtered down.
/// A pixel that no seed reaches, as between the cells of a randomness far below 0, keeps what `dst` held; with
/// antiAlias the cells are drawn over `dst` enlarged, and a pixel whose filter reads none that a seed reaches keeps its
/// bytes. The same seed and parameters give the same cells. `src` may be `dst`.
/// The time and the memory go with the frame and with the seeds that can be nearest to its pixels, which multiply where
/// the cells are a few pixels wide or less and a pixelAspect far from 1 or a randomness far above 100 stacks many of
/// them into each row of pixels.
/// Threads: in parallel: the seeds are laid out on the calling thread, since they come from one random sequence, or,
/// for a lattice far larger than the frame, in parts on several threads, each from its place in the sequence; the rows
/// go to several threads at the automatic concurrency, as do the filter down and, where anti-aliased cells leave gaps,
/// the enlarging of the output and the rows drawn again over it.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument; kResultNoMemory,
/// also for a lattice of more than 2^28 seeds; kResultNoRowBuffer. Throws the int kResultNullImage as
/// filterDecimateImg does.
JX_API int Crystal(IWGImage2* src, CommonInfo& common, CrystalInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
