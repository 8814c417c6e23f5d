// Clipping and measuring of convex polygons in space. A polygon is `count` vertices in three parallel arrays.
#pragma once

#include "jx/base/api.h"

/// Keeps the part of a polygon that lies on the positive side of every plane (a, b, c, d), where a point's distance is
/// a * x + b * y + c * z + d. A vertex within 0.001 of a plane counts as lying in it and stays as it is; a polygon with
/// no vertex further inside than that is removed.
///
/// Each output array holds `count` + `plane_count` doubles, and `work` four times as many. The outputs may be the
/// inputs. A polygon that is not convex can need more room, and then loses its last vertices.
///
/// Returns 0 when no plane touched the polygon, and 1 when it was cut or removed (`out_count` is 0).
JX_API unsigned Clip3DPolygon(unsigned count, const double* x, const double* y, const double* z, unsigned plane_count,
                              const double (*planes)[4], double* work, unsigned& out_count, double* out_x,
                              double* out_y, double* out_z);

/// The same with a work area of its own. It allocates, and can throw std::bad_alloc, only when `count` + `plane_count`
/// exceeds 20.
JX_API unsigned Clip3DPolygon(unsigned count, const double* x, const double* y, const double* z, unsigned plane_count,
                              const double (*planes)[4], unsigned& out_count, double* out_x, double* out_y,
                              double* out_z);

/// The area of a planar polygon, in either vertex order; 0 for fewer than three vertices.
JX_API double Get3DPolygonArea(unsigned count, const double* x, const double* y, const double* z);
