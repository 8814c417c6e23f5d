#include "jx/blend/checkerboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blend/two_views.h"
#include "jx/base/uid_list.h"

using namespace kojx;
using namespace kojx::blend;

namespace {

/// The cells along one axis.
class Cells {
 public:
  Cells(double size, double offset)
      : size_(std::max(TruncSaturate<int32_t>(size), 1)), offset_(TruncSaturate<int32_t>(offset)) {}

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

using Kernel = void(const Row&, const Board&);

/// Calls `show(view, begin, end)` with the pixels of the row that lie in each cell, and the view that they show.
template <class T, class Show>
void ForEachCell(const Row& row, const Board& board, const Show& show) {
  const int64_t cell_row = board.rows.At(board.height - 1 - row.y);
  int64_t cell = board.columns.At(row.x);
  for (int begin = 0; begin < row.width; ++cell) {
    const int end = int(std::min<int64_t>(board.columns.EndOf(cell) - row.x, row.width));
    show((cell + cell_row) % 2 == 0 ? row.In<T>() : row.InB<T>(), begin, end);
    begin = end;
  }
}

template <class T, ptrdiff_t kSamplesPerPixel>
void CopyCells(const Row& row, const Board& board) {
  ForEachCell<T>(row, board, [&](const T* view, int begin, int end) {
    const ptrdiff_t index = begin * kSamplesPerPixel;
    std::memmove(row.Out<T>() + index, view + index, (end - begin) * kSamplesPerPixel * sizeof(T));
  });
}

template <class T>
void ProcessRGBA(const Row& row, const Board& board) {
  if (!row.mask && HasAll(board.background.channels, koJXModeAllChannels)) return CopyCells<T, 4>(row, board);
  ForEachCell<T>(row, board, [&](const T* view, int begin, int end) {
    for (int x = begin; x < end; ++x) board.background.Store(row, x, view + ptrdiff_t{4} * x);
  });
}

template <class T>
constexpr Kernel* ProcessYCC422 = CopyCells<T, 2>;
template <class T>
constexpr Kernel* ProcessMono = CopyCells<T, 1>;

constexpr ViewKernels<Kernel> kKernels[] = {
    {ChannelKind::k8Bit, ProcessRGBA<uint8_t>, ProcessYCC422<uint8_t>, ProcessMono<uint8_t>},
    {ChannelKind::kS2_14, ProcessRGBA<int16_t>, ProcessYCC422<int16_t>, ProcessMono<int16_t>},
    {ChannelKind::kFloat, ProcessRGBA<float>, ProcessYCC422<float>, ProcessMono<float>},
};

}  // namespace

void koJXCheckerBoard::Init() {
  m_dfSizeX = m_dfSizeY = 1;
  m_dfOffsetX = m_dfOffsetY = 0;
  m_bSwapImages = 0;
}

int koJXCheckerBoard::Verify() {
  if (koJXDyadicPixelProcBase::Verify() != oxelSuccess) return oxelFailure;
  if (!Lists(kTwoViewFormats, OutputFormat())) return Fail(oxelErrFormatNotSupported);
  return m_dfSizeX < 1 || m_dfSizeY < 1 ? Fail(oxelErrCellTooSmall) : oxelSuccess;
}

int koJXCheckerBoard::DoEffect() {
  Kernel* const kernel = FindViewKernel(kKernels, FindFormat(m_oHelperA.GetFormat()));
  if (!kernel) return oxelFailure;

  const Board board = {.columns = {m_dfSizeX, m_dfOffsetX},
                       .rows = {m_dfSizeY, m_dfOffsetY},
                       .height = m_oHelperOutput.m_Height,
                       .background = {IsADominant(), m_nProcessingMode}};
  return ForEachRowOf(AsViews(GetRowImages(), m_bSwapImages), {.order = Order::kDescending},
                      [&](const Row& row) { kernel(row, board); });
}
