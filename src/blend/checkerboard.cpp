/*
 * Shows two images in the cells of a checkerboard: cells of even parity take the first view, the
 * others the second. Verify checks format and cell size, then DoEffect turns the pixel format into
 * a sample type and one of the Process methods, which hands a row kernel to Run. Run builds one
 * Board for the whole image, which the kernels read but do not change. ForEachCell cuts a row into
 * runs by cell, and a kernel copies each run or stores it pixel by pixel through the mask and the
 * channel bits.
 */
#include "jx/blend/checkerboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blend/two_views.h"
#include "jx/base/uid_list.h"
#include "processor/refusal.h"

using namespace kojx;
using namespace kojx::blend;

namespace {

/// The cells along one axis.
class Cells {
 public:
  // Fractions are dropped, so a size of 2.9 gives cells of 2. The lower bound of 1 keeps the
  // division in At defined.
  Cells(double size, double offset)
      : size_(std::max(TruncSaturate<int32_t>(size), 1)), offset_(TruncSaturate<int32_t>(offset)) {}

  // Division rounds towards zero, so cell 0 reaches to both sides of the origin. With size 4 and
  // offset -6, positions 0 to 2 are in cell -1, 3 to 9 in cell 0, and 10 starts cell 1. EndOf
  // gives the same edges, 3 and 10, so the two must change together.
  int64_t At(int64_t position) const { return (position + offset_) / size_; }

  /// The first position beyond `cell`. Truncation puts a negative cell before its multiple of the size.
  int64_t EndOf(int64_t cell) const { return cell * size_ + (cell < 0 ? 1 : size_) - offset_; }

 private:
  int64_t size_;
  int64_t offset_;
};

struct Board {
  Cells columns;
  Cells rows;
  int height;
  Background background;
};

/// Calls `show(view, begin, end)` with the pixels of the row that lie in each cell, and the view that they show.
template <class T, class Show>
void ForEachCell(const Row& row, const Board& board, const Show& show) {
  // Cell rows are counted from the greatest y: with a height of 10, y = 9 is position 0.
  const int64_t cell_row = board.rows.At(board.height - 1 - row.y);
  int64_t cell = board.columns.At(row.x);
  for (int begin = 0; begin < row.width; ++cell) {
    const int end = int(std::min<int64_t>(board.columns.EndOf(cell) - row.x, row.width));
    // The remainder of a negative odd sum is -1, so the test is against 0, which works for both
    // signs.
    show((cell + cell_row) % 2 == 0 ? row.In<T>() : row.InB<T>(), begin, end);
    begin = end;
  }
}

template <class T, ptrdiff_t kSamplesPerPixel>
void CopyCells(const Row& row, const Board& board) {
  ForEachCell<T>(row, board, [&](const T* view, int begin, int end) {
    const ptrdiff_t index = begin * kSamplesPerPixel;
    // memmove keeps the copy defined if the output row shares memory with the view.
    std::memmove(row.Out<T>() + index, view + index, (end - begin) * kSamplesPerPixel * sizeof(T));
  });
}

template <class T>
void ShowRgbaCells(const Row& row, const Board& board) {
  // With no mask and all channels on, nothing of the background can show, so whole runs are
  // copied.
  if (!row.mask && HasAll(board.background.channels, koJXModeAllChannels)) return CopyCells<T, 4>(row, board);
  ForEachCell<T>(row, board, [&](const T* view, int begin, int end) {
    for (int x = begin; x < end; ++x) board.background.Store(row, x, view + ptrdiff_t{4} * x);
  });
}

}  // namespace

void koJXCheckerBoard::Init() {
  m_dfSizeX = m_dfSizeY = 1;
  m_dfOffsetX = m_dfOffsetY = 0;
  m_bSwapImages = 0;
}

int koJXCheckerBoard::Execute() {
  // The rows refuse without a code a format that they do not take.
  return processor::WithCodeOfVerify(
      *this, [this] { return koJXDyadicPixelProcBase::Execute(); }, [this] { return GetLastError().IsNoError(); });
}

int koJXCheckerBoard::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kTwoViewFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_dfSizeX < 1 || m_dfSizeY < 1 ? Fail(oxelErrCellTooSmall) : oxelSuccess;
}

int koJXCheckerBoard::DoEffect() {
  const auto rgba = [this](auto* pixel) { return ProcessRGBA(pixel); };
  const auto pairs = [this](auto* math) { return ProcessYCC422(math); };
  const auto mono = [this](auto* math) { return ProcessMono(math); };
  return VisitViewFormat(FindFormat(m_oHelperA.GetFormat()), rgba, pairs, mono);
}

template <class Kernel>
oxelStatus koJXCheckerBoard::Run(Kernel kernel) {
  if (!m_oHelperOutput.HasPixels()) return oxelSuccess;
  const Board board = {.columns = {m_dfSizeX, m_dfOffsetX},
                       .rows = {m_dfSizeY, m_dfOffsetY},
                       .height = m_oHelperOutput.m_Height,
                       .background = {IsADominant(), m_nProcessingMode}};
  return ForEachRowOf(AsViews(GetRowImages(), m_bSwapImages),
                      {.order = Order::kDescending, .parallel_unless_observed = true},
                      [&](const Row& row) { kernel(row, board); });
}

template <class Pixel>
oxelStatus koJXCheckerBoard::ProcessRGBA(Pixel*) {
  return Run(ShowRgbaCells<SampleOf<Pixel>>);
}

template <class Math>
oxelStatus koJXCheckerBoard::ProcessYCC422(Math*) {
  return Run(CopyCells<SampleOf<Math>, 2>);
}

template <class Math>
oxelStatus koJXCheckerBoard::ProcessMono(Math*) {
  return Run(CopyCells<SampleOf<Math>, 1>);
}

// The template bodies are in this source file, so these instantiations let code that sees just the
// declarations link.
template oxelStatus koJXCheckerBoard::ProcessRGBA(koJXFormat4Channel<UByte>*);
template oxelStatus koJXCheckerBoard::ProcessRGBA(koJXFormat4Channel<S2_14>*);
template oxelStatus koJXCheckerBoard::ProcessRGBA(koJXFormat4Channel<Float>*);
template oxelStatus koJXCheckerBoard::ProcessYCC422(koJXImageMath<UByte>*);
template oxelStatus koJXCheckerBoard::ProcessYCC422(koJXImageMath<S2_14>*);
template oxelStatus koJXCheckerBoard::ProcessYCC422(koJXImageMath<Float>*);
template oxelStatus koJXCheckerBoard::ProcessMono(koJXImageMath<UByte>*);
template oxelStatus koJXCheckerBoard::ProcessMono(koJXImageMath<S2_14>*);
template oxelStatus koJXCheckerBoard::ProcessMono(koJXImageMath<Float>*);
