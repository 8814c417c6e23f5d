#include "jx/pixel/sse2.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace jxtest {
namespace {

using namespace kojx;

// Each lane keeps the low 32 bits of its own product, in its own place, for signed lanes as for unsigned ones and for
// products that pass 32 bits.
TEST(Sse2, MultiplyLow32KeepsTheLowWordOfEachLanesProduct) {
  const std::array<std::array<uint32_t, 4>, 3> a = {
      {{3, 0xFFFFFFFFu, 0x10000u, 7}, {uint32_t(-5), 0x12345678u, 0, 0x80000000u}, {1, 2, 3, 4}}};
  const std::array<std::array<uint32_t, 4>, 3> b = {{{5, 2, 0x10001u, uint32_t(-9)},
                                                     {uint32_t(-6), 0x9ABCDEF0u, 0xFFFFFFFFu, 2},
                                                     {0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u}}};
  for (size_t c = 0; c < a.size(); ++c) {
    std::array<uint32_t, 4> products{};
    sse2::Store(products.data(), sse2::MultiplyLow32(sse2::Load(a[c].data()), sse2::Load(b[c].data())));
    for (size_t lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(products[lane], uint32_t(uint64_t{a[c][lane]} * b[c][lane])) << "case " << c << " lane " << lane;
    }
  }
}

}  // namespace
}  // namespace jxtest
