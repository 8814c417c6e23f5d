#include "jx/pixel/sample_mix_sse2.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "jx/pixel/sample_mix.h"

namespace jxtest {
namespace {

using namespace kojx;

TEST(SampleMixSse2, LerpNormBytesEqualsLerpNorm) {
  std::array<uint8_t, 256> weights, mixed;
  std::iota(weights.begin(), weights.end(), 0);
  // The step depends only on the difference, and these two give every difference of either sign.
  for (const uint8_t from : {0, 255}) {
    for (int to = 0; to < 256; ++to) {
      for (int i = 0; i < 256; i += 16) {
        sse2::Store(&mixed[i],
                    sse2::LerpNormBytes(sse2::SplatBytes(from), sse2::SplatBytes(to), sse2::Load(&weights[i])));
      }
      for (const uint8_t weight : weights) ASSERT_EQ(mixed[weight], LerpNorm<uint8_t>(from, to, weight));
    }
  }
}

}  // namespace
}  // namespace jxtest
