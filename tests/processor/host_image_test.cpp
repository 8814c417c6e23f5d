/*
 * Runs copies, fills and effects on images whose lines lie in an unusual order, and expects the
 * pixels that ordinary frames give. A FieldsApartImage wraps a noise frame, and its Picture()
 * gives the same content as a plain frame for the reference run. Code that computes line addresses
 * for itself, instead of asking GetPixelPtr, would make the two results differ. The reference
 * counts must also come back to 0.
 */
#include "processor/host_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "jx/image/image_tools.h"
#include "jx/processor/copy_image.h"
#include "jx/processor/fill.h"
#include "jx/processor/frame_copy.h"
#include "jx/processor/over_color.h"
#include "support/runs.h"

namespace jxtest {
namespace {

const _hmwUID& kFormat = OXELUID_CbYCrY_16_SF_TFF;
constexpr int kWidth = 20;
constexpr int kHeight = 8;
const koJXColor kColor(0.2, 0.4, 0.6);

template <class Effect>
int RunShifted(Effect& effect, IHMWUnknown* in, IHMWUnknown* out, unsigned mode) {
  Connect(effect, in, out);
  effect.SetROI({-2, 2, 18, 5});
  effect.SetOutputOffset({2, 1});
  effect.SetProcessingMode(mode);
  return effect.Execute();
}

TEST(HostImage, FieldsThatLieApartGiveThePixelsOfAPlainFrame) {
  const std::function<int(IHMWUnknown*, IHMWUnknown*, unsigned)> operations[] = {
      [](auto* in, auto* out, unsigned mode) { return koJXCopyImage(in, out, nullptr, nullptr, mode, 0); },
      [](auto* in, auto* out, unsigned mode) {
        return koJXCopyImage(in, out, {4, 3, 6, 2}, {2, 1, 16, 7}, nullptr, 0, mode, 0);
      },
      [](auto*, auto* out, unsigned mode) { return koJXFillImageWithColor(out, kColor, mode, nullptr, nullptr); },
      [](auto*, auto* out, unsigned mode) {
        koJXCopyImg in_place;
        return RunShifted(in_place, out, out, mode);
      },
      [](auto* in, auto* out, unsigned mode) {
        koJXImgOverColor effect;
        effect.SetBackgroundColor(kColor);
        effect.SetForegroundOpacity(0.5);
        return RunShifted(effect, in, out, mode);
      },
  };
  for (const auto& operation : operations) {
    for (const unsigned field_bits : {0u, unsigned{koJXModeSkipEvenLines}}) {
      const unsigned mode = koJXModeAllChannels | field_bits;
      SCOPED_TRACE(testing::Message() << "operation " << &operation - operations << ", mode " << mode);
      const Frame in_memory = Frame::Noise(kFormat, kWidth, kHeight, 1);
      const Frame out_memory = Frame::Noise(kFormat, kWidth, kHeight, 2);
      FieldsApartImage in(in_memory), out(out_memory);
      // Both pictures are taken before the operation runs, since it writes into out_memory through
      // the host image.
      const Frame plain_in = in.Picture();
      const Frame plain_out = out.Picture();

      EXPECT_GE(operation(plain_in, plain_out, mode), 0);
      EXPECT_GE(operation(in.Unknown(), out.Unknown(), mode), 0);
      EXPECT_TRUE(SamePixels(out.Picture(), plain_out));
      EXPECT_EQ(in.References() + out.References(), 0u);
    }
  }
}

TEST(HostImage, CanBeCopiedAndComparedButNotSwappedOrWindowed) {
  const Frame memory = Frame::Noise(kFormat, kWidth, kHeight);
  FieldsApartImage host(memory);
  iptr<IWGImage2> image, child;
  ASSERT_EQ(koJXCreateImage(IID_IWGImage2, image.Receive()), oxelResultOk);

  EXPECT_EQ(image->CopyFrom(&host), oxelResultOk);
  EXPECT_TRUE(SamePixels(Frame::CopyOf(image), host.Picture()));
  EXPECT_EQ(image->IsEqual(&host), oxelResultOk);
  EXPECT_EQ(image->Swap(&host), oxelResultInvalidArgument);
  EXPECT_EQ(koJXCreateChildImage(host.Unknown(), IID_IWGImage2, {0, 1, 2, 6}, child.Receive()),
            oxelResultInvalidArgument);
  EXPECT_EQ(host.References(), 0u);
}

TEST(HostImage, JumpsWalkOneField) {
  const Frame memory(kFormat, kWidth, kHeight);
  FieldsApartImage host(memory);
  void* start = nullptr;
  int jump = 0;
  koJXProcessor::ExtractJumps(&host, 4, 2, 6, &start, nullptr, nullptr, nullptr, &jump, nullptr, nullptr, nullptr,
                              koJXModeSkipEvenLines);
  EXPECT_EQ(start, host.GetPixelPtr(4, 3));
  EXPECT_EQ(jump, host.GetPixelPtr(4, 5) - host.GetPixelPtr(10, 3));
}

}  // namespace
}  // namespace jxtest
