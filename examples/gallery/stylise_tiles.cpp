/*
 * Builds the tiles for the stylise effects. Every tile goes through Stylised, which converts the
 * picture to BGRA video, prepares the common record, calls the effect through a lambda, checks its
 * result and converts the output back to RGBA. The lambdas differ in the effect they call and its
 * parameters. Effects with a second picture convert that one themselves before they start.
 */
#include "gallery/gallery.h"
#include "jx/stylise/color_mix.h"
#include "jx/stylise/crystal.h"
#include "jx/stylise/film_grain.h"
#include "jx/stylise/flare.h"
#include "jx/stylise/kaleidoscope.h"
#include "jx/stylise/lightning.h"
#include "jx/stylise/melt.h"
#include "jx/stylise/mix.h"
#include "jx/stylise/motion_blur.h"

namespace gallery {
namespace {

using namespace ZarnVexor;

// The stylise effects take 8-bit BGRA video frames only. The tiles move the picture's bytes across as they are, so
// that the sheet shows the codes that the effects wrote.
Image Reordered(const Image& picture, const _hmwUID& format) {
  // Swapping bytes 0 and 2 undoes itself, so the same loop serves both directions and only the
  // format of the new image differs. Values are not rescaled: a red of 200 stays 200 in its new
  // place.
  Image result = NewImage(format);
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      const unsigned char* from = picture->GetPixelPtr(x, y);
      unsigned char* to = result->GetPixelPtr(x, y);
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  return result;
}

Image AsVideo(const Image& picture) { return Reordered(picture, OXELUID_BGRA_RAW_32_VIDEO); }
Image AsRgba(const Image& video) { return Reordered(video, OXELUID_RGBA_RAW_32); }

/// Runs `call(source, info, output)` on the picture, with the record of a tile.
template <class Call>
Image Stylised(int anti_alias, Call call, const Image& picture = Picture()) {
  // The output has the same format as the source and starts with all bytes 0.
  const Image source = AsVideo(picture), output = NewImage(OXELUID_BGRA_RAW_32_VIDEO);
  CommonInfo info;
  info.antiAlias = anti_alias;
  info.Init(output);
  // The lambda must return the effect's result, or a failure could not be noticed here.
  Check(call(source.Get(), info, output.Get()), "ZarnVexor");
  return AsRgba(output);
}

// Two lambdas are nested: the outer one keeps anti_alias until the tile is drawn, and the inner
// one only adapts the effect to the signature that Stylised calls.
auto Crystals(int anti_alias) {
  return [=] {
    return Stylised(anti_alias, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
      // The values are matched by position, so their order must follow that of the record's
      // fields; the same holds for the other records filled this way.
      CrystalInfo params{40, 60, 2};
      return Crystal(in, info, params, out);
    });
  };
}

Image Grain() {
  return Stylised(0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    FilmGrainInfo params{70, 1.5, 80, 30, 40, 0};
    return FilmGrain(in, info, params, out);
  });
}

Image Flared() {
  return Stylised(0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    FlareInfo params{100, 40, 25, 1.5, 4, 0.15, -0.1};
    return Flare(in, info, params, out);
  });
}

Image Kaleidoscoped() {
  return Stylised(1, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    KaleidoscopeInfo params{4, 10, 120, 0, 0, 10, 5};
    return Kaleidoscope(in, info, params, out);
  });
}

auto Bolt(int mode) {
  return [=] {
    return Stylised(0, [=](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
      // Only the fields that matter to the tile are set by name, and the others keep what the
      // record starts with.
      LightningInfo params;
      params.mode = mode;
      params.seed = 7;
      params.branching = 60;
      params.startX = -0.1;
      params.coreWidth = 1.5;
      params.glowWidth = 18;
      // Mode 1 is shown at progress 100, and the other mode in use, 2, at 85.
      params.progress = mode == 1 ? 100 : 85;
      return Lightning(in, info, params, out);
    });
  };
}

Image Melted() {
  // Converted here because Stylised converts only its own picture. The named variable also keeps
  // the image alive during the call, and capturing it by reference is enough since Stylised runs
  // the lambda before it returns.
  const Image back = AsVideo(OtherPicture());
  return Stylised(1, [&](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    MeltInfo params{0, 0, 45, 70, 3};
    return Melt(back, in, info, params, out);
  });
}

Image Mixed() {
  const Image other = AsVideo(OtherPicture());
  return Stylised(0, [&](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    MixInfo params{50, 80};
    // The picture comes first and the other one second, whereas Melt above takes its extra picture
    // first.
    return Mix(in, other, info, params, out);
  });
}

// The point tiles have a function of the same name; the unnamed namespaces keep the two apart.
Image Tinted() {
  return Stylised(0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    ColorMixInfo params{35, 1, 0.6, 0.1};
    return ColorMix(in, info, params, out);
  });
}

Image Blurred() {
  return Stylised(0, [](IWGImage2* in, CommonInfo& info, IWGImage2* out) {
    MotionBlurInfo params{24, 30};
    return MotionBlur(in, info, params, out);
  });
}

// Entries that need arguments, such as Crystals and Bolt, are called here to make the callable,
// while the plain functions are listed without a call.
const Section kSection("stylise", {{"Crystal", Crystals(0)},
                                   {"Crystal, anti-aliased", Crystals(1)},
                                   {"Film grain, coloured", Grain},
                                   {"Flare", Flared},
                                   {"Kaleidoscope, 4 pairs, anti-aliased", Kaleidoscoped},
                                   {"Lightning, skeleton", Bolt(1)},
                                   {"Lightning, glow", Bolt(2)},
                                   {"Melt, halfway", Melted},
                                   {"Mix, noisy", Mixed, true},
                                   {"Colour mix", Tinted},
                                   {"Motion blur, 30 degrees", Blurred}});

}  // namespace
}  // namespace gallery
