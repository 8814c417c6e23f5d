#include "jx/image/image.h"

#include "image/test_images.h"
#include "jx/image/image_view.h"

namespace jxtest {
namespace {

using kojx::Query;

TEST(Image, EveryInterfaceLeadsToEveryOtherAndSharesOneCount) {
  const auto image = EmptyImage();
  const iptr<IHMWUnknown> interfaces[] = {Query<IHMWUnknown>(image), iptr<IHMWUnknown>(Query<IWGImage>(image)),
                                          iptr<IHMWUnknown>(image), iptr<IHMWUnknown>(Query<IWGImageClone>(image)),
                                          iptr<IHMWUnknown>(Query<IWGImageHeaderFooter>(image))};
  for (IHMWUnknown* from : interfaces) {
    EXPECT_EQ(ReferenceCount(from), 6u);
    EXPECT_EQ(Query<IWGImage2>(from).Get(), image.Get());
    EXPECT_EQ(static_cast<void*>(Query<CQWImage>(from).Get()), interfaces[0].Get());

    void* out = &out;
    EXPECT_EQ(from->QueryInterface(CLSID_OXELImage, &out), oxelResultNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(from->QueryInterface(IID_IWGImage, nullptr), oxelResultInvalidArgument);
  }
}

TEST(Image, TheFactoryRefusesUnknownInterfaces) {
  void* out = &out;
  EXPECT_EQ(koJXCreateImage(CLSID_OXELImage, &out), oxelResultUnexpected);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(koJXCreateImage(IID_IWGImage, nullptr), oxelResultUnexpected);
}

TEST(Image, OnlyTheImageChangesTheContiguousAttribute) {
  const auto second = EmptyImage();
  second->SetAllAttributes(0x111);
  EXPECT_EQ(second->GetAllAttributes(), 0x101u);

  iptr<IWGImage> first;
  koJXCreateImage(IID_IWGImage, first.Receive());
  first->SetAllAttributes(0);
  first->SetAttributes(0x13, 0);
  first->SetFilledAlpha(7);
  EXPECT_EQ(Query<IWGImage2>(first)->GetAllAttributes(), 0x11u);
  int all_set = 1;
  first->GetAttributes(0x3, &all_set);
  EXPECT_EQ(all_set, 0);
}

TEST(Image, TheFormatGivesTheSizes) {
  const auto image = EmptyImage();
  const auto first = Query<IWGImage>(image);
  int compress = 0;
  first->SetFormat(OXELUID_CbYCrY_20);
  first->GetCompress(&compress);
  EXPECT_EQ(compress, 1);

  first->SetFormat(OXELUID_RGBA_RAW_32);
  first->SetFormat(OXELUID_NULL);
  first->GetCompress(&compress);
  EXPECT_EQ(compress, 0);
  EXPECT_EQ(image->GetFormat(), OXELUID_NULL);
  EXPECT_EQ(image->GetPixelSize(), 4u);
  EXPECT_EQ(image->GetNumChannels(), 4u);
}

TEST(Image, VerifyWantsMemoryAndAConsistentDescription) {
  CQWImage image;
  unsigned char pixels[8];
  EXPECT_EQ(image.Verify(), oxelResultFalse);
  image.SetFormat(OXELUID_CbYCrYA_24);
  image.SetRes(2, 1);
  image.SetPixelArray(pixels, nullptr);
  EXPECT_EQ(image.Verify(), oxelResultFalse) << "no alpha plane";
  image.SetPixelArray(pixels, pixels + 4);
  EXPECT_EQ(image.Verify(), oxelResultFalse) << "a contiguous plane has no header";
  image.SetPixelArray(pixels, pixels + 6);
  EXPECT_EQ(image.Verify(), oxelResultOk);
  image.SetSize(-1, 1);
  EXPECT_EQ(image.Verify(), oxelResultFalse);

  image.Trash();
  image.SetFormat(OXELUID_RGBA_RAW_32);
  EXPECT_EQ(image.Allocate(2, 2, 0), oxelResultOk) << "Trash forgets the caller's memory";
}

TEST(ImageMemory, LinesAndPitches) {
  const struct {
    _hmwUID format;
    int width;
    unsigned video_line, video_pitch, alpha_line, alpha_pitch;
  } cases[] = {
      {OXELUID_RGB_RAW_24, 5, 15, 15, 0, 0},
      {OXELUID_CbYCrYA_FLOAT, 5, 40, 40, 20, 20},
      {OXELUID_CbYCrY_V210, 1280, 3414, 3456, 0, 0},
      {OXELUID_CbYCrYA_V210, 1920, 5120, 5120, 2560, 2560},
      {OXELUID_MONO_V210, 1000, 1334, 1334, 0, 0},
      {OXELUID_MONO_10BE, 1000, 1334, 1336, 0, 0},
      {OXELUID_RGBA_10LE, 1001, 4004, 4004, 1335, 1336},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(FormatName(test.format));
    const auto image = AllocatedImage(test.format, test.width, 2);
    EXPECT_EQ(image->GetVideoLineSize(), test.video_line);
    EXPECT_EQ(image->GetVideoPitch(), test.video_pitch);
    EXPECT_EQ(image->GetAlphaLineSize(), test.alpha_line);
    EXPECT_EQ(image->GetAlphaPitch(), test.alpha_pitch);
  }
}

TEST(ImageMemory, AddressesCountLinesFromTheBottom) {
  const auto bottom_up = AllocatedImage(OXELUID_RGBA_RAW_32, 10, 4, 0, 8);
  EXPECT_EQ(bottom_up->GetPixelPtr(2, 1) - Planes(bottom_up).video, 48 + 8);
  EXPECT_EQ(bottom_up->GetPixelPtr(-1, -1) - Planes(bottom_up).video, -48 - 4);
  EXPECT_EQ(bottom_up->GetAlphaPtr(0, 0), nullptr);

  const auto top_down = AllocatedImage(OXELUID_RGBA_10BE, 6, 4);
  EXPECT_EQ(top_down->GetPixelPtr(1, 0) - Planes(top_down).video, 3 * 24 + 4);
  EXPECT_EQ(top_down->GetPixelPtr(0, 4) - Planes(top_down).video, -24);
  EXPECT_EQ(top_down->GetAlphaPtr(3, 0) - Planes(top_down).alpha, 3 * 8 + 4);
  EXPECT_EQ(top_down->GetAlphaPtr(1, 3) - Planes(top_down).alpha, 2);
}

TEST(ImageMemory, AnAlphaPlaneIsContiguousOrInABlockOfItsOwn) {
  const auto image = AllocatedImage(OXELUID_CbYCrYA_V210, 1280, 4, koJXAllocContigAlpha);
  const auto first = Query<IWGImage>(image);
  void* pixels = nullptr;
  unsigned size = 0;
  EXPECT_EQ(Planes(image).alpha - Planes(image).video, 4 * 3456);
  EXPECT_EQ(first->GetPixelArray(&pixels), oxelResultOk);
  EXPECT_EQ(first->GetPixelArraySize(&size), oxelResultOk);
  EXPECT_EQ(size, 4u * (3414 + 1707));
  EXPECT_EQ(image->Verify(), oxelResultOk);

  ASSERT_EQ(Allocate(image, OXELUID_CbYCrYA_24, 8, 4), oxelResultOk);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Planes(image).alpha) % 32, 0u);
  EXPECT_EQ(first->GetPixelArray(&pixels), oxelResultUnexpected);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(first->GetPixelArraySize(&size), oxelResultUnexpected);
  EXPECT_EQ(image->Verify(), oxelResultOk);
}

TEST(ImageMemory, ABlockOfTheSameSizeKeepsItsPixelsButV210PaddingIsZeroed) {
  const auto image = AllocatedImage(OXELUID_CbYCrY_V210, 6, 2);
  std::fill_n(Planes(image).video, 2 * 128, 7);
  ASSERT_EQ(Allocate(image, OXELUID_CbYCrY_V210, 6, 2), oxelResultOk);
  for (int i = 0; i < 2 * 128; ++i) ASSERT_EQ(Planes(image).video[i], i % 128 < 16 ? 7 : 0) << i;
}

TEST(ImageMemory, ImpossibleSizesChangeNothing) {
  const auto image = AllocatedImage(OXELUID_MONO_RAW_8, 3, 2);
  unsigned char* const pixels = Planes(image).video;
  const _hmwUID& rgba = OXELUID_RGBA_RAW_32;
  const _hmwUID& ycca = OXELUID_CbYCrYA_24;
  EXPECT_EQ(Allocate(image, rgba, 65536, 65536), oxelResultOutOfMemory);
  EXPECT_EQ(Allocate(image, rgba, INT32_MAX, INT32_MAX), oxelResultInvalidArgument);
  EXPECT_EQ(Allocate(image, rgba, 1, 1, 0, UINT32_MAX), oxelResultInvalidArgument);
  EXPECT_EQ(Allocate(image, rgba, 1, 1, 0, 0, 4), oxelResultInvalidArgument);
  EXPECT_EQ(image->Allocate(1, 1, rgba, 0, -2, 0, 0, 0, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(image->Allocate(1, 1, rgba, 0, 0, 0, 16, 0, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(image->Allocate(1, 1, ycca, koJXAllocContigAlpha, 0, 0, 0, 64, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(image->SetPixelArray(-1, 1, rgba, pixels, nullptr, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(image->SetPixelArray(65536, 65536, rgba, pixels, nullptr, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(Query<IWGImage>(image)->ResizePixelArray(UINT32_MAX), oxelResultOutOfMemory);
  EXPECT_EQ(Query<IWGImage>(image)->Allocate(-1, 1), oxelResultInvalidArgument);

  EXPECT_EQ(image->GetFormat(), OXELUID_MONO_RAW_8);
  EXPECT_EQ(image->GetResX(), 3);
  EXPECT_EQ(Planes(image).video, pixels);
  EXPECT_EQ(Allocate(image, OXELUID_CbYCrY_V210, 1281, 2), oxelResultInvalidArgument);
}

TEST(ImageMemory, AnExhaustedPoolLeavesNoMemory) {
  const ExhaustedPool pool;
  const auto image = AllocatedImage(OXELUID_CbYCrYA_24, 4, 4);
  EXPECT_EQ(Allocate(image, OXELUID_CbYCrYA_24, 1000, 1000), oxelResultOutOfMemory);
  EXPECT_EQ(Planes(image).video, nullptr);
  EXPECT_EQ(Planes(image).alpha, nullptr);
  EXPECT_EQ(image->GetResX(), 0);
}

TEST(ImageMemory, ResizingLeavesNoPointerIntoAReleasedBlock) {
  const auto image = AllocatedImage(OXELUID_CbYCrYA_24, 4, 4, koJXAllocContigAlpha);
  EXPECT_EQ(Query<CQWImage>(image)->ResizeAllocatedMemory(100, 0), oxelResultOk);
  EXPECT_EQ(Planes(image).video, nullptr);
  EXPECT_EQ(Planes(image).alpha, nullptr);

  const auto first = Query<IWGImage>(image);
  first->SetFormat(OXELUID_MONO_JPEG_8);
  Query<IWGImageHeaderFooter>(image)->SetFooterSize(0);
  ASSERT_EQ(first->ResizePixelArray(1000), oxelResultOk);
  std::fill_n(Planes(image).video, 1000, 1);
  EXPECT_EQ(image->GetResX(), 4);
}

TEST(ImageMemory, TheCallersMemoryIsAttachedUntilDetached) {
  unsigned char memory[256];
  const auto image = EmptyImage();
  const auto first = Query<IWGImage>(image);
  unsigned size = 0;
  ASSERT_EQ(image->SetPixelArray(4, 3, OXELUID_CbYCrYA_24, memory, memory + 30, 2, 0), oxelResultOk);
  EXPECT_EQ(image->GetAttribute(koJXImageAttrContigAlpha), 1);
  first->GetPixelArraySize(&size);
  EXPECT_EQ(size, 3u * (8 + 4));
  first->SetRes(4, 5);
  EXPECT_EQ(Planes(image).alpha, memory + 50);
  first->SetPixelArray(memory + 1);
  EXPECT_EQ(Planes(image).alpha, memory + 51);

  EXPECT_EQ(Allocate(image, OXELUID_MONO_RAW_8, 1, 1), oxelResultUnexpected);
  EXPECT_EQ(image->GetFormat(), OXELUID_MONO_RAW_8);
  EXPECT_EQ(first->SetPixelArray(nullptr), oxelResultOk);
  EXPECT_EQ(first->Allocate(1, 1), oxelResultOk);

  EXPECT_EQ(image->SetPixelArray(6, 1, OXELUID_CbYCrY_V210, memory, nullptr, 0, 0), oxelResultInvalidArgument);
  EXPECT_EQ(Planes(image).video, memory);
}

TEST(ImageView, CachesTheGeometryAndAddsItsOffsets) {
  const auto rgba = AllocatedImage(OXELUID_RGBA_RAW_32, 10, 4);
  koJXImageHelper view;
  view.m_OffsetX = -10;
  view.m_ChannelIndex = 2;
  view.SetImage(rgba);
  EXPECT_EQ(view.m_LineJump, 40);
  EXPECT_EQ(view.GetPixelPtr(11, 1), Planes(rgba).video + 46);
  EXPECT_EQ(view.GetAlphaPtr(11, 1), Planes(rgba).video + 47);
  EXPECT_EQ(ReferenceCount(rgba), 1u);

  const auto ycca = AllocatedImage(OXELUID_CbYCrYA_24, 8, 4);
  view.SetImage(ycca);
  EXPECT_EQ(view.m_PixelStep, 2);
  EXPECT_EQ(view.m_LineJump, -16);
  EXPECT_EQ(view.m_AlphaLineJump, -8);
  EXPECT_EQ(view.m_pPixelBase, Planes(ycca).video + 48);
  EXPECT_EQ(view.GetAlphaPtr(11, 0), Planes(ycca).alpha + 25);

  NotAnImage other;
  view.SetImage(&other);
  EXPECT_EQ(view.GetPixelPtr(0, 0), nullptr);
  EXPECT_EQ(view.GetAlphaPtr(0, 0), nullptr);
  EXPECT_EQ(view.m_OffsetX, 0);
  EXPECT_EQ(view.m_ChannelIndex, 2);
}

TEST(ImageView, SplitFieldsAlternateBetweenTwoJumps) {
  const Frame frame(OXELUID_CbYCrY_16_SF_TFF, 4, 4);
  koJXImageHelper view(frame);
  // As a host reports them whose fields lie one after the other: lines 0 and 2, then lines 1 and 3.
  view.m_pPixelBase = view.m_pVideoArray;
  view.m_LineJump = 16;
  view.m_LineJump2 = -8;
  const int line_starts[] = {0, 16, 8, 24};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(view.GetPixelPtr(1, y) - view.m_pVideoArray, line_starts[y] + 2);
}

}  // namespace
}  // namespace jxtest
