/*
 * Builds the tiles for effects that work on pixel values. Most configure one effect and hand it to
 * Applied, or to AppliedMasked for a masked result, with newly drawn pictures as input. Two set
 * their images and call Run themselves: the tint, which writes over its own input, and the
 * ranking, which takes an array of three images.
 */
#include "gallery/gallery.h"
#include "jx/point/foreground_suppress.h"
#include "jx/point/grayscale.h"
#include "jx/point/invert.h"
#include "jx/point/logic.h"
#include "jx/point/noise.h"
#include "jx/point/quantize.h"
#include "jx/point/ranking.h"
#include "jx/point/solarize.h"
#include "jx/point/threshold.h"
#include "jx/point/tint.h"

namespace gallery {
namespace {

Image Gray() {
  koJXGrayscaleImg grayscale;
  return AppliedMasked(grayscale, Picture());
}

Image BlueSuppressed() {
  koJXFGSurpress suppress;
  // Channels count from 0, so channel 2 of an RGBA picture is blue.
  suppress.SetKeyType(koJXModeChannel2);
  return AppliedMasked(suppress, OtherPicture());
}

Image Inverted() {
  koJXInvertImg invert;
  return AppliedMasked(invert, Picture());
}

Image Anded() {
  koJXAndImg logic;
  return Applied(logic, Picture(), OtherPicture());
}

Image Noisy() {
  koJXNoiseImg noise;
  noise.SetLevel(0.2f);
  return Applied(noise, Picture());
}

Image Posterized() {
  koJXQuantizeImg quantize;
  // Levels are given as a fraction of 256: four per colour is 4 / 256 = 0.015625. Alpha gets 1,
  // the full number.
  quantize.SetNbLevels(4 / 256.0, 4 / 256.0, 4 / 256.0, 1);
  quantize.SetDither(true);
  return Applied(quantize, Picture());
}

Image Thresholded() {
  koJXThresholdImg threshold;
  threshold.SetThresholds(0.3, 0.7);
  return Applied(threshold, OtherPicture());
}

Image Solarized() {
  koJXSolarizeImg solarize;
  solarize.SetMode(koJXSolarizeImg::kHueLightnessSaturation);
  solarize.SetAlpha(0.6);
  return Applied(solarize, Picture());
}

Image Tinted() {
  // Tint writes no alpha, so it runs in place.
  const Image picture = OtherPicture(), mask = Mask();
  koJXTintImg tint;
  tint.SetTintColor({0.9, 0.55, 0.2, 1});
  tint.SetAlpha(0.7);
  // The mask 0x5 sets bits 0 and 2, hue and saturation in HLS order, and leaves out bit 1,
  // lightness.
  tint.SetHLSChannels(0x5);
  tint.SetMask(kWholeTile, mask, koJXImageChannelMono);
  tint.SetInputImg(picture);
  // Input and output are the same image, so the alpha of 255 from OtherPicture stays. Writing over
  // it harms no other tile, as each call draws a new picture.
  tint.SetOutputImg(picture);
  Run(tint);
  return picture;
}

Image Median() {
  const Image first = Picture(), second = OtherPicture(), third = Title();
  // The array holds bare pointers, so the three named images above must live until Run returns;
  // temporaries in the list would be released too early.
  IWGImage2* const inputs[] = {first, second, third};
  koJXRankingProc ranking;
  ranking.SetInputImages(inputs, 3);
  ranking.SetRankingMode(koJXRankingMedian);
  Image result = NewImage();
  ranking.SetOutputImg(result);
  Run(ranking);
  return result;
}

const Section kSection("point", {{"Greyscale, masked", Gray},
                                 {"Suppress blue, masked", BlueSuppressed},
                                 {"Invert, masked", Inverted},
                                 {"AND of two pictures", Anded},
                                 {"Noise, per channel", Noisy},
                                 {"Posterize to four levels, dithered", Posterized},
                                 {"Threshold 0.3 to 0.7", Thresholded},
                                 {"Solarize in hue, lightness, saturation", Solarized},
                                 {"Tint hue and saturation, masked", Tinted},
                                 {"Median of three pictures", Median}});

}  // namespace
}  // namespace gallery
