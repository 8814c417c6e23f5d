// A frame turned into flat-coloured crystal cells.
#pragma once

#include "jx/base/api.h"
#include "jx/stylise/stylise_frame.h"

namespace ZarnVexor {

/// The parameters of Crystal; none is checked.
struct CrystalInfo {
  double size = 20;        ///< The spacing of the cells, in thousandths of the frame's width.
  double randomness = 50;  ///< How far each seed strays from its lattice point: 100 lets it move two spacings.
  double seed = 0;         ///< Its integer part chooses the cells.
};

/// Scatters seeds on a staggered lattice with random jitter and gives each pixel the whole source pixel, alpha too,
/// under its nearest seed (vertical distances scaled by pixelAspect); seeds beyond the frame take their colour from
/// the edge, mirrored into the active region. Cells under half a pixel, or a pixelAspect that is not above 0, copy
/// the source instead, with the copy's result. With antiAlias the cells are drawn at twice the size and filtered down.
/// A pixel that no seed reaches, as between the cells of a randomness far below 0, keeps what `dst` held; with
/// antiAlias the cells are drawn over `dst` enlarged, and a pixel whose filter reads none that a seed reaches keeps its
/// bytes.
/// The same seed and parameters give the same cells. `src` may be `dst`.
/// The time goes with the frame and with the seeds that can be nearest to its pixels: a pixelAspect far above 1, which
/// stacks many rows of seeds into one row of pixels, or a randomness far above 100 costs about what the usual cells
/// do, and more where the cells are a few pixels wide: 1080p at a pixelAspect of 300 takes 0.16 s of processor time
/// at size 5 and 0.65 s and 50 MB at size 1, where a pixelAspect of 1 takes 0.03 and 0.1 s. The two together leave
/// every seed of the lattice a candidate somewhere, up to its limit of 2^28 seeds: each is drawn, eight or sixteen at
/// once, a few tenths of a second of processor time for 2^28 (up to a second on the scalar path), and only those that
/// can be nearest to a pixel are kept, which costs more where each can be nearest in many rows of pixels: 1080p at
/// size 1 and a randomness of 10^6 takes 0.9 to 1.1 s and 85 MB at a pixelAspect of 100, 3.4 s and 330 to 360 MB
/// anti-aliased, and 1.8 to 2.6 s and 110 MB at 300. A pixelAspect far below 1 puts every row of pixels within
/// a seed's reach, and a seed is tried only in the rows where it can come nearer to a pixel than its holder or sorts
/// before it, and where it reaches one column either side, as cells far narrower than a pixel do, only where one of
/// its own columns lets it in, for up to 16 bytes more a pixel; a row whose reach then holds many more seeds than the
/// frame has columns tries only the one of each column that can be nearest: 8 x 70 anti-aliased at 0.005 and size
/// 0.226 takes 0.02 to 0.05 s, 43 x 1778 at 0.005 and size 0.5 0.15 to 0.2 s, anti-aliased or not, and 16 x 1000
/// at 1.45e-4 and size 0.05, 1.8 million seeds, 0.08 s. Where every seed lies within every row's reach with no
/// vertical distance to it, as on a few hundred rows at 1.45e-4, every row draws alike and the seeds are sifted for
/// one row: 43 x 8,000 at 1.1e-5 and size 0.0042, 58 million seeds, takes 0.4 s. Sifting the seeds still costs more
/// where the lattice holds tens of millions, since the first rows that each part of the lattice draws offer every
/// seed: 43 x 615 at 1.45e-4 and size 0.0042 takes 0.75 s, 72 x 131 anti-aliased at 8.4e-4 and size 0.0036 0.85 s,
/// and 200 x 200 anti-aliased at 0.001 and size 0.005 0.14 s (at a randomness of 0, 1.05, 1.25 and 0.37 s); and
/// where a seed's reach spans fewer rows than the frame has, whose seeds each take pixels as they come, 1080p at 0.005
/// and size 0.01 4.7 to 5.2 s, and 1920 x 150 there about twice what cells of a few pixels take on that frame.
/// A lattice drawn whole keeps only the seeds that can claim a pixel, and where it holds more than about two million
/// seeds and its rows of pixels want few of them each, it is drawn for bands of rows in turn, each from the seeds that
/// it wants, about a million a band.
/// Where each row wants many, they are all kept: anti-aliased 1080p at size 0.5, a pixelAspect of 50 and a randomness
/// of 10^5 keeps about 15 million seeds as they are drawn, of which only those that hold a pixel at the end are
/// sorted, and takes 16 to 19 s and 0.6 GB.
/// Threads: in parallel: the seeds are laid out on the calling thread, since they come from one random sequence,
/// and then the rows (those of each band in turn) go to several threads at the automatic concurrency, as does the
/// filter down, and, where anti-aliased cells leave gaps, the enlarging of the output and the rows drawn again over it.
/// A lattice far larger than the frame is drawn in parts on those threads, each from its place in the sequence.
/// Formats: BGRA_RAW_32_VIDEO. Codes: kResultNullImage, kResultWrongFormat, kResultInvalidArgument; kResultNoMemory,
/// also for a lattice of more than 2^28 seeds; kResultNoRowBuffer. Throws the int kResultNullImage as
/// filterDecimateImg does.
JX_API int Crystal(IWGImage2* src, CommonInfo& common, CrystalInfo& info, IWGImage2* dst);

}  // namespace ZarnVexor
