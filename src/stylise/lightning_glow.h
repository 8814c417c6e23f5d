// The light of a lightning bolt over a picture: a core and a glow from every segment, laid over the source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jx/maths/random.h"
#include "jx/stylise/lightning.h"

namespace kojx::stylise {

/// What the bolt's growth leaves for the renderer. Nothing of it is written while rows are drawn.
struct Bolt {
  const ZarnVexor::segment* segments;
  int count;
  const double* falloff;  ///< 1026 entries: exp(-j / 256).
  uint32_t seed;          ///< Seeds the jitter of the supersampled cores, row by row.
};

/// The jitter of up to eight consecutive rows, each row's generator seeded from the row. The rows' draws are made side
/// by side, a lane for each row, a chunk of every lane at a time as the first row to need it asks, and are held until
/// the rows are drawn; a row that needs more than is held goes on alone. Each row draws the sequence of its own
/// generator, in order, whichever rows share the block.
class RowJitter {
 public:
  static constexpr int kLanes = 8;
  static constexpr int kChunk = 256;
  static constexpr int kHeld = 4096;  ///< Draws held for each row.
  static constexpr size_t kStorage = size_t{kLanes} * kHeld;

  /// `storage` holds kStorage draws; the rows are `first_row` and the seven after it.
  RowJitter(uint32_t* storage, uint32_t seed, int first_row);
  /// Draws the next rows from the row at `lane`, from its first draw.
  void StartRow(int lane);
  /// The row's next `count` draws, 31 bits each: where they are held, or in `spare`, which has room for `count`.
  const uint32_t* Take(int count, uint32_t* spare);
  /// Passes over the row's next `count` draws.
  void Skip(int count);

 private:
  void Fill();

  uint32_t* draws_;  ///< Draw n of lane l at l * kHeld + n.
  uint32_t seeds_[kLanes];
  uint32_t states_[kLanes];
  int filled_ = 0;
  int lane_ = 0;
  int taken_ = 0;
  bool alone_started_ = false;
  CXNRandom<double> alone_;
};

/// Draws every row of `output` from `source`, which may be the same frame buffer. kResultNoRowBuffer when a pass of
/// rows could not get its accumulators; those rows are left as they were.
int RenderGlow(ZarnVexor::CommonInfo& common, const ZarnVexor::LightningInfo& info, const Bolt& bolt,
               unsigned char* source, unsigned char* output);

}  // namespace kojx::stylise
