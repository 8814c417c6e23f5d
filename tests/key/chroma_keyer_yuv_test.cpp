#include "jx/key/chroma_keyer_yuv.h"

#include "support/accepted_formats.h"
#include "support/runs.h"
#include "support/status.h"

namespace jxtest {
namespace {

using Keyer = TwoInputRun<koJXChromaKeyerYUV>;

void BlueScreen(koJXChromaKeyerYUV& keyer) { keyer.SetKeyColor(koJXColor(0, 0, 1)); }

TEST(ChromaKeyerYuv, TakesTwelveFormatsAndChecksItsParameters) {
  EXPECT_EQ(AcceptedFormats<koJXChromaKeyerYUV>().size(), 12u);
  const auto error = [](auto&& set_up) {
    Keyer keyer(Frame(OXELUID_CbYCrY_16, 4, 1), Frame(OXELUID_CbYCrY_16, 4, 1));
    set_up(static_cast<koJXChromaKeyerYUV&>(keyer));
    return VerifyError(keyer);
  };
  using K = koJXChromaKeyerYUV;
  EXPECT_EQ(error([](K& k) { k.SetKeyAngleTolerance(361); }), oxelErrKeyerParameterOutOfRange);
  EXPECT_EQ(error([](K& k) { k.SetKeyLiftAndGain(0, 1.5); }), oxelErrKeyerParameterOutOfRange);
  EXPECT_EQ(error([](K& k) { k.SetKeyMatteMap(60, 40); }), oxelErrKeyerParameterOutOfRange);
  EXPECT_EQ(error([](K& k) { k.SetSpillMatteMap(60, 40); }), oxelErrNone);
  EXPECT_EQ(error([](K& k) {
              k.SetApplySpill(1);
              k.SetSpillMatteMap(60, 40);
            }),
            oxelErrKeyerParameterOutOfRange);
  Keyer rgba(Frame(OXELUID_RGBA_RAW_32, 2, 1), Frame(OXELUID_RGBA_RAW_32, 2, 1));
  EXPECT_EQ(VerifyError(rgba), oxelErrFormatNotSupported);
  EXPECT_EQ(ExecuteError(rgba), oxelErrFormatNotSupported);
}

TEST(ChromaKeyerYuv, KeepsTheContract) {
  EXPECT_TRUE(KeepsContract<koJXChromaKeyerYUV>([](koJXChromaKeyerYUV& keyer, const Scene& scene) {
    BlueScreen(keyer);
    keyer.SetKeyAngleTolerance(40);
    keyer.SetKeyLiftAndGain(0.1, 0.3);
    keyer.SetApplySpill(1);
    keyer.SetSpillAngleTolerance(80);
    keyer.SetCropBox({1, 0, scene.size.x - 1, scene.size.y});
  }));
  EXPECT_TRUE(KeepsContract<koJXChromaKeyerYUV>([](koJXChromaKeyerYUV& keyer, const Scene& scene) {
    BlueScreen(keyer);
    keyer.SetOutputMatte(1);
    keyer.SetCropBox({1, 0, scene.size.x - 2, scene.size.y});
  }));
}

TEST(ChromaKeyerYuv, DerivesItsCoefficients) {
  koJXChromaKeyerYUV keyer;
  BlueScreen(keyer);
  const auto c = keyer.ComputeCoefficients(false);
  EXPECT_EQ(c.y_cb, 80);
  EXPECT_EQ(c.y_cr, 506);
  EXPECT_EQ(c.y0, -74932);
  EXPECT_EQ(c.key.w_cb, -508);
  EXPECT_EQ(c.key.w_cr, 80);
  EXPECT_EQ(c.key.w_y, 29450);
  EXPECT_EQ(c.key.c0, 120423);
  EXPECT_EQ(c.key.k_max, 256);
  double lift = 0, gain = 0;
  koJXChromaKeyerYUV::RemapLiftAndGain(0.5, 0.5, &lift, &gain);
  EXPECT_EQ(lift, 0.2);
  EXPECT_EQ(gain, 5);
}

TEST(ChromaKeyerYuv, KeysAndShowsTheMatte) {
  // Pairs Cb Y0 Cr Y1: the key colour's chroma (key 28), grey (256), and the key colour again.
  const Frame a = Frame::FromRow(OXELUID_CbYCrY_16, {240, 41, 110, 41, 128, 200, 128, 200, 240, 41, 110, 41});
  const Frame b = Frame::FromRow(OXELUID_CbYCrY_16, {100, 50, 150, 60, 100, 50, 150, 60, 100, 50, 150, 60});
  Keyer matte(a, b);
  BlueScreen(matte);
  matte.SetCropBox({0, 0, 6, 1});
  matte.SetOutputMatte(1);
  // The first pair's second pixel averages with grey.
  const int k28 = (220 * 28 + 4224) >> 8;
  const Samples row = matte.VerifyAndRun().Row();
  EXPECT_EQ(row[0], 128);
  EXPECT_EQ(row[1], k28);
  // Grey keeps its first pixel; its second averages with the key colour's chroma.
  EXPECT_EQ(Samples(row[4], row[5], row[6]), Samples(128, 236, 128));
  EXPECT_GT(row[7], 16);
  EXPECT_LT(row[7], 236);
  EXPECT_EQ(row[9], k28);
  EXPECT_EQ(row[11], k28);

  Keyer keyed(a, b);
  BlueScreen(keyed);
  keyed.SetCropBox({0, 0, 6, 1});
  const Samples out = keyed.VerifyAndRun().Row();
  EXPECT_EQ(Samples(out[4], out[5], out[6]), Samples(128, 200, 128));
  EXPECT_EQ(out[9], 50 + ((28 * (41 - 50) + 128) >> 8));

  // The default crop box keys nothing.
  Keyer none(a, b);
  BlueScreen(none);
  EXPECT_EQ(none.VerifyAndRun(), b);
}

TEST(ChromaKeyerYuv, LaysTheRowOutByTheCropBox) {
  // A grey foreground keys to itself everywhere; the edges show which samples are keyed.
  const Frame a = Frame::Solid(OXELUID_CbYCrY_16, 8, 1, {128, 200, 128, 200});
  const Frame b = Frame::Solid(OXELUID_CbYCrY_16, 8, 1, {90, 60, 160, 70});
  Keyer keyer(a, b);
  BlueScreen(keyer);
  keyer.SetCropBox({1, 0, 6, 1});
  const Frame& out = keyer.VerifyAndRun();
  // Across the left edge only the second pixel is keyed; across the right edge only the first pixel and the chroma.
  EXPECT_EQ(out.Pixel(0), Samples(90, 60));
  EXPECT_EQ(out.Pixel(1), Samples(160, 200));
  for (int x = 2; x < 6; ++x) EXPECT_EQ(out.Pixel(x), a.Pixel(x)) << x;
  EXPECT_EQ(out.Pixel(6), Samples(128, 200));
  EXPECT_EQ(out.Pixel(7), Samples(128, 70));

  // With the matte shown, what lies outside is black.
  Keyer matte(a, b);
  BlueScreen(matte);
  matte.SetCropBox({1, 0, 6, 1});
  matte.SetOutputMatte(1);
  EXPECT_EQ(matte.VerifyAndRun().Row(),
            Samples(128, 16, 128, 236, 128, 236, 128, 236, 128, 236, 128, 236, 128, 236, 128, 16));
}

TEST(ChromaKeyerYuv, SkipsSpillWhereBothKeysShowTheBackground) {
  const Frame a = Frame::Solid(OXELUID_YCC_422_16, 6, 2, {41, 240, 41, 110});
  const Frame b = Frame::Noise(OXELUID_YCC_422_16, 6, 2, 3);
  Keyer keyer(a, b);
  BlueScreen(keyer);
  keyer.SetKeyLiftAndGain(0, 1);
  keyer.SetApplySpill(1);
  keyer.SetSpillAngleTolerance(90);
  keyer.SetSpillLumaGainAndOffset(1, 0.5);
  keyer.SetCropBox({0, 0, 6, 2});
  EXPECT_EQ(keyer.VerifyAndRun(), b);
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

Frame KeyedBy(const Frame& a, const Frame& b, Path::Kind path, void (*set_up)(koJXChromaKeyerYUV&)) {
  const Path chosen(path);
  Keyer keyer(a, b);
  BlueScreen(keyer);
  keyer.SetCropBox(a.Bounds());
  set_up(keyer);
  return keyer.VerifyAndRun();
}

void WithSpill(koJXChromaKeyerYUV& keyer) {
  keyer.SetKeyAngleTolerance(60);
  keyer.SetKeyLiftAndGain(0.1, 0.2);
  keyer.SetApplySpill(1);
  keyer.SetSpillAngleTolerance(120);
  keyer.SetSpillLiftAndGain(0, 0.5);
  keyer.SetSpillLumaGainAndOffset(1.1, 0.05);
  koJXColor grey(0.5, 0.5, 0.5);
  keyer.SetSpillReplaceColor(grey);
}

TEST(ChromaKeyerYuv, VectorRowsFollowTheScalarOnes) {
  // Below sixteen keyed pixels the vector rows are the scalar pairs.
  const Frame a15 = Frame::Noise(OXELUID_CbYCrY_16, 15, 3, 7), b15 = Frame::Noise(OXELUID_CbYCrY_16, 15, 3, 8);
  EXPECT_EQ(KeyedBy(a15, b15, Path::kSse2, WithSpill), KeyedBy(a15, b15, Path::kScalar, WithSpill));

  // Wider, they differ by a few codes at most.
  const Frame a = Frame::Noise(OXELUID_CbYCrY_16, 61, 3, 7), b = Frame::Noise(OXELUID_CbYCrY_16, 61, 3, 8);
  const Frame vector = KeyedBy(a, b, Path::kSse2, WithSpill);
  const Frame scalar = KeyedBy(a, b, Path::kScalar, WithSpill);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 61; ++x) {
      const Samples v = vector.Pixel(x, y), s = scalar.Pixel(x, y);
      EXPECT_NEAR(v[0], s[0], 4) << x << " " << y;
      EXPECT_NEAR(v[1], s[1], 4) << x << " " << y;
    }
  }
}

TEST(ChromaKeyerYuv, VectorRowsKeepFullKeysAndBothOrders) {
  // The key colour's own pairs, keyed hard, give the background byte for byte; grey gives the foreground.
  const auto hard = [](koJXChromaKeyerYUV& keyer) { keyer.SetKeyLiftAndGain(0, 1); };
  const Frame b = Frame::Noise(OXELUID_YCC_422_16, 48, 2, 3);
  EXPECT_EQ(KeyedBy(Frame::Solid(OXELUID_YCC_422_16, 48, 2, {41, 240, 41, 110}), b, Path::kSse2, hard), b);
  const Frame grey = Frame::Solid(OXELUID_YCC_422_16, 48, 2, {90, 128, 170, 128});
  EXPECT_EQ(KeyedBy(grey, b, Path::kSse2, hard), grey);

  // The same picture in either order of the samples.
  const Frame a = Frame::Noise(OXELUID_YCC_422_16, 40, 2, 11);
  const auto swapped = [](const Frame& f) {
    Frame other(OXELUID_CbYCrY_16, f.Width(), f.Height());
    other.Paint([&](int x, int y) {
      const Samples p = f.Pixel(x, y);
      return Samples(p[1], p[0]);
    });
    return other;
  };
  const Frame straight = KeyedBy(a, b, Path::kSse2, WithSpill);
  const Frame crossed = KeyedBy(swapped(a), swapped(b), Path::kSse2, WithSpill);
  EXPECT_EQ(swapped(straight), crossed);
}

TEST(ChromaKeyerYuv, VectorRowsLiftTheLumaOfSpillAsTheTailDoes) {
  // Kept by the key (its apex lifted past the pixel) but full spill: the luma rises by 26 codes everywhere.
  const auto spill = [](koJXChromaKeyerYUV& keyer) {
    keyer.SetKeyLiftAndGain(1, 0);
    keyer.SetApplySpill(1);
    keyer.SetSpillAngleTolerance(60);
    keyer.SetSpillLiftAndGain(0, 1);
    keyer.SetSpillLumaGainAndOffset(1, 0.1);
  };
  const Frame a = Frame::Solid(OXELUID_YCC_422_16, 40, 1, {100, 200, 100, 110});
  const Frame out = KeyedBy(a, Frame::Solid(OXELUID_YCC_422_16, 40, 1, {0, 0, 0, 0}), Path::kSse2, spill);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(out.Pixel(x)[0], 126) << x;
}

TEST(ChromaKeyerYuv, KeysSplitFieldImagesRowByRowAsFrames) {
  // The same picture as a split-field image and as a frame keys the same, crop box and all.
  const auto frame_of = [](const Frame& split) {
    std::vector<Samples> rows;
    for (int y = 0; y < split.Height(); ++y) rows.push_back(split.Row(y));
    return Frame::FromRows(OXELUID_CbYCrY_16, rows);
  };
  for (const _hmwUID& format : {OXELUID_CbYCrY_16_SF_TFF, OXELUID_CbYCrY_16_SF_TFL, OXELUID_YCC_422_16_SF_PAL}) {
    const Frame a = Frame::Noise(format, 12, 9, 3), b = Frame::Noise(format, 12, 9, 4);
    const bool alternate = format != OXELUID_YCC_422_16_SF_PAL;
    Keyer split(a, b), whole(alternate ? frame_of(a) : a, alternate ? frame_of(b) : b);
    for (koJXChromaKeyerYUV* keyer :
         {static_cast<koJXChromaKeyerYUV*>(&split), static_cast<koJXChromaKeyerYUV*>(&whole)}) {
      BlueScreen(*keyer);
      keyer->SetKeyAngleTolerance(60);
      keyer->SetKeyLiftAndGain(0, 0.5);
      keyer->SetCropBox({2, 1, 6, 5});
    }
    split.Run();
    whole.Run();
    if (!alternate) continue;  // Only the CbYCrY order has a frame format to compare with.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(split.output.Row(y), whole.output.Row(y)) << FormatName(format) << " " << y;
  }
}

TEST(ChromaKeyerYuv, CropBoxesAtTheEndOfTheIntegersKeyNothing) {
  const Frame a = Frame::Noise(OXELUID_CbYCrY_16_SF_TFF, 8, 6, 3), b = Frame::Noise(OXELUID_CbYCrY_16_SF_TFF, 8, 6, 4);
  Keyer keyer(a, b);
  BlueScreen(keyer);
  keyer.SetCropBox({2147483647, 1, 2147483647, 4});
  EXPECT_EQ(keyer.Run(), b);
  keyer.SetCropBox({1, -2147483647 - 1, 4, 2147483647});
  keyer.Run();
}

}  // namespace
}  // namespace jxtest

namespace jxtest {
namespace {

koJXColor OfVideoCodes(double y, double cb, double cr) {
  koJXColor color;
  const double luma = y / 255, blue = cb / 255, red = cr / 255, alpha = 1;
  color.SetColorAsYCCA(&luma, &blue, &red, &alpha);
  return color;
}

TEST(ChromaKeyerYuv, SpillsToChromaBytesBeforeCompositing) {
  // A replacement chroma beyond the byte range: the spill writes the pair's chroma bytes, modulo 256, and the key then
  // lays them over the background. The vector body and the scalar pairs do the same, so a row of one pair keyed part
  // way gives the same picture on both paths, within their few codes of rounding.
  const Frame a = Frame::Solid(OXELUID_CbYCrY_16, 40, 1, {180, 120, 110, 130});
  const Frame b = Frame::Solid(OXELUID_CbYCrY_16, 40, 1, {90, 60, 160, 70});
  const auto replaced = [&](Path::Kind path) {
    const Path chosen(path);
    Keyer keyer(a, b);
    BlueScreen(keyer);
    keyer.SetCropBox(a.Bounds());
    WithSpill(keyer);
    keyer.SetSpillLumaGainAndOffset(1, 0.05);  // A gain that the vector body takes.
    koJXColor replacement = OfVideoCodes(100, 464, -60);
    keyer.SetSpillReplaceColor(replacement);
    return keyer.VerifyAndRun();
  };
  const Frame vector = replaced(Path::kSse2), scalar = replaced(Path::kScalar);
  for (int x = 0; x < 40; ++x) {
    EXPECT_NEAR(vector.Pixel(x)[0], scalar.Pixel(x)[0], 4) << x;
    EXPECT_NEAR(vector.Pixel(x)[1], scalar.Pixel(x)[1], 4) << x;
  }
  // The chroma keyed at 84 of 256: B's 90 towards the spilled byte 208 (464 less 256).
  EXPECT_EQ(scalar.Pixel(0)[0], 90 + ((84 * (208 - 90) + 128) >> 8));
}

}  // namespace
}  // namespace jxtest
