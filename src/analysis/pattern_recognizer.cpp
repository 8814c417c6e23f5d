#include "jx/analysis/pattern_recognizer.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "gray_cut_out.h"
#include "jx/format/format.h"
#include "jx/processor/row_runner.h"
#include "jx/processor/run_plan.h"
#include "pattern_recognizer_sse2.h"
#include "processor/refusal.h"
#include "processor/stage_settings.h"

using namespace kojx;
using namespace kojx::pattern;

namespace {

bool IsGrayable(IWGImage* image) {
  _hmwUID format = OXELUID_NULL;
  image->GetFormat(&format);
  return format == OXELUID_RGBA_RAW_32 || format == OXELUID_MONO_RAW_8;
}

bool HasPixels(IWGImage* image) {
  void* pixels = nullptr;
  image->GetPixelArray(&pixels);
  return pixels != nullptr;
}

/// Whether a box is not empty and starts inside its image.
bool StartsInside(const koJXBbox2l& box, IWGImage* image) {
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  return box.GetSizeX() > 0 && box.GetSizeY() > 0 && box.GetOffsetX() < width && box.GetOffsetY() < height;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

/// A luma image as rows of bytes.
struct Gray {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;

  explicit Gray(IWGImage* image) {
    void* memory = nullptr;
    image->GetPixelArray(&memory);
    pixels = static_cast<const uint8_t*>(memory);
    image->GetRes(&width, &height);
  }
};

/// Visits every placement of the model in the search area and keeps the first best in raster order.
/// `row_sum(model_row, search_row, width)` sums one row; `better(sum, best)` says whether a sum wins. Rows of
/// placements run in parallel bands on the threads that `threads` allows, each keeping its own first best; the rows'
/// bests are then taken in row order by the same rule, which gives the first best of all.
template <class RowSum, class Better>
uint64_t Scan(const Gray& model, const Gray& search, uint64_t start, RowSum row_sum, Better better,
              const RunSettings& threads, int& best_u, int& best_v) {
  const int rows = search.height - model.height + 1;
  if (rows <= 0) return start;
  struct RowBest {
    uint64_t sum;
    int u;  ///< -1 while no placement of the row beats `start`
  };
  std::vector<RowBest> row_best(size_t(rows), {start, -1});
  const RunStatus status = WalkBands(threads, {0, 0, 1, rows}, [&](const koJXBbox2l& band) {
    for (int v = band.offset.y; v < band.offset.y + band.size.y; ++v) {
      RowBest& found = row_best[size_t(v)];
      for (int u = 0; u + model.width <= search.width; ++u) {
        uint64_t sum = 0;
        for (int r = 0; r < model.height; ++r) {
          const uint8_t* m = model.pixels + ptrdiff_t{r} * model.width;
          const uint8_t* s = search.pixels + ptrdiff_t{v + r} * search.width + u;
          sum = SaturatingAdd(sum, row_sum(m, s, model.width));
        }
        if (better(sum, found.sum)) found = {sum, u};
      }
    }
  });
  if (status.error == oxelErrOutOfMemory) throw std::bad_alloc();
  uint64_t best = start;
  for (int v = 0; v < rows; ++v) {
    const RowBest& found = row_best[size_t(v)];
    if (found.u >= 0 && better(found.sum, best)) best = found.sum, best_u = found.u, best_v = v;
  }
  return best;
}

}  // namespace

void koJXPatternRecognizer::Init() {
  Trash();
  m_oModelBox = {-1, -1, 0, 0};
  m_oSearchBox = {-1, -1, 0, 0};
  m_nMatchX = m_nMatchY = 0;
  m_bModelChanged = 0;
  m_dBestX = m_dBestY = 0;
  SetProcessingMode(koJXModeAllChannels);
}

void koJXPatternRecognizer::Trash() {
  m_pModelImage.Reset();
  m_pSearchImage.Reset();
  m_pGrayModel.Reset();
  m_pGraySearch.Reset();
}

koJXBbox2l koJXPatternRecognizer::BoxAt(double x, double y, int width, int height) {
  const double fx = std::floor(x), fy = std::floor(y);
  // A box at the end of int that takes one more pixel for a fraction stays there: no image reaches so far.
  const int box_width = IsAlmostZero(fx - x) ? width : Saturate<int>(int64_t{width} + 1);
  const int box_height = IsAlmostZero(fy - y) ? height : Saturate<int>(int64_t{height} + 1);
  return {TruncSaturate<int32_t>(fx), TruncSaturate<int32_t>(fy), box_width, box_height};
}

void koJXPatternRecognizer::RestrictBoxToImageBoundary(koJXBbox2l* box, IWGImage* image) {
  if (!box || !image) return;
  int width = 0, height = 0;
  image->GetRes(&width, &height);
  const int x = std::max(box->GetOffsetX(), 0), y = std::max(box->GetOffsetY(), 0);
  const int64_t room_x = std::max<int64_t>(int64_t{width} - x, 0), room_y = std::max<int64_t>(int64_t{height} - y, 0);
  *box = {x, y, int(std::min<int64_t>(box->GetSizeX(), room_x)), int(std::min<int64_t>(box->GetSizeY(), room_y))};
}

void koJXPatternRecognizer::SetModel(double x, double y, int width, int height, IHMWUnknown* image) {
  m_dModelX = x, m_dModelY = y;
  m_oModelBox = BoxAt(x, y, width, height);
  m_pModelImage.Set(image);
  RestrictBoxToImageBoundary(&m_oModelBox, m_pModelImage);
  m_bModelChanged = 1;
}

void koJXPatternRecognizer::SetSearchArea(double x, double y, int width, int height, IHMWUnknown* image) {
  m_oSearchBox = BoxAt(x, y, width, height);
  m_pSearchImage.Set(image);
  RestrictBoxToImageBoundary(&m_oSearchBox, m_pSearchImage);
}

void koJXPatternRecognizer::GetBestMatch(double* x, double* y) const {
  if (x) *x = m_dBestX;
  if (y) *y = m_dBestY;
}

/// The checks of the images and boxes, in Verify's order, that guard memory too.
int koJXPatternRecognizer::CheckImages() const {
  if (!m_pModelImage) return oxelErrNoInputImageA;
  if (!kojx::HasAddressablePixels(m_pModelImage)) return oxelErrFormatNotSupported;
  if (!HasPixels(m_pModelImage)) return oxelErrInputAHasNoPixels;
  if (!IsGrayable(m_pModelImage)) return oxelErrFormatRefused;
  if (!m_pSearchImage) return oxelErrNoInputImageB;
  if (!kojx::HasAddressablePixels(m_pSearchImage)) return oxelErrFormatNotSupported;
  if (!HasPixels(m_pSearchImage)) return oxelErrInputBHasNoPixels;
  if (!IsGrayable(m_pSearchImage)) return oxelErrFormatRefused;
  return oxelErrNone;
}

bool koJXPatternRecognizer::BoxesFit() const {
  return StartsInside(m_oModelBox, m_pModelImage) && StartsInside(m_oSearchBox, m_pSearchImage) &&
         m_oSearchBox.GetSizeX() >= m_oModelBox.GetSizeX() && m_oSearchBox.GetSizeY() >= m_oModelBox.GetSizeY();
}

int koJXPatternRecognizer::Verify() {
  if (const int result = koJXProcessor::Verify(); result != oxelSuccess) return result;
  if (const int code = CheckImages(); code != oxelErrNone) return Fail(code);
  _hmwUID model = OXELUID_NULL, search = OXELUID_NULL;
  m_pModelImage->GetFormat(&model);
  m_pSearchImage->GetFormat(&search);
  if (model != search || !(m_dModelX >= 0 && m_dModelY >= 0) || !BoxesFit()) return Fail(oxelErrFormatsDiffer);
  if ((m_nProcessingMode & koJXModeAllChannels) != koJXModeAllChannels) return Fail(oxelWarnPartialChannelMask);
  return oxelSuccess;
}

int koJXPatternRecognizer::Fill(koJXBbox2l& box, IWGImage* image, iptr<IWGImage>& gray) {
  RestrictBoxToImageBoundary(&box, image);
  if (gray) {
    int width = 0, height = 0;
    gray->GetRes(&width, &height);
    if (width != box.GetSizeX() || height != box.GetSizeY()) gray.Reset();
  }
  if (!gray && analysis::MakeImage(OXELUID_MONO_RAW_8, box.GetSizeX(), box.GetSizeY(), gray) != oxelErrNone) {
    return oxelFailure;
  }
  IWGImage* target = gray;
  return CutOutMonoImage(box, image, &target);
}

int koJXPatternRecognizer::CutOutMonoImage(const koJXBbox2l& box, IWGImage* image, IWGImage** gray) {
  if (!image || !gray || !*gray) return oxelFailure;
  return analysis::CutOutGray(image, box, nullptr, processor::StageThreads::Of(*this), *gray);
}

int koJXPatternRecognizer::SetImage(const koJXBbox2l& box, IWGImage* image, PatternImageType type) {
  if (!image || (type != kModel && type != kSearchArea)) return oxelFailure;
  koJXBbox2l& target = type == kModel ? m_oModelBox : m_oSearchBox;
  target = box;
  return Fill(target, image, type == kModel ? m_pGrayModel : m_pGraySearch);
}

int koJXPatternRecognizer::PrepareData() {
  if (m_bModelChanged || !m_pGrayModel) {
    if (!m_pModelImage) return oxelFailure;
    if (const int result = Fill(m_oModelBox, m_pModelImage, m_pGrayModel); result != oxelSuccess) return result;
    m_bModelChanged = 0;
  }
  if (!m_pSearchImage) return oxelFailure;
  return Fill(m_oSearchBox, m_pSearchImage, m_pGraySearch);
}

void koJXPatternRecognizer::CleanData() {
  m_pGrayModel.Reset();
  m_pGraySearch.Reset();
}

int koJXPatternRecognizer::Execute() {
  // What a run cannot do without: readable images, and boxes that leave room for a placement.
  int code = CheckImages();
  if (code == oxelErrNone && !BoxesFit()) code = oxelErrFormatsDiffer;
  if (code != oxelErrNone) {
    CleanData();
    return Fail(code);
  }
  int result = oxelFailure;
  try {
    result = PrepareData();
    if (result == oxelSuccess) result = ProcessData();
  } catch (const std::bad_alloc&) {
    result = oxelFailure;
  }
  if (result != oxelSuccess) {
    CleanData();
    return result;
  }
  m_nMatchX += m_oSearchBox.GetOffsetX();
  m_nMatchY += m_oSearchBox.GetOffsetY();
  m_dBestX = m_nMatchX + (m_dModelX - m_oModelBox.GetOffsetX());
  m_dBestY = m_nMatchY + (m_dModelY - m_oModelBox.GetOffsetY());
  return oxelSuccess;
}

int koJXLPMetric::Verify() {
  if (const int result = koJXPatternRecognizer::Verify(); result != oxelSuccess) return result;
  return m_nNorm == 0 ? oxelFailure : oxelSuccess;
}

int koJXLPMetric::ProcessData() {
  // Without a norm the call is refused without a code, unless Verify refuses it for a cause that it finds first.
  if (m_nNorm == 0) return processor::RefuseAsVerifyDoes(*this, oxelFailure);
  const Gray model(Model()), search(SearchArea());
  const bool vector = m_bUseSSE2 && model.width <= kLongest32BitRow;
  const auto smaller = [](uint64_t sum, uint64_t best) { return sum < best; };
  const RunSettings threads = GetRunSettings();
  int u = 0, v = 0;
  uint64_t best = 0;
  if (m_nNorm == 1) {
    best = Scan(model, search, UINT64_MAX, vector ? SumAbsoluteDifferencesSse2 : SumAbsoluteDifferences, smaller,
                threads, u, v);
    m_dBestDistance = double(best);
  } else if (m_nNorm == 2) {
    best = Scan(model, search, UINT64_MAX, vector ? SumSquaredDifferencesSse2 : SumSquaredDifferences, smaller, threads,
                u, v);
    m_dBestDistance = std::sqrt(double(best));
  } else {
    const unsigned power = m_nNorm;
    const auto powers = [power](const uint8_t* m, const uint8_t* s, int width) {
      return SumPowers(m, s, width, power);
    };
    best = Scan(model, search, UINT64_MAX, powers, smaller, threads, u, v);
    m_dBestDistance = std::pow(double(best), 1.0 / power);
  }
  SetMatch(u, v);
  return oxelSuccess;
}

int koJXCrossCorrelation::ProcessData() {
  // A search area lower than the model has no placement: 0 at (0, 0). The results are written once the scan is done,
  // so that a scan that runs out of memory leaves the last ones.
  const Gray model(Model()), search(SearchArea());
  const bool vector = m_bUseSSE2 && model.width <= kLongest32BitRow;
  int u = 0, v = 0;
  const uint64_t best = Scan(
      model, search, 0, vector ? SumProductsSse2 : SumProducts, [](uint64_t sum, uint64_t best) { return sum > best; },
      GetRunSettings(), u, v);
  m_nMaxValue = uint32_t(std::min<uint64_t>(best, UINT32_MAX));
  SetMatch(u, v);
  return oxelSuccess;
}
