#include "jx/maths/wavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace jxtest {
namespace {

using Decomposition = CXNWaveletDecomposition<float>;

/// Noise-like samples that do not repeat.
std::vector<float> Samples(int count) {
  std::vector<float> samples(count);
  for (int i = 0; i < count; ++i) samples[i] = float((i * 37 + 11) % 101) / 7.0f;
  return samples;
}

Decomposition Bound(std::vector<float>& samples, int width, int height, int channels) {
  Decomposition image;
  image.SetImage(width, height, channels, samples.data());
  return image;
}

TEST(Wavelet, TheTransformIsExactlyUndone) {
  for (const auto& [width, height, channels] :
       std::vector<std::tuple<int, int, int>>{{7, 5, 3}, {1, 9, 1}, {8, 8, 4}}) {
    std::vector<float> samples = Samples(width * height * channels);
    Decomposition image = Bound(samples, width, height, channels);
    const Decomposition transform = image.FWT(3, xnChannelTypeAll);
    EXPECT_EQ(transform.Levels(), 3);
    const Decomposition back = transform.IFWT();
    ASSERT_EQ(back.Width(), width);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < channels; ++c) EXPECT_NEAR(back.Sample(x, y, c), image.Sample(x, y, c), 1e-5);
      }
    }
  }
  // A single pixel has no pairs to split.
  std::vector<float> one = {5};
  EXPECT_EQ(Bound(one, 1, 1, 1).FWT(4, xnChannelTypeAll).Levels(), 0);
}

TEST(Wavelet, ThePackedFormHoldsTheQuadrants) {
  // Rows from y = 0: a b, then c d.
  std::vector<float> samples = {1, 3, 4, 10};
  const Decomposition packed = Bound(samples, 2, 2, 1).FWT(1, xnChannelTypeAll).GetImageInPackedForm();
  EXPECT_EQ(packed.Levels(), 0);
  EXPECT_NEAR(packed.Sample(0, 0, 0), (1 + 3 + 4 + 10) / 2.0, 1e-6);      // low
  EXPECT_NEAR(packed.Sample(1, 0, 0), ((3 - 1) + (10 - 4)) / 2.0, 1e-6);  // horizontal
  EXPECT_NEAR(packed.Sample(0, 1, 0), ((4 + 10) - (1 + 3)) / 2.0, 1e-6);  // vertical
  EXPECT_NEAR(packed.Sample(1, 1, 0), ((10 - 4) - (3 - 1)) / 2.0, 1e-6);  // diagonal
  // Read back as a transform, it is undone.
  EXPECT_NEAR(packed.UnpackDecomposedImage(xnWaveletHaar, 1, xnWaveletOrthonormal).IFWT().Sample(1, 1, 0), 10, 1e-5);
}

TEST(Wavelet, AssigningToABoundImageWritesItsPixels) {
  std::vector<float> in = Samples(6 * 4), out(6 * 4, -1), small(2 * 2, -1);
  const Decomposition source = Bound(in, 6, 4, 1);
  Decomposition result = Bound(out, 6, 4, 1);
  result = source.FWT(2, xnChannelTypeAll).IFWT();
  for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-5);
  // Another shape is not written.
  Decomposition other = Bound(small, 2, 2, 1);
  other = source;
  EXPECT_EQ(small, std::vector<float>(4, -1));
  EXPECT_EQ(other.Width(), 6);
  // Nor is an empty result, and the binding outlasts both: the next image of its shape is written.
  other = Decomposition();
  std::vector<float> square = {1, 2, 3, 4};
  other = Bound(square, 2, 2, 1);
  EXPECT_EQ(small, square);
  // Bytes round and saturate.
  std::vector<uint8_t> bytes(2, 0);
  Decomposition eight;
  eight.Set8BitsImage(2, 1, 1, bytes.data());
  std::vector<float> values = {2.5f, 300};
  eight = Bound(values, 2, 1, 1);
  EXPECT_EQ(bytes, std::vector<uint8_t>({3, 255}));
}

TEST(Wavelet, DenoisingShrinksTheDetails) {
  std::vector<float> samples = {0, 2, 10, 12};
  Decomposition transform = Bound(samples, 4, 1, 1).FWT(1, xnChannelTypeAll);
  // Details (2 - 0) / sqrt 2 and (12 - 10) / sqrt 2, both below 2: soft takes them to 0.
  const float thresholds[4] = {2, 2, 2, 2}, keep[4] = {1, 1, 1, 1};
  Decomposition soft = transform.CloneDecomposition();
  soft.ReduceNoiseDirectly(thresholds, keep, 1);
  const Decomposition smooth = soft.IFWT();
  EXPECT_NEAR(smooth.Sample(0, 0, 0), 1, 1e-5);
  EXPECT_NEAR(smooth.Sample(3, 0, 0), 11, 1e-5);
  // A hard threshold below them keeps them whole.
  const float low[4] = {1, 1, 1, 1};
  Decomposition hard = transform.CloneDecomposition();
  hard.ReduceNoise(low, keep, 1, xnWaveletDenoisingHard);
  EXPECT_NEAR(hard.IFWT().Sample(1, 0, 0), 2, 1e-5);
}

TEST(Wavelet, EditsMixesAndBands) {
  std::vector<float> a = Samples(8 * 6), b(8 * 6, 3);
  const Decomposition first = Bound(a, 8, 6, 1).FWT(2, xnChannelTypeAll);
  const Decomposition second = Bound(b, 8, 6, 1).FWT(2, xnChannelTypeAll);
  const float none[3] = {0, 0, 0}, all[3] = {1, 1, 1};
  EXPECT_NEAR(first.MixByLevels(second, none).IFWT().Sample(5, 4, 0), a[4 * 8 + 5], 1e-5);
  EXPECT_NEAR(first.MixByLevels(second, all).IFWT().Sample(5, 4, 0), 3, 1e-5);
  // A flat image has no details, and its scaled low band is its value.
  const Decomposition low = second.GetScaledLowImage();
  EXPECT_EQ(low.Width(), 2);
  EXPECT_EQ(low.Height(), 2);
  EXPECT_NEAR(low.Sample(1, 1, 0), 3, 1e-5);
  EXPECT_EQ(second.GetScaledHighImage(1, xnSubChannelDiagonal).Width(), 4);
  EXPECT_NEAR(second.GetScaledHighImage(2, xnSubChannelVertical).Sample(0, 0, 0), 0, 1e-5);
  // Without details the edits change nothing; doubling them doubles the distance from the mean.
  Decomposition twice = first.CloneDecomposition();
  twice.EnhanceSharpFeatures(2);
  Decomposition edited = first.CloneDecomposition();
  const float gains[2] = {2, 2};
  edited.EditByLevels(gains);
  EXPECT_NEAR(twice.IFWT().Sample(3, 2, 0), edited.IFWT().Sample(3, 2, 0), 1e-5);
}

}  // namespace
}  // namespace jxtest
