// Moving an image, or a set of points, along a grid of displacement vectors.
//
//     koJXVectorWarp warp;                        // one vector per output pixel, in two row-major arrays
//     warp.SetVectors(vx, vy, 0x7FFFFFFF, 0x7FFFFFFF, 1, 0x7FFFFFFF, 1, 0x7FFFFFFF, 0.0, 0.0, 1.0, 1.0);
//     warp.SetWarpFactors(1.0, 0.0);              // each output pixel takes the input at its position plus its vector
//     warp.SetInputImg(input);
//     warp.SetOutputImg(output);
//     warp.Execute();
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/image/image_interfaces.h"
#include "jx/transform/transform_base.h"
#include "jx/transform/transform_effect.h"

namespace kojx::warp {
class CUniformGrid;
struct CellVectors;
struct NodeLine;
struct SharedStretch;
struct BorderSums;
struct Extrapolation;
struct RingBounds;
struct VectorBounds;
struct RingSearch;
struct RingStore;
template <class Visitor>
struct ReachTest;
struct RingPlanner;
struct RowReach;
struct BandPlan;
template <class Format>
struct PixelTarget;
}  // namespace kojx::warp

/// Carries the content of its input along a grid of vectors (SetVectors), from the grid's source state to its target
/// state (SetWarpFactors), with bilinear or bicubic sampling.
///
/// Two paths, chosen by each run:
/// - The fast path samples the input at each output position plus (source − target factor) times that pixel's own
///   vector. It is exact when the target factor is 0, and an approximation otherwise, which SetFastApproximation
///   allows. It runs when the grid has one node per pixel of the input (its size, offsets 0, spacings 1, each within
///   1e-6), and the processed region lies inside the grid. It polls the interrupt after each row.
/// - The complete path maps each displaced cell back onto the source, so it inverts the target state exactly, and
///   extrapolates the vectors beyond the grid (SetExtrapolate). It is not interrupted. Far factors or far vectors,
///   which displace cells far over the frame or off it, cost about what usual ones do; a target factor so far from 0
///   that the cells' equations overflow costs, with extrapolation, a few times a usual one, as every ring of cells
///   beyond the grid, out to max(width, height) − 1 of them, is then tried.
/// An interrupted run succeeds, and leaves the rows that it did not reach as they were.
/// Outside the input the picture is the default colour, which a sample takes only where its kernel weighs it, on both
/// paths, as in the transforms (transform_base.h).
///
/// Formats: MONO_RAW_8, RGBA_RAW_32, MONO_S2_14, RGBA_S2_14, MONO_FLOAT, RGBA_FLOAT; the inside-fraction image is the
/// mono format of the same sample type. The input may be the output: the run then reads a copy.
///
/// Threads: in parallel: both paths run bands of rows on several threads where nothing can see their order, with the
/// bytes of one thread. The complete path, which polls no interrupt, does so with an interrupt set too; the fast path
/// only where none is. The complete path first fills the processed region with the default colour at the automatic
/// concurrency, whatever the concurrency set.
///
/// The vector arrays and the inside-fraction image are borrowed: the caller keeps them alive, and the arrays long
/// enough for every index of SetVectors, until Execute or TransformPoints returns.
///
/// Besides the codes of koJXMonadicTransformProc and koJXTransformBase:
/// - oxelErrFormatRefused: the input, or the inside-fraction image, is of another format.
/// - oxelErrInvalidParameter: a vector array is missing, a spacing is 0, or the inside-fraction image is smaller than
///   the output.
/// - oxelErrInvalidInterpolation (Verify): the interpolation type is neither bilinear nor bicubic.
/// - oxelErrInvalidBorder (Verify): the static border is wider or taller than the cropped input.
/// - oxelErrOutOfMemory (Execute, TransformPoints): there is no room for the work arrays of the complete path.
class JX_API koJXVectorWarp : public kojx::MonadicTransformEffect<"koJXVectorWarp", koJXTransformBase> {
 public:
  /// A size or pitch of SetVectors that stands for the natural one: the output's width (grid width and pitches) or
  /// height (grid height) during Execute, the grid width (pitches) during TransformPoints.
  static constexpr int kNaturalSize = 0x7FFFFFFF;

  /// Interpolation bilinear, and the other defaults below.
  koJXVectorWarp();

  /// Lends the grid of `width` × `height` nodes. Node (i, j), for i from 0 to width − 1 and j from 0 to height − 1,
  /// rests at (offsetX + i · spacingX, offsetY + j · spacingY), in output pixels, and has the vector
  /// (vecX[j · xPitch + i · xStep], vecY[j · yPitch + i · yStep]); between the nodes each cell is bilinear. The steps
  /// and pitches count array elements; `width`, `height` and the pitches may be kNaturalSize. Nothing is checked here.
  /// The defaults are no arrays, a grid of 0 × 0 nodes, steps and pitches 0, offsets 0 and spacings 1.
  void SetVectors(const double* vecX, const double* vecY, int width, int height, int xStep, int xPitch, int yStep,
                  int yPitch, double offsetX, double offsetY, double spacingX, double spacingY);
  /// The fractions of each vector by which the source and the target states of the grid are displaced; any values.
  /// Displaced by a factor f, a node lies at its rest position plus f times its vector. The output pixel at the
  /// target-state position of a grid point takes the input at the source-state position of that point. So factors
  /// (0, 1) push the input forward along the vectors, (1, 0) pull each output pixel from its own position plus its
  /// vector, and (a, b) turn a picture that shows the fraction a of a motion into one that shows the fraction b. The
  /// defaults are 0 and 1.
  void SetWarpFactors(double source, double target) {
    m_dfSourceWarpFactor = source;
    m_dfTargetWarpFactor = target;
  }
  /// Non-zero lets the fast path run although the target factor is not 0. The default is 0.
  void SetFastApproximation(int allow) { m_iFastApproximation = allow; }
  /// Non-zero extends the vectors beyond the grid on the complete path; 0 leaves what lies beyond it the default
  /// colour, and points there not written. The default is 1.
  void SetExtrapolate(int extrapolate) { m_iExtrapolate = extrapolate; }
  /// The widths in pixels of the static border on each side: bands along the edges of the input (on the complete
  /// path, of the cropped input) whose pixels stay where they are, whatever their vectors. The default is 0.
  void SetStaticBorder(unsigned left, unsigned right, unsigned top, unsigned bottom) {
    m_uStaticBorderLeft = left;
    m_uStaticBorderRight = right;
    m_uStaticBorderTop = top;
    m_uStaticBorderBottom = bottom;
  }
  /// Lends an image for the inside fraction, at least as large as the output; null writes none. For each output
  /// pixel it holds how far inside the usable source area (the input less the static border) its source position
  /// lies, rising from 0 at the edge to full scale (255, 16384 or 1.0) over `rampWidth`, in source pixels: 0 or less
  /// gives a hard edge. Two warped pictures are mixed by these with koJXCreateWarpBlendMaskImg. The defaults are no
  /// image and 0.
  void SetInsideFractionOutputImage(double rampWidth, IWGImage* image) {
    m_dfInsideFraction = rampWidth;
    m_pInsideFractionImg = image;
  }

  int Verify() override;
  /// Runs the path for the output format. Another format does nothing and succeeds.
  int DoEffect() override;

  /// Moves points 0 to count − 1, given in the source state of the grid, to the target state, through the grid's
  /// cells, then, with extrapolation, the vectors beyond it and last a plane fitted to the whole grid. Points that
  /// nothing takes, and points that are not finite, are not written. Null result arrays mean x and y: the points are
  /// moved in place. Needs no image, runs on the calling thread, and is not interrupted. Returns oxelSuccess, or
  /// oxelFailure with oxelErrOutOfMemory, or with oxelErrInvalidParameter when a point or vector array is missing.
  ///
  /// A cell, of the grid or beyond it, takes no point that lies farther beyond the box of its corners than twice the
  /// box's width and height together; such a point goes to the cells near it, and last to the plane, as a point
  /// beyond the grid does. A vector that is not finite gives results that are not finite to the points that the cells
  /// at its node take and, as it leaves the plane not finite, to every point that the plane moves.
  ///
  /// Points many times the grid's length outside it, and vectors or a factor that are not finite, cost at most a few
  /// times what the grid costs without them, at any share. Vectors infinite in both x and y cost a little more as the
  /// grid grows, as the cell whose last corner such a vector moves may take any point of a line across the grid and
  /// looks along it: a tenth of them cost 1920 x 1080 nodes about twice what they cost without them, and 3840 x 2160
  /// nodes three times. A nearer point costs the rings of cells beyond the grid out to it, at most max(width, height) −
  /// 1 rings of up to their own length in cells, as a finite source factor so far from 0 that the cells' equations
  /// overflow costs them all: on a long, narrow grid, or one whose cells collapse onto a line, that can grow with the
  /// square of the grid's length.
  int TransformPoints(int count, double* x, double* y, double* resultX, double* resultY);

  // ---- The mapping, which the transform base sees as the identity: the vectors are no analytic transform.
  int SetUpCoefficients() override { return 1; }
  void TransformPointXY(double&, double&) override {}
  void InvertTransformPointXY(double&, double&) override {}
  /// Does nothing and fails: DoEffect renders instead.
  int DoMonadicTransformEffect(const koJXColor&, IWGImage*, const koJXBbox2l&, const koJXVector2l&, unsigned, unsigned,
                               int, int*) override {
    return -1;
  }

 protected:
  friend struct kojx::warp::RingStore;
  friend struct kojx::warp::RingPlanner;
  template <class Visitor>
  friend struct kojx::warp::ReachTest;

  /// The two paths of a format, or null for a format that the warp does not take.
  struct Paths;
  JX_LOCAL static const Paths* PathsFor(const _hmwUID& format);

  /// oxelErrNone, or the code with which a run refuses its vectors or its inside-fraction image.
  JX_LOCAL int CheckRunImages() const;

  /// The warp reads the whole cropped input, and writes the whole output region.
  void ChooseRegions(const koJXBbox2l& output_region, const _hmwUID& format, koJXBbox2l& covered_region) override;

  // ---- The paths. `T` is the koJXTransformHelper of the output format.

  /// One vector per pixel, looked up: the fast path.
  template <class T>
  JX_LOCAL int ProcessRGBOrMonoFast(IWGImage* source);
  /// Cell by cell, with extrapolation beyond the grid: the complete path. Without a source it moves the points.
  template <class T>
  JX_LOCAL int ProcessRGBOrMonoComplete(IWGImage* source, int count, double* x, double* y, double* resultX,
                                        double* resultY);
  /// The points of TransformPoints, on the same walk over the grid.
  JX_LOCAL int ProcessRGBOrMonoComplete(int count, double* x, double* y, double* resultX, double* resultY);
  /// What the complete path's bands are told before they start: the output rows that each row of cells reaches and,
  /// where rows of cells reach over most of the region, which of their cells every band leaves out.
  JX_LOCAL int PlanBands(kojx::warp::BandPlan& plan);
  /// Looks at the cells of row `j` of cells, which reaches over most of the region, and gives the rows that those it
  /// keeps reach. It sets the flag in `refused` of each cell that is not finite, or whose large box holds no pixel that
  /// it can take.
  JX_LOCAL kojx::warp::RowReach ReachOfWideRow(int j, uint8_t* refused) const;

  /// Writes the output pixels of the processed region that lie in cell (i, j) displaced to the target state, and are
  /// not done yet. The corners are the target positions of nodes (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
  template <class T>
  JX_LOCAL void TransformPixelsInQuadrilateral(int i, int j, const double* p00, const double* p10, const double* p01,
                                               const double* p11, const kojx::warp::CellVectors& vectors,
                                               kojx::warp::PixelTarget<T>& target);
  /// Writes output pixel (x, y), if it is not done yet, from grid position (gx, gy), where the vector is (vx, vy).
  template <class T>
  JX_LOCAL void InterpolatePixel(double gx, double gy, double vx, double vy, int x, int y,
                                 kojx::warp::PixelTarget<T>& target);
  /// Moves the points that lie in cell (i, j) displaced to the source state, and are not done yet, to the target state.
  JX_LOCAL void TransformPointsInQuadrilateral(int i, int j, const kojx::warp::CellVectors& vectors,
                                               kojx::warp::CUniformGrid& grid, const double* x, const double* y,
                                               double* resultX, double* resultY, unsigned char* done,
                                               int64_t* remaining);

  /// Adds a line of nodes to one border's prefix sums.
  JX_LOCAL void UpdateExtrapolationSums(const kojx::warp::NodeLine& line, kojx::warp::BorderSums& sums) const;
  /// The vectors of the nodes `first_node` to `end_node` - 1 of one side of ring `k`, each from the plane fitted to the
  /// grid's vectors in a window next to it; their x components alone where `outY` is null.
  JX_LOCAL void UpdateExtrapolatedVectors(int k, const kojx::warp::NodeLine& line, const kojx::warp::BorderSums& sums,
                                          double* outX, double* outY, int64_t first_node, int64_t end_node) const;
  /// The plane that UpdateExtrapolatedVectors gives the nodes `first` to `last` of one side of ring `k`, whose windows
  /// all hold the whole band along it (its x alone where not `with_y`).
  JX_LOCAL kojx::warp::SharedStretch SharedStretchOf(int k, const kojx::warp::NodeLine& line,
                                                     const kojx::warp::BorderSums& sums, int64_t first, int64_t last,
                                                     bool with_y) const;
  /// What bounds the vectors of the rings beyond the grid, from the grid's own, with the work arrays of `scratch`.
  JX_LOCAL kojx::warp::VectorBounds BoundVectors(kojx::warp::Extrapolation& scratch) const;
  /// A bound on the magnitude of the vectors of ring `k` in exact arithmetic (ring 0 is the grid's border), of their
  /// `component` (VectorBounds::Component).
  JX_LOCAL double RingVectorBound(int k, const kojx::warp::VectorBounds& bounds, int component) const;
  /// A bound on how far the source factor times a vector's `component` moves any node of the rings `first_ring` to
  /// `last_ring` from its place at rest, the rounding of the vectors included; infinite, or not a number, where nothing
  /// bounds it.
  JX_LOCAL double RingReach(int first_ring, int last_ring, const kojx::warp::VectorBounds& bounds, int component) const;
  /// The same from a bound `vectors` on the magnitude of that component of the nodes' vectors in exact arithmetic, of
  /// rings up to `last_ring`.
  JX_LOCAL double ReachOf(double vectors, int last_ring, const kojx::warp::VectorBounds& bounds, int component) const;
  /// How far the rounding of the vectors of rings up to `last_ring` may take their `component` from its value in exact
  /// arithmetic; infinite where nothing bounds it.
  JX_LOCAL double RoundingOfRings(int last_ring, const kojx::warp::VectorBounds& bounds, int component) const;
  /// Tables the prefix sums of the column moments of the grid's x components in `search`, where it has room for them.
  JX_LOCAL void TableMoments(kojx::warp::RingSearch& search) const;
  /// A bound on the magnitude of the `component` of the vectors of the nodes of the top or the bottom side of ring `k`
  /// in columns `first_column` to `last_column`, in exact arithmetic; at most RingVectorBound's, which it is for the y
  /// components, whose moments are not tabled.
  JX_LOCAL double RunVectorBound(int k, int64_t first_column, int64_t last_column,
                                 const kojx::warp::VectorBounds& bounds, const kojx::warp::RingSearch& search,
                                 int component) const;
  /// Where the moments are tabled and the windows hold every row, the least `low` and the greatest `high` that the x
  /// components of the vectors of the nodes of the top (or `bottom`) side of ring `k` in columns `first_column` to
  /// `last_column` may take, in exact arithmetic, within `ring_wide` (RingVectorBound's) of 0; false where they are
  /// not known.
  JX_LOCAL bool RunVectorInterval(int k, int64_t first_column, int64_t last_column, bool bottom,
                                  const kojx::warp::VectorBounds& bounds, const kojx::warp::RingSearch& search,
                                  double ring_wide, double& low, double& high) const;
  /// A box that holds the source-state position of every node of the grid and of the rings `first_ring` to
  /// `last_ring`; not finite where it bounds nothing.
  JX_LOCAL kojx::warp::RingBounds BoundsOfRings(int first_ring, int last_ring,
                                                const kojx::warp::VectorBounds& bounds) const;
  /// A box that holds the source-state position of every node of the grid and of the rings 1 to `last_ring` where their
  /// vectors are finite, from the largest magnitude of the grid's vectors; not finite where it bounds nothing.
  JX_LOCAL kojx::warp::RingBounds WideBoundsOfRings(int last_ring, double largest) const;
  /// The box of the grid and of the rings 1 to `last_ring` at rest, widened by `reach_x` and `reach_y` and for the
  /// rounding.
  JX_LOCAL kojx::warp::RingBounds BoxOfRings(int last_ring, double reach_x, double reach_y) const;
  /// The sweep over the grid's cells, then the rings of extrapolated cells and the plane fitted to the whole grid
  /// for what is left, as far as `remaining` needs them. `Visitor` says what a cell and the final pass do.
  template <class Visitor>
  JX_LOCAL void WalkGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                         double fit_factor);
  /// The grid's own cells, in the rows of cells from `first_row` to `end_row` - 1, row by row and each from the left.
  template <class Visitor>
  JX_LOCAL void SweepCells(Visitor& visitor, int first_row, int end_row);
  /// What WalkGrid does after the sweep: the rings and the fitted plane, as far as `remaining` needs them.
  template <class Visitor>
  JX_LOCAL void ExtendGrid(Visitor& visitor, kojx::warp::Extrapolation* extrapolation, int64_t& remaining,
                           double fit_factor);

  /// The vector of node (i, j), which lies in the grid.
  JX_LOCAL double VectorX(int64_t i, int64_t j) const { return m_pdfVecX[j * m_iVecXPitch + i * m_iVecXStep]; }
  JX_LOCAL double VectorY(int64_t i, int64_t j) const { return m_pdfVecY[j * m_iVecYPitch + i * m_iVecYStep]; }

  // The grid, as lent by SetVectors.
  const double* m_pdfVecX = nullptr;
  const double* m_pdfVecY = nullptr;
  int m_iVecXStep = 0;
  int m_iVecXPitch = 0;
  int m_iVecYStep = 0;
  int m_iVecYPitch = 0;
  int m_iGridWidth = 0;
  int m_iGridHeight = 0;
  double m_dfGridOffsetX = 0.0;
  double m_dfGridOffsetY = 0.0;
  double m_dfGridSpacingX = 1.0;
  double m_dfGridSpacingY = 1.0;

  double m_dfSourceWarpFactor = 0.0;
  double m_dfTargetWarpFactor = 1.0;
  int m_iFastApproximation = 0;
  int m_iExtrapolate = 1;
  unsigned m_uStaticBorderLeft = 0;
  unsigned m_uStaticBorderRight = 0;
  unsigned m_uStaticBorderTop = 0;
  unsigned m_uStaticBorderBottom = 0;
  double m_dfInsideFraction = 0.0;  ///< The ramp width.
  IWGImage* m_pInsideFractionImg = nullptr;
};
