#include <cmath>

#include "image/test_images.h"
#include "jx/image/image.h"
#include "jx/image/region_copy.h"

namespace jxtest {
namespace {

using kojx::Query;

TEST(ImageClone, EveryFormatAllocatesAlignedAndClonesToAnEqualImage) {
  ASSERT_EQ(FrameFormats().size(), 102u);
  for (const _hmwUID& format : FrameFormats()) {
    for (const unsigned flags : {0, 1}) {
      SCOPED_TRACE(FormatName(format));
      const Frame noise = Frame::Noise(format, 12, 3);
      const auto image = AllocatedImage(format, 12, 3, flags);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(Planes(image).video) % 32, 0u);
      ASSERT_EQ(koJXCopyImage(noise, image, nullptr, nullptr, koJXModeAllChannels, 0), oxelResultOk);

      iptr<IWGImage2> clone;
      ASSERT_EQ(koJXCloneImage(image, IID_IWGImage2, clone.Receive()), oxelResultOk);
      EXPECT_EQ(clone->IsEqual(image), oxelResultOk);
      EXPECT_EQ(ReferenceCount(clone), 1u);
      EXPECT_TRUE(SamePixels(Frame::CopyOf(clone), noise));
    }
  }
}

TEST(ImageClone, KeepsTheLastSamplesOfAPackedLine) {
  for (const _hmwUID& format : {OXELUID_MONO_10LE, OXELUID_RGBA_10LE, OXELUID_MONO_V210, OXELUID_CbYCrY_V210}) {
    const Frame frame = Frame::Noise(format, 4, 2);
    iptr<IWGImage2> clone;
    ASSERT_EQ(koJXCloneImage(frame, IID_IWGImage2, clone.Receive()), oxelResultOk);
    EXPECT_TRUE(SamePixels(Frame::CopyOf(clone), frame));
  }
}

TEST(ImageClone, IsEqualSeesEveryPropertyButUserDataAndPadding) {
  const std::function<void(IWGImage2*)> changes[] = {
      [](IWGImage2* image) { image->SetSize(1, 3); },
      [](IWGImage2* image) { image->SetPos(NAN, 0); },
      [](IWGImage2* image) { image->SetBoundsOffsets(0, 0, 0, 1); },
      [](IWGImage2* image) { image->SetAttribute(koJXImageAttrPremultiplied, 1); },
      [](IWGImage2* image) { Query<IWGImage>(image)->SetOriginalRes(1, 0); },
      [](IWGImage2* image) { Query<IWGImage>(image)->SetCompress(1); },
      [](IWGImage2* image) { image->GetPixelPtr(3, 1)[1] ^= 1; },
      [](IWGImage2* image) { *image->GetAlphaPtr(3, 1) ^= 1; },
  };
  const Frame plain(OXELUID_CbYCrYA_24, 4, 2);
  for (const auto& change : changes) {
    const Frame padded(OXELUID_CbYCrYA_24, 4, 2, {.padding = 3});
    padded.Image2()->SetUserData(&plain);
    EXPECT_EQ(plain.Image()->IsEqual(padded), oxelResultOk);
    change(padded);
    EXPECT_EQ(plain.Image()->IsEqual(padded), oxelResultFalse);

    iptr<IWGImage2> clone;
    koJXCloneImage(padded, IID_IWGImage2, clone.Receive());
    EXPECT_EQ(clone->IsEqual(plain), oxelResultFalse) << "a clone takes the change with it";
  }
}

TEST(ImageClone, FailuresAreReportedAndGiveNoImage) {
  const Frame large(OXELUID_RGBA_RAW_32, 256, 256);
  NotAnImage other;
  void* out = &out;
  EXPECT_EQ(koJXCloneImage(large, CLSID_OXELImage, &out), oxelResultNoInterface);
  EXPECT_EQ(koJXCloneImage(large, IID_IWGImage, nullptr), oxelResultInvalidArgument);
  EXPECT_EQ(koJXCloneImage(nullptr, IID_IWGImage, &out), oxelResultNullPointer);
  EXPECT_EQ(koJXCloneImage(&other, IID_IWGImage, &out), oxelResultUnexpected);
  EXPECT_EQ(koJXCloneImageNoData(nullptr, IID_IWGImage, &out), oxelResultUnexpected);
  EXPECT_EQ(koJXCloneImage(large, IID_IWGImage, &out, {250, 0, 7, 1}), oxelResultInvalidArgument);

  const ExhaustedPool pool;
  EXPECT_EQ(koJXCloneImage(large, IID_IWGImage, &out), oxelResultOutOfMemory);
  EXPECT_EQ(koJXCloneImageNoData(large, IID_IWGImage, &out), oxelResultOutOfMemory);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ReferenceCount(large), 2u);
}

TEST(ImageClone, AnImageWithoutMemoryClonesButIsNoSource) {
  const auto described = EmptyImage();
  described->SetPixelArray(4, 2, OXELUID_CbYCrYA_24, nullptr, nullptr, 0, 0);
  iptr<IWGImage2> clone;
  ASSERT_EQ(koJXCloneImage(described, IID_IWGImage2, clone.Receive()), oxelResultOk);
  EXPECT_EQ(clone->IsEqual(described), oxelResultOk);

  const auto allocated = AllocatedImage(OXELUID_CbYCrYA_24, 4, 2);
  EXPECT_EQ(allocated->IsEqual(described), oxelResultFalse);
  EXPECT_EQ(allocated->CopyFrom(described), oxelResultNullPointer);
}

TEST(ImageClone, ARegionCloneHasTheRegionInPlace) {
  const Frame frame = Frame::Noise(OXELUID_BGRA_RAW_32, 6, 5);
  const koJXBbox2l region(1, 2, 3, 2);
  iptr<IWGImage> clone;
  ASSERT_EQ(koJXCloneImage(frame, IID_IWGImage, clone.Receive(), region), oxelResultOk);
  EXPECT_TRUE(SamePixelsInside(region, Frame::CopyOf(clone), frame));
}

TEST(ImageClone, TheCopyConstructorCopies) {
  CQWImage original;
  original.SetFormat(OXELUID_CbYCrYA_24);
  original.Allocate(2, 1, 0);
  uint8_t pair_and_alpha[] = {1, 2, 3, 4, 5};
  original.AddRef();
  original.FillRegion(pair_and_alpha, 0, 0, 2, 1);

  const iptr<CQWImage> copy(new CQWImage(original));
  uint8_t pixels[6] = {};
  copy->CopyRegion(pixels, 0, 0, 2, 1);
  EXPECT_EQ(Samples(pixels), Samples(1, 2, 3, 4, 5, 5));
  EXPECT_EQ(copy->AddRef(), 2u);
  copy->Release();
}

TEST(ImageClone, TheCallersMemoryTakesOnlyWhatFits) {
  const Frame target(OXELUID_RGBA_RAW_32, 3, 2);
  const Frame too_large(OXELUID_MONO_RAW_8, 5, 5);
  EXPECT_EQ(target.Image2()->CopyFrom(too_large), oxelResultUnexpected);
  EXPECT_EQ(target.Image2()->GetFormat(), OXELUID_RGBA_RAW_32);

  const Frame fitting = Frame::Noise(OXELUID_MONO_RAW_8, 4, 6);
  unsigned char* const memory = Planes(target).video;
  EXPECT_EQ(Query<IWGImageClone>(target)->CopyFrom(Query<IWGImageClone>(fitting)), oxelResultOk);
  EXPECT_EQ(target.Image2()->IsEqual(fitting), oxelResultOk);
  EXPECT_EQ(Planes(target).video, memory);
}

TEST(ImageSwap, ExchangesEverythingButTheCounts) {
  const auto owned = AllocatedImage(OXELUID_CbYCrYA_24, 4, 2);
  const Frame attached(OXELUID_MONO_RAW_8, 3, 3);
  const Planes planes(owned);
  owned->SetBoundsOffsets(1, 2, 3, 4);
  ASSERT_EQ(koJXSwapImage(owned, attached), oxelResultOk);

  double offset = 0;
  attached.Image2()->GetBoundsOffsets(nullptr, nullptr, &offset, nullptr);
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(Planes(attached).alpha, planes.alpha);
  EXPECT_EQ(owned->GetFormat(), OXELUID_MONO_RAW_8);
  EXPECT_EQ(ReferenceCount(owned), 1u);

  NotAnImage other;
  EXPECT_EQ(koJXSwapImage(owned, owned), oxelResultOk);
  EXPECT_EQ(koJXSwapImage(owned, &other), oxelResultUnexpected);
  EXPECT_EQ(koJXSwapImage(nullptr, owned), oxelResultNullPointer);
}

TEST(ImageSwap, DataMovesOnlyBetweenPlanesOfOneSize) {
  const _hmwUID& mono = OXELUID_MONO_RAW_8;
  const auto wide = AllocatedImage(mono, 20, 10);
  const auto tall = AllocatedImage(mono, 10, 20);
  unsigned char* const memory = Planes(wide).video;
  EXPECT_EQ(koJXSwapImageData(wide, tall), oxelResultOk);
  EXPECT_EQ(Planes(tall).video, memory);
  EXPECT_EQ(tall->GetResX(), 10);

  const Frame attached(mono, 20, 10);
  EXPECT_EQ(koJXSwapImageData(wide, attached), oxelResultUnexpected);
  EXPECT_EQ(koJXSwapImageData(wide, AllocatedImage(OXELUID_MONO_RAW_8_TD, 20, 10)), oxelResultInvalidArgument);
  EXPECT_EQ(koJXSwapImageData(AllocatedImage(mono, 20, 10, 0, 4), AllocatedImage(mono, 10, 20, 0, 4)),
            oxelResultInvalidArgument);
}

TEST(ImageSwap, TheContiguousAttributeMovesWithTheMemory) {
  unsigned char memory[32];
  const auto a = EmptyImage();
  const auto b = EmptyImage();
  a->SetPixelArray(2, 1, OXELUID_CbYCrYA_24, memory, memory + 4, 0, 0);
  b->SetPixelArray(2, 1, OXELUID_CbYCrYA_24, memory + 10, memory + 20, 0, 0);
  ASSERT_EQ(a->SwapData(b), oxelResultOk);
  EXPECT_EQ(a->GetAttribute(koJXImageAttrContigAlpha), 0);
  EXPECT_EQ(b->GetAttribute(koJXImageAttrContigAlpha), 1);
}

}  // namespace
}  // namespace jxtest
