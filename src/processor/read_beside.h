// The columns that an effect reads of its inputs beside the region that it processes, for its base's decision
// whether an input that the run writes is read from a copy, and for what that copy holds.
#pragma once

#include "jx/image/image_interfaces.h"

class koJXImgProc;

namespace kojx::processor {

/// For its lifetime on the calling thread, has `processor`'s base count `columns` either side of the region that it
/// processes as read, in the same rows and within the inputs' edges, when it decides in PrepareData whether an input
/// that the run writes must be read from a copy, and copy those columns with the region: a chroma filter reads
/// neighbours of its region's pixels. An effect holds one over its Execute, or over its base's PrepareData for a host
/// that drives the stages itself; any other effect, or one that holds none, reads none.
class ColumnsReadBeside {
 public:
  ColumnsReadBeside(const koJXImgProc& processor, int columns);
  ~ColumnsReadBeside();
  ColumnsReadBeside(const ColumnsReadBeside&) = delete;
  ColumnsReadBeside& operator=(const ColumnsReadBeside&) = delete;

  /// The columns that `processor` reads beside its region on this thread now.
  static int Of(const koJXImgProc& processor);

 private:
  const koJXImgProc* processor_;
  int columns_;
  const ColumnsReadBeside* outer_;
};

/// The columns that the chroma filter of 4:2:2 with alpha reads either side of a pair: kChromaAlphaReach where an
/// effect filters (SetDoFiltering) onto such an output, else 0. An effect whose rows filter so holds a
/// ColumnsReadBeside of them.
int ChromaFilterColumns(int filters, IWGImage* output);

}  // namespace kojx::processor
