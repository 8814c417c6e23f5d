// The AVX2 twins of the transforms' kernels give their SSE2 forms' bytes, on rows of awkward widths and alignments.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "jx/base/cpu_support.h"
#include "transform/flip_flop_rows_avx2.h"
#include "transform/pan_zoom/horizontal_rgba_avx2.h"
#include "transform/pan_zoom/vertical_sums_avx2.h"

namespace jxtest {
namespace {

using namespace kojx::transform::pan_zoom;

class Avx2Twin : public testing::Test {
 public:
  void SetUp() override {
    if (!kojx::ProcessorHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  }

  int Uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  /// `size` random bytes, which begin at a random distance from an aligned address and end with their buffer.
  std::vector<uint8_t>& Buffer(size_t size) {
    const size_t skip = Uniform(0, 31);
    std::vector<uint8_t>& buffer = buffers_.emplace_back(skip + size);
    for (uint8_t& byte : buffer) byte = static_cast<uint8_t>(Uniform(0, 255));
    offsets_.push_back(skip);
    return buffer;
  }
  uint8_t* Bytes(size_t size) {
    std::vector<uint8_t>& buffer = Buffer(size);
    return buffer.data() + offsets_.back();
  }

  std::mt19937 random_{20261229};

 private:
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<size_t> offsets_;
};

// Around both block sizes, and odd.
constexpr size_t kWidths[] = {1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 97, 257};

TEST_F(Avx2Twin, VerticalByteSumsMatchSse2) {
  for (const bool signed_weights : {false, true}) {
    for (const size_t width : kWidths) {
      for (int trial = 0; trial < 8; ++trial) {
        // Now and then a few rows whose weights are a few bits each over a power of two, as a reduction to half has,
        // some of them more than 16-bit sums hold.
        const bool few_bits = !signed_weights && trial % 2 == 1;
        const int bits = Uniform(4, 13);
        std::vector<WeightedRow<uint8_t>> rows(few_bits ? Uniform(1, 5) : Uniform(1, 13));
        for (WeightedRow<uint8_t>& row : rows) {
          const int weight = few_bits         ? std::min(Uniform(0, 48), 16384 >> bits) << bits
                             : signed_weights ? Uniform(-6000, 20000)
                                              : Uniform(0, 16384);
          row = {Bytes(width), weight};
        }
        if (trial == 0) rows.back().weight = 0;
        uint8_t* const expected = Bytes(width);
        uint8_t* const actual = Bytes(width);
        SumBytesSse2(signed_weights, rows, {expected, width});
        SumBytesAvx2(signed_weights, rows, {actual, width});
        ASSERT_EQ(std::vector(actual, actual + width), std::vector(expected, expected + width))
            << "width " << width << ", " << rows.size() << " rows, signed " << signed_weights;
      }
    }
  }
}

template <int kSize>
void ExpectFlopsAlike(Avx2Twin& test) {
  for (const size_t width : kWidths) {
    for (int trial = 0; trial < 4; ++trial) {
      const size_t bytes = width * kSize;
      const uint8_t* const last = test.Bytes(bytes) + bytes - kSize;
      uint8_t* const expected = test.Bytes(bytes);
      uint8_t* const actual = test.Bytes(bytes);
      kojx::transform::FlopRow<kSize>(last, expected, static_cast<int>(width));
      kojx::transform::FlopRowAvx2<kSize>(last, actual, static_cast<int>(width));
      ASSERT_EQ(std::vector(actual, actual + bytes), std::vector(expected, expected + bytes))
          << kSize << "-byte pixels, width " << width;
    }
  }
}

TEST_F(Avx2Twin, FlopRowsMatchSse2) {
  ExpectFlopsAlike<1>(*this);
  ExpectFlopsAlike<2>(*this);
  ExpectFlopsAlike<4>(*this);
  ExpectFlopsAlike<8>(*this);
  ExpectFlopsAlike<16>(*this);
}

/// The taps of a first pass, as a TapTable holds them.
struct TestTaps {
  std::vector<Output<uint8_t>> outputs;
  std::vector<int> weights;
  int stride;

  const Output<uint8_t>& operator[](int64_t x) const { return outputs[x]; }
  const int* Weights(int64_t x) const { return weights.data() + x * stride; }
};

TEST_F(Avx2Twin, HorizontalByteTapsMatchSse2) {
  using kojx::transform::Range;
  constexpr int kStride = 13;
  // Anywhere; or as a reduction to half or more lays them out: up to four taps, the next output 0 to 3 pixels on, so
  // that runs of four outputs go together; or as a reduction to half does: runs of two or three taps two pixels apart
  // whose weights share a power of two, broken now and then by other weights, another step, a weight below zero or
  // sums too large for 16 bits.
  enum Layout { kAnywhere, kReduction, kHalf };
  // The weights of the runs, sixteen outputs each in turn: each sums to one, or to more, or fits 16 bits only just, or
  // not at all, or has a weight below zero that takes many sums below zero too.
  const std::vector<std::vector<int>> kRuns = {
      {4096, 8192, 4096}, {8192, 8192},    {2048, 12288, 2048}, {6144, 6144, 4096}, {8192, 8192, 8192},  {64, 128, 64},
      {128, 16128, 128},  {32, 16320, 32}, {16, 16352, 16},     {16384, 16384},     {-12288, 8192, 8192}};
  const int outputs = 16 * static_cast<int>(kRuns.size());
  for (const Layout layout : {kAnywhere, kReduction, kHalf}) {
    const bool reduction = layout == kReduction;
    for (const size_t source_width : {1, 3, 4, 5, 8, 13, 17, 40, 93, 160}) {
      for (const size_t lines : {1, 5, 8}) {
        TestTaps taps = {.stride = kStride};
        int next_start = 0;
        for (int x = 0; x < outputs; ++x) {
          const int width = static_cast<int>(source_width);
          int start, count;
          std::vector<int> chosen;
          if (layout == kHalf) {
            const std::vector<int>& run_weights = kRuns[size_t(x / 16)];
            chosen = Uniform(0, 28) == 0 ? std::vector<int>{8192, 4096, 4096} : run_weights;
            start = next_start + int(chosen.size()) + 1 < width ? next_start : 0;
            next_start = start + (Uniform(0, 28) == 0 ? 1 : 2);
            count = std::min<int>(int(chosen.size()), width - start);
          } else if (reduction) {
            start = next_start < width ? next_start : 0;
            next_start = start + Uniform(0, 3);
            count = Uniform(1, std::min(4, width - start));
          } else {
            // Many end at the end of the row, where whole groups of four taps no longer fit.
            start = Uniform(0, 3) == 0 ? width - 1 : Uniform(0, width - 1);
            count = Uniform(1, std::min(kStride, width - start));
            if (Uniform(0, 3) == 0) start = width - count;
          }
          taps.outputs.push_back({.start = start, .count = count});
          for (int tap = 0; tap < kStride; ++tap) {
            // What lies beyond the count must not count.
            const int weight = tap < int(chosen.size()) ? chosen[size_t(tap)] : Uniform(-5000, 16384);
            taps.weights.push_back(tap < count ? weight : Uniform(-30000, 30000));
          }
        }
        std::vector<Line<uint8_t>> block(lines);
        std::vector<uint8_t*> expected(lines);
        std::vector<uint8_t*> actual(lines);
        const size_t out_bytes = taps.outputs.size() * 4;
        for (size_t i = 0; i < lines; ++i) {
          expected[i] = Bytes(out_bytes);
          actual[i] = Bytes(out_bytes);
          std::copy_n(expected[i], out_bytes, actual[i]);
          block[i].in.color = Bytes(source_width * 4);
        }
        // Outputs either side of the columns stay as they were.
        const Range columns = {Uniform(0, 2), static_cast<int64_t>(taps.outputs.size()) - 1 - Uniform(0, 3)};
        for (size_t i = 0; i < lines; ++i) block[i].out.color = expected[i];
        WeighBytesSse2(taps, WholeBlock(block), columns);
        for (size_t i = 0; i < lines; ++i) block[i].out.color = actual[i];
        FourTapWeights weights;
        ASSERT_TRUE(weights.Build(taps, static_cast<int>(taps.outputs.size()), kStride));
        WeighBytesAvx2(taps, weights, WholeBlock(block), columns, static_cast<int>(source_width));
        for (size_t i = 0; i < lines; ++i) {
          ASSERT_EQ(std::vector(actual[i], actual[i] + out_bytes), std::vector(expected[i], expected[i] + out_bytes))
              << "source width " << source_width << ", line " << i << " of " << lines << ", layout " << layout;
        }
      }
    }
  }
}

}  // namespace
}  // namespace jxtest
