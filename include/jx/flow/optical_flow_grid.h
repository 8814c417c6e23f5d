// The grid-search optical flow: a deformable grid of motion vectors, refined coarse to fine by a colour search.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/flow/optical_flow.h"
#include "jx/image/image_interfaces.h"

/// A constraint on the flow, passed by pointer with a count. Nothing reads it yet.
struct FlowConstraint;

/// Estimates the motion between two frames with vectors at the nodes of a regular grid; between nodes the field is
/// bilinear. A vector (u, v) at p says that p of the in-between picture comes from p - (u, v) in the first frame and
/// from p + (u, v) in the second, so the flow arrays receive half the displacement from the first frame to the
/// second, at the midpoint. Coordinates are those of the image: x along a line, y the line index with 0 at the bottom.
///
/// A schedule drives the search: each entry blurs both frames with a box, lays out (or refines) a grid of its spacing
/// and improves every grid row, node by node, against a colour cost over the node's cells plus a weight times how far
/// the cells are from squares. At the end the grid is resampled to one vector per pixel.
///
/// Level L of the base (SetStartLevel, SetEndLevel) is entry n - 1 - L of an n-entry table; the defaults search
/// entries 5 to 8 of the default table (spacings 8, 4, 2 and 1). The reach that the base gives by start level is the
/// gradient flow's: here it follows the entries searched.
///
/// Formats: RGBA_RAW_32, both frames of one size, at least 2 x 2; the first three bytes of a pixel are compared.
///
/// Threads: in parallel: the blurs, the resampling of a grid to the next and the output run in parallel whatever the
/// interrupt, and the rows of a pass go to several threads at once as a wavefront, each node waiting for the row above,
/// unless an interrupt is set or the concurrency is 1, and then one after another on the calling thread.
///
/// Besides the codes of koJXOpticalFlow: oxelErrFormatRefused (Verify) for another format, frames below 2 x 2, no
/// table, more than 100 entries, or an entry whose spacing is not positive, whose subdivisions are below 1 or whose
/// search radius, as used, is above 5. Execute checks what Verify checks first. An interrupt skips the passes that
/// remain, and the grid reached so far is written.
class JX_API koJXOpticalFlowGrid : public koJXOpticalFlow {
 public:
  static constexpr const char* m_ClassName = "koJXOpticalFlowGrid";

  /// One entry of a schedule.
  struct ScheduleEntry {
    double step;             ///< Grid spacing in pixels, above 0.
    int32_t blurRadius;      ///< Radius of the box blur of both frames, in pixels; 0 copies.
    int32_t searchRadius;    ///< Candidate radius R, used as min(R, subdivisions - 1), at most 5.
    int32_t auxRadius;       ///< Passed on as min(value, subdivisions - 1); not used.
    int32_t subdivisions;    ///< N: candidates move a node by multiples of 1/N of a grid step; at least 1.
    int32_t samplesPerCell;  ///< K: samples along a cell side for the colour cost, a power of two; max(1, K) is used.
    int32_t auxFlag;         ///< Carried in the tables; not read.
    double smoothness;       ///< The weight of the grid's regularity.
    int32_t passes;          ///< Passes over all grid rows; 0 or fewer search nothing.
  };

  static constexpr int NumTables = 6;
  static constexpr int NumTableLevels = 9;
  /// Six schedules of nine entries, one after the other. The first is the default.
  static ScheduleEntry Tables[NumTables * NumTableLevels];

  koJXOpticalFlowGrid();

  int Execute() override;
  int Verify() override;
  const char* GetJxClassName() const { return m_ClassName; }

  /// Stores the constraints, which are borrowed. Nothing reads them.
  void SetConstraints(int count, FlowConstraint* constraints) {
    m_numConstraints = count;
    m_constraints = constraints;
  }
  /// The grid's origin in pixels: node (j, r) lies at (start + j step, start + r step). The default is 0.
  void SetGridStart(double start) { m_gridStart = start; }
  /// The schedule, borrowed while the effect runs: `count` entries, the coarsest first. The default is the first of
  /// Tables.
  void SetTable(int count, ScheduleEntry* table) {
    m_numTableLevels = count;
    m_table = table;
  }

  /// Runs entries first .. end - 1 on the given frames, the constraints unread, and hands out the last grid: its node
  /// counts and spacing, the image that holds it (one reference, the caller's) and its vectors, (u, v) per node in
  /// rows. -1 with null outputs on failure. With no entry to run, the outputs describe the grid laid out before the
  /// first entry, if any, else null with counts and spacing -1; the result is then 1.
  int FindFlow(IWGImage* image1, IWGImage* image2, int numConstraints, FlowConstraint* constraints, int firstEntry,
               int endEntry, double gridStart, int* cols, int* rows, double* spacing, IWGImage** gridImage,
               double** grid);
  /// One pass of the row search over rows firstRow .. lastRow of a grid that the caller holds, on frames that it has
  /// blurred. The first two arguments and the one after samplesPerCell are not used. 1, or the first failing row's
  /// result. The rows go as a wavefront, as those of a pass of Execute do.
  int FindFlowUsingOneAtATimeGridSearch(int, int, int firstRow, int lastRow, IWGImage* image1, IWGImage* image2,
                                        int numConstraints, FlowConstraint* constraints, int cols, int rows,
                                        double gridStart, double spacing, double* grid, int searchRadius, int auxRadius,
                                        int subdivisions, int samplesPerCell, int, double lambda);

 protected:
  int32_t m_numConstraints = 0;
  FlowConstraint* m_constraints = nullptr;
  double m_gridStart = 0.0;

 public:
  /// The first entry searched from zero vectors; no entry before it is searched. The default is 0.
  int32_t m_zeroStartEntry = 0;
  /// When 0 or more, the smoothness of every entry whose spacing is below 64 pixels. The default is 1000.
  double m_smoothness = 1000.0;

 protected:
  int32_t m_numTableLevels = NumTableLevels;
  ScheduleEntry* m_table;

 private:
  struct GridState;
  JX_LOCAL int CheckFrames(IWGImage* image1, IWGImage* image2);
  JX_LOCAL int CheckTable();
  JX_LOCAL int RunSchedule(IWGImage* image1, IWGImage* image2, int first, int end, double grid_start, GridState& grid);
};

/// The bilinear values of the first three bytes of 4-byte pixels at (x, y), into out[0 .. 2], 0 to 255, positions
/// outside clamped to the edge; the frame has at least 2 x 2 pixels, pixel (x, y) at base + 4 x + pitch y.
JX_API void interpolateImage(unsigned char* base, int width, int height, int pitch, double x, double y, int* out);
