#include "jx/blend/average.h"

#include "support/accepted_formats.h"

namespace jxtest {
namespace {

TEST(Average, KeepsTheContractOnFourFormats) {
  EXPECT_EQ(AcceptedFormats<koJXAverageProc>().size(), 4u);
  EXPECT_TRUE(KeepsContract<koJXAverageProc>({.in_place = true}));
}

TEST(Average, RoundsDownAndKeepsDisabledChannels) {
  const Frame first = Frame::FromRow(OXELUID_RGBA_RAW_64, {1, 65535, 0, 10});
  const Frame third = Frame::FromRow(OXELUID_RGBA_RAW_64, {2, 65535, 2, 40});
  const Frame output = first.Blank();
  IWGImage* const inputs[] = {first, first, third};
  koJXAverageProc average;
  average.SetInputImages(inputs, 3);
  average.SetDominantInput(third);
  average.SetOutputImg(output);
  ASSERT_EQ(average.Execute(), oxelSuccess);
  EXPECT_EQ(output.Row(), Samples(1, 65535, 0, 40));
}

}  // namespace
}  // namespace jxtest
