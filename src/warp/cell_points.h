// What both of the warp's walks over the grid need: the vectors of a cell, the buckets in which points are found,
// and the prefix sums along the grid's borders from which the extrapolated vectors are fitted.
#pragma once

#include "warp/border_sums.h"
#include "warp/cell_band.h"
#include "warp/cell_map.h"
#include "warp/open_cell.h"
#include "warp/pending_by_x.h"
#include "warp/point_buckets.h"
#include "warp/ring_bounds.h"
#include "warp/ring_search.h"
