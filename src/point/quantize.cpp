/*
 * Reduces each channel to a number of evenly spaced levels, optionally carrying the rounding error
 * along the row. PrepareData builds a table from code to level for each channel, Quantize lends
 * these tables to the row functions, and CleanData frees them, so DoEffect needs PrepareData to
 * have run for the same format and settings. Dithering starts each row from a random code. With
 * four channels the generator is seeded anew for each row, so rows can run at once; with one it
 * runs on from row to row, which forces them into order.
 */
#include "jx/point/quantize.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "jx/base/rounding.h"
#include "point/four_values.h"
#include "processor/masked_loop.h"

using namespace kojx;
using namespace kojx::processor;

namespace {

using Tables = std::array<const uint16_t*, 4>;

/// Fills the table of `codes` entries that gives N levels.
void FillTable(uint16_t* table, int codes, int32_t levels) {
  const int largest = codes - 1;
  // A single level is handled apart because the scale below would divide by zero.
  if (levels <= 1) {
    std::fill_n(table, codes, uint16_t{0});
  } else if (levels >= codes) {
    // The identity: with at least as many levels as codes, nothing is lost.
    for (int code = 0; code < codes; ++code) table[code] = uint16_t(code);
  } else {
    const double step = double(codes) / levels;
    const double scale = double(largest) / (levels - 1);
    for (int code = 0; code < codes; ++code) {
      // For 256 codes and 4 levels, the step is 64 and the scale 85: code 100 falls in bucket 1
      // and gives 85, and code 255 falls in bucket 3 and gives 255. The top bucket thus reaches
      // full scale.
      const double bucket = std::floor(code / step);
      table[code] = RoundSaturate<uint16_t>(bucket * scale);
    }
  }
}

template <class Sample, int kChannels>
void PlainRow(const Row& row, const Tables& tables, unsigned mode) {
  const Sample* in = row.In<Sample>();
  RunMaskedLoop(row, kChannels, mode, in, [&](ptrdiff_t index, int channel) { return tables[channel][in[index]]; });
}

/// Carries each channel's error along the row from `start`, a code. Disabled channels have the identity for a table,
/// so they keep their input.
template <class Sample, int kChannels>
void DitheredRow(const Row& row, const Tables& tables, int start) {
  constexpr int64_t kMax = koJXFormat<Sample>::kMax;
  std::array<int64_t, kChannels> errors;
  // The row begins as if a pixel of value `start` had come before it. With the 4-level table, a
  // start of 100 leaves an error of 100 - 85 = 15. An identity table gives 0 and stays there.
  for (int channel = 0; channel < kChannels; ++channel) errors[channel] = start - tables[channel][start];
  const Sample* in = row.In<Sample>();
  Sample* out = row.Out<Sample>();
  for (int x = 0; x < row.width; ++x, in += kChannels, out += kChannels) {
    const Sample mask = row.mask.AtOr(x, Sample(kMax));
    for (int channel = 0; channel < kChannels; ++channel) {
      if (mask == 0) {
        // A pixel that is masked out leaves the error as it is, so it carries over to the next
        // pixel the mask lets through.
        out[channel] = in[channel];
        continue;
      }
      const Sample source = in[channel];
      int64_t& error = errors[channel];
      error += source;
      // Just the lookup is clamped; what exceeds the range stays in the error. With 4 levels and
      // an error of 15, a source of 100 makes 115, gives level 85 and leaves 30. The next 100
      // makes 130, gives 170 and leaves -40.
      const Sample level = Sample(tables[channel][Clamp<int64_t>(error, 0, kMax)]);
      error -= level;
      // The error was reckoned from the full level, so a partial mask softens the output without
      // changing what is carried on.
      out[channel] = MixByMask<Mix::kTable>(source, level, mask);
    }
  }
}

}  // namespace

void koJXQuantizeImg::Init() {
  m_bDither = false;
  // At 0 levels FillTable makes an all-zero table, so enabled channels map to 0 until other levels
  // are set.
  SetNbLevels(0, 0, 0, 0);
}

void koJXQuantizeImg::SetNbLevels(double first, double second, double third, double fourth) {
  kojx::point::SetFour(m_dfNbLevels, first, second, third, fourth);
}

void koJXQuantizeImg::GetNbLevels(double* first, double* second, double* third, double* fourth) const {
  kojx::point::GetFour(m_dfNbLevels, first, second, third, fourth);
}

int koJXQuantizeImg::Verify() {
  if (koJXMonadicPixelProc::Verify() != oxelSuccess) return oxelFailure;
  if (!IsMaskedLoopFormat(OutputFormat())) return Fail(oxelErrFormatNotSupported);
  for (const double level : m_dfNbLevels) {
    // A level is a share of the number of codes, not a count. The negated test refuses NaN too.
    if (!(level >= 0 && level <= 1)) return Fail(oxelErrSettingOutOfRange);
  }
  return oxelSuccess;
}

int koJXQuantizeImg::PrepareData() {
  if (koJXMonadicPixelProc::PrepareData() != oxelSuccess) return oxelFailure;
  const bool bytes = MaskedLoopChannels<uint8_t>(InputFormat()) != 0;
  const int channels = MaskedLoopChannels<uint8_t>(InputFormat()) + MaskedLoopChannels<uint16_t>(InputFormat());
  const int codes = bytes ? 256 : 65536;
  // Drops tables of an earlier run, including those of channels that the present format lacks.
  for (auto& table : tables_) table.Reset();
  for (int channel = 0; channel < channels; ++channel) {
    // Mono too has its channel bit here: without it, the image is left as it is.
    const bool enabled = IsChannelEnabled(m_nProcessingMode, channel);
    // A setting of 0.25 gives 64 levels for bytes and 16384 for 16-bit samples. A disabled channel
    // counts as 1.0, which makes its table the identity that DitheredRow relies on.
    const int32_t levels = RoundSaturate<int32_t>((enabled ? m_dfNbLevels[channel] : 1.0) * codes);
    if (!tables_[channel].Allocate(codes)) return Fail(oxelErrOutOfMemory);
    FillTable(tables_[channel].data(), codes, levels);
  }
  return oxelSuccess;
}

int koJXQuantizeImg::CleanData() {
  for (auto& table : tables_) table.Reset();
  return koJXMonadicPixelProc::CleanData();
}

int koJXQuantizeImg::DoEffect() {
  if (!IsMaskedLoopFormat(InputFormat())) return Fail(oxelErrFormatNotSupported);
  if (MaskedLoopChannels<uint8_t>(InputFormat())) {
    m_bDither ? Process8() : Process8NoDither();
  } else {
    m_bDither ? Process16() : Process16NoDither();
  }
  return oxelSuccess;
}

void koJXQuantizeImg::Process8() { Quantize<uint8_t>(true); }
void koJXQuantizeImg::Process8NoDither() { Quantize<uint8_t>(false); }
void koJXQuantizeImg::Process16() { Quantize<uint16_t>(true); }
void koJXQuantizeImg::Process16NoDither() { Quantize<uint16_t>(false); }

template <class Sample>
void koJXQuantizeImg::Quantize(bool dither) {
  const int channels = MaskedLoopChannels<Sample>(InputFormat());
  // Without the tables from PrepareData the output is left untouched.
  if (channels == 0 || !tables_[0]) return;
  Tables tables = {};
  for (int channel = 0; channel < channels; ++channel) tables[channel] = tables_[channel].data();
  const unsigned mode = m_nProcessingMode;

  if (!dither) {
    const auto quantize = channels == 4 ? PlainRow<Sample, 4> : PlainRow<Sample, 1>;
    ForEachRow({.parallel_unless_observed = true}, [&](const Row& row) { quantize(row, tables, mode); });
    return;
  }
  constexpr float kMax = koJXFormat<Sample>::kMax;
  m_oRandom.SetUniform(0, kMax);
  const int first_y = m_oFullProcessedRegion.offset.y;
  const int first_written_y = first_y + koJXImageHelper::SkipLine(first_y, mode);
  if (channels == 4) {
    // Each row seeds the generator afresh from its index, so the rows can run at once, each on a copy of it. The
    // effect's own is then left as the last row of a serial run leaves it.
    const auto seeded = [&](int index) {
      // The copy keeps the range set above; only its seed is replaced.
      CXNRandom<float> random = m_oRandom;
      random.SetXorshift32Seed(Wrap<uint32_t>(GetInputOffsetYFromAdjustedProcessedRegionOffsetY(index)));
      return random;
    };
    // The highest row index that has run, or -1 when none has.
    std::atomic<int> last_index = -1;
    ForEachRow({.order = Order::kAscending, .parallel_unless_observed = true}, [&](const Row& row) {
      // A parallel run may go down the rows, with a negative step; the indices go up all the same.
      const int index = (row.y - first_written_y) / std::abs(row.y_step);
      CXNRandom<float> random = seeded(index);
      DitheredRow<Sample, 4>(row, tables, Clamp(RoundSaturate<int>(random.GetNumber()), 0, int(kMax)));
      // Raises the maximum without a lock. A failed exchange reloads `last`, and the loop ends
      // once this index is stored or another row has stored one at least as high.
      for (int last = last_index; last < index && !last_index.compare_exchange_weak(last, index);) {
      }
    });
    if (last_index >= 0) {
      // Repeats the seeding and the single draw of the highest row, so the generator's final state
      // does not depend on which thread finished last.
      m_oRandom = seeded(last_index);
      m_oRandom.GetNumber();
    }
    return;
  }
  // Each start is the next number of the shared generator, so this run asks for ascending order
  // and does not allow parallel rows.
  ForEachRow({.order = Order::kAscending}, [&](const Row& row) {
    const int start = Clamp(RoundSaturate<int>(m_oRandom.GetNumber()), 0, int(kMax));
    DitheredRow<Sample, 1>(row, tables, start);
  });
}
