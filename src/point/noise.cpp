#include "jx/point/noise.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "jx/base/interface_ptr.h"
#include "jx/base/rounding.h"
#include "jx/format/format_aliases.h"
#include "jx/image/image_tools.h"
#include "jx/maths/random.h"
#include "jx/processor/copy_image.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

constexpr float kMaxLevel = 4;
constexpr double kMaxSeed = 2147483.647;

/// The seed of the table's first row.
uint32_t BaseSeed(koJXNoiseState state, double seed) {
  switch (state) {
    case koJXNoiseFixedSeed:
      return 1;
    case koJXNoiseClockSeed:
      return Wrap<uint32_t>(-int64_t{std::time(nullptr)});
    case koJXNoiseStoredSeed:
      return Wrap<uint32_t>(RoundSaturate<int64_t>(1000 * seed));
    default:
      return 0;
  }
}

/// What a run adds to one pixel: for each channel, its level times full scale, and the row and column of the table
/// whose number it takes.
struct NoisePlan {
  std::array<float, 4> scaled_levels;
  const float* table;
  int64_t width;
  int64_t height;
  bool colored;

  /// Row `row` of the table, upright or upside down.
  const float* TableRow(int64_t row, bool flipped) const { return table + (flipped ? height - 1 - row : row) * width; }
};

template <class Sample, int kChannels>
void NoiseRow(const Row& row, const NoisePlan& plan, int64_t table_row, unsigned mode) {
  constexpr int kMax = koJXFormat<Sample>::kMax;
  const float* upright = plan.TableRow(table_row, false);
  const float* flipped = plan.TableRow(table_row, true);
  const Sample* in = row.In<Sample>();
  const auto noisy = [](Sample sample, float scaled_level, float number) {
    return Sample(Clamp<int>(sample + TruncSaturate<int>(scaled_level * number), 0, kMax));
  };
  RunMaskedPixels(row, kChannels, mode, in, [&](int x, Sample* result) {
    const Sample* pixel = in + ptrdiff_t{x} * kChannels;
    const int64_t mirrored = plan.width - 1 - x;
    if (!plan.colored) {
      for (int channel = 0; channel < kChannels; ++channel) {
        result[channel] = noisy(pixel[channel], plan.scaled_levels[0], upright[x]);
      }
      return;
    }
    const float numbers[4] = {upright[x], flipped[x], flipped[mirrored], upright[mirrored]};
    for (int channel = 0; channel < kChannels; ++channel) {
      result[channel] = noisy(pixel[channel], plan.scaled_levels[channel], numbers[channel]);
    }
  });
}

}  // namespace

int koJXNoiseImg::Init() {
  m_eColor = koJXNoiseColored;
  SetLevel(0.25f);
  m_eType = koJXNoiseUniform;
  SetNoiseSeed(koJXNoiseFixedSeed, 1);
  return oxelSuccess;
}

void koJXNoiseImg::SetLevel(float first, float second, float third, float fourth) {
  m_fLevels[0] = first;
  m_fLevels[1] = second;
  m_fLevels[2] = third;
  m_fLevels[3] = fourth;
}

void koJXNoiseImg::GetLevel(float* first, float* second, float* third, float* fourth) const {
  if (first) *first = m_fLevels[0];
  if (second) *second = m_fLevels[1];
  if (third) *third = m_fLevels[2];
  if (fourth) *fourth = m_fLevels[3];
}

int koJXNoiseImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  if (m_eType != koJXNoiseUniform && m_eType != koJXNoiseNormal) return Fail(oxelErrInvalidNoiseType);
  if (m_eColor != koJXNoiseMonochrome && m_eColor != koJXNoiseColored) return Fail(oxelErrInvalidNoiseColor);
  for (const float level : m_fLevels) {
    if (!(level >= 0 && level <= kMaxLevel)) return Fail(oxelErrNoiseLevelOutOfRange);
  }
  if (m_eSeedState < koJXNoiseFixedSeed || m_eSeedState > koJXNoiseStoredSeed) return Fail(oxelErrInvalidNoiseSeed);
  return m_dfSeed >= 0 && m_dfSeed <= kMaxSeed ? oxelSuccess : Fail(oxelErrInvalidNoiseSeed);
}

int koJXNoiseImg::Execute() {
  if (m_fLevels[0] != 0 || m_fLevels[1] != 0 || m_fLevels[2] != 0 || m_fLevels[3] != 0) {
    return koJXMonadicPixelProc::Execute();
  }
  koJXCopyImg copy;
  copy.SetInputImg(m_pInput);
  copy.SetOutputImg(m_pOutput);
  copy.SetROI(m_oROI);
  copy.SetProcessingMode(m_nProcessingMode);
  copy.SetOutputOffset(m_oOutputOffset);
  return copy.Execute() == oxelSuccess ? oxelSuccess : Fail(copy.GetLastError().GetErrorCode());
}

int koJXNoiseImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  IWGImage2* table = nullptr;
  float* values = nullptr;
  const int built = BuildNoiseLUT(&table, &values);
  iptr<IWGImage2> owned;
  owned.Attach(table);
  if (built != oxelSuccess) return oxelFailure;
  return MaskedLoopChannels<uint8_t>(InputFormat()) ? Noise8(values) : Noise16(values);
}

int koJXNoiseImg::BuildNoiseLUT(IWGImage2** table, float** values) {
  *table = nullptr;
  *values = nullptr;
  const int width = m_oProcessedRegion.size.x, height = m_oProcessedRegion.size.y;
  void* created = nullptr;
  const int result = koJXCreateAndAllocImage(IID_IWGImage2, width, height, QWIF_MONO_FLOAT, 0, &created);
  *table = static_cast<IWGImage2*>(created);
  if (result < 0 || !*table) return Fail(oxelErrOutOfMemory);
  void* pixels = nullptr;
  (*table)->GetPixelArray(&pixels, nullptr);
  if (!pixels) return Fail(oxelErrOutOfMemory);

  CXNRandom<float> random;
  if (m_eType == koJXNoiseUniform) {
    random.SetUniform(-1.0f, 1.0f);
  } else {
    random.SetNormal(0.0f, 0.25f);
  }
  // The input's columns: all are drawn, so that the numbers of a column do not depend on the region's width.
  const int64_t first_column = int64_t{m_oProcessedRegion.offset.x} - m_oOutputOffset.x + m_oROI.offset.x;
  int input_width = 0, input_height = 0;
  m_pInput->GetRes(&input_width, &input_height);
  const int64_t drawn = std::max<int64_t>(input_width, first_column + width);

  uint32_t seed = BaseSeed(m_eSeedState, m_dfSeed);
  float* numbers = static_cast<float*>(pixels);
  for (int row = 0; row < height; ++row, numbers += width) {
    random.SetXorshift32Seed(seed + Wrap<uint32_t>(GetInputOffsetYFromAdjustedProcessedRegionOffsetY(row)));
    int64_t column = 0;
    for (; column < first_column; ++column) random.GetNumber();
    for (int j = 0; j < width; ++j, ++column) numbers[j] = random.GetNumber();
    for (; column < drawn; ++column) random.GetNumber();
    seed = random.GetXorshift32Seed();
  }
  *values = static_cast<float*>(pixels);
  return oxelSuccess;
}

int koJXNoiseImg::Noise8(float* values) {
  return MaskedLoopChannels<uint8_t>(InputFormat()) ? AddNoise<uint8_t>(values) : oxelSuccess;
}

int koJXNoiseImg::Noise16(float* values) {
  return MaskedLoopChannels<uint16_t>(InputFormat()) ? AddNoise<uint16_t>(values) : oxelSuccess;
}

template <class Sample>
int koJXNoiseImg::AddNoise(const float* values) {
  constexpr float kFullScale = koJXFormat<Sample>::kMax;
  const int channels = MaskedLoopChannels<Sample>(InputFormat());
  const NoisePlan plan = {
      .scaled_levels = {m_fLevels[0] * kFullScale, m_fLevels[1] * kFullScale, m_fLevels[2] * kFullScale,
                        m_fLevels[3] * kFullScale},
      .table = values,
      .width = m_oProcessedRegion.size.x,
      .height = m_oProcessedRegion.size.y,
      .colored = m_eColor == koJXNoiseColored && channels == 4,
  };
  // The table has a row for each row that is written.
  const int first_y = m_oFullProcessedRegion.offset.y;
  const int first_written_y = first_y + koJXImageHelper::SkipLine(first_y, m_nProcessingMode);
  const auto add = channels == 4 ? NoiseRow<Sample, 4> : NoiseRow<Sample, 1>;
  return ForEachRow({.poll = Poll::kAfterEachRow},
                    [&](const Row& row) { add(row, plan, (row.y - first_written_y) / row.y_step, m_nProcessingMode); });
}
