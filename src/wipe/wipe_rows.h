// The rows of the wipes, one function for each kind of output. Each is given a row of the run's region and the main
// and alternate raster values under it (the alternate null when there is none), which extend one column beyond the
// row where Run says so.
#pragma once

#include <cstdint>

#include "jx/pixel/pair_layout.h"
#include "jx/processor/row.h"
#include "wipe/zones.h"

namespace kojx::wipe {

struct OneTermMix;
struct TwoTermMix;

using RowKernel = void(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate);

/// Four samples of T a pixel, of which Run::channels writes those it names. The mask acts first.
template <class T>
void WipeRgbaRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate);

/// Pairs of 4:2:2 pixels, with or without an alpha plane; an odd last pixel is left.
template <PairLayout kLayout, class T, class Mix>
void WipePairRow(const Run& run, const Row& row, const uint16_t* raster, const uint16_t* alternate);

}  // namespace kojx::wipe
