/*
 * Checks box intersection, union and splitting, and the ordering of identifiers. Boxes are given
 * as x, y, width and height, and the cases concentrate on empty boxes and on edges that overflow
 * an int.
 */
#include "jx/base/geometry.h"

#include <gtest/gtest.h>

#include <climits>

#include "jx/base/uid.h"

namespace jxtest {
namespace {

TEST(Box, Intersection) {
  const koJXBbox2l box(0, 0, 10, 10);
  EXPECT_EQ(box & koJXBbox2l(9, -3, 5, 5), koJXBbox2l(9, 0, 1, 2));
  EXPECT_EQ(box & koJXBbox2l(10, 0, 5, 5), koJXBbox2l()) << "boxes that only touch";
  EXPECT_EQ(box & koJXBbox2l(5, 5, -1, 3), koJXBbox2l()) << "an empty box inside";
  // 4 + INT_MAX overflows an int, yet the result must be clipped to 10 - 4 = 6 by 10 - 6 = 4.
  EXPECT_EQ(box & koJXBbox2l(4, 6, INT_MAX, INT_MAX), koJXBbox2l(4, 6, 6, 4)) << "edges beyond 32 bits";
}

TEST(Box, Union) {
  EXPECT_EQ(koJXBbox2l(1, 2, 3, 4) | koJXBbox2l(-1, 5, 2, 5), koJXBbox2l(-1, 2, 5, 8));
  EXPECT_EQ(koJXBbox2l(1, 2, 3, 4) | koJXBbox2l(50, 50, 0, 9), koJXBbox2l(1, 2, 3, 4));
  // With two empty operands the second is returned unchanged.
  EXPECT_EQ(koJXBbox2l(5, 5, 0, 0) | koJXBbox2l(7, 7, -1, 3), koJXBbox2l(7, 7, -1, 3));
  // The true width would be INT_MAX + 10, so it is held at INT_MAX.
  EXPECT_EQ(koJXBbox2l(-5, 0, 1, 1) | koJXBbox2l(5, 0, INT_MAX, 1), koJXBbox2l(-5, 0, INT_MAX, 1));
}

TEST(Box, SplitGivesTheCornersToTheFullWidthPieces) {
  const koJXBbox2l outer(0, 0, 10, 10);
  koJXBbox2l left, after, right, before;
  oxelSplitBoxes({2, 3, 4, 5}, outer, left, after, right, before);
  EXPECT_EQ(left, koJXBbox2l(0, 3, 2, 5));
  EXPECT_EQ(after, koJXBbox2l(0, 8, 10, 2));
  EXPECT_EQ(right, koJXBbox2l(6, 3, 4, 5));
  EXPECT_EQ(before, koJXBbox2l(0, 0, 10, 3));

  // An empty inner box leaves the whole outer box in the first piece and nothing in the others.
  oxelSplitBoxes({2, 3, 0, 5}, outer, left, after, right, before);
  EXPECT_EQ(left, outer);
  EXPECT_EQ(after | right | before, koJXBbox2l());
}

// In little-endian storage 256 begins with a zero byte, so a bytewise comparison would put it
// before 1. The final 200 would be negative as a signed byte.
TEST(Uid, OrdersByFieldValueNotByStoredByte) {
  constexpr _hmwUID kOne = {1, 9, 9, {9}};
  constexpr _hmwUID kLarger = {256, 0, 0, {0}};
  constexpr _hmwUID kLastByteDiffers = {1, 9, 9, {9, 0, 0, 0, 0, 0, 0, 200}};
  EXPECT_TRUE(kOne < kLarger);
  EXPECT_TRUE(kOne < kLastByteDiffers);
  EXPECT_FALSE(kOne < kOne);
  EXPECT_FALSE(IsEqualUID(kOne, kLastByteDiffers));
}

}  // namespace
}  // namespace jxtest
