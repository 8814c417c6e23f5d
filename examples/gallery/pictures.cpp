/*
 * Draws the gallery's source images from formulas, so no image files are needed. Each painter maps
 * a point to a Paint, laying shapes over one another with Mix and using Coverage for soft edges.
 * Draw calls a painter once per pixel and stores the result as RGBA bytes, while Mask fills its
 * single channel in a loop of its own. Coordinates count upwards from the bottom left, and
 * NewImage supplies the zeroed memory for all of them.
 */
#include "gallery/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gallery/gallery.h"
#include "jx/image/image_tools.h"

namespace gallery {
namespace {

/// In pixels from the bottom left corner.
struct Point {
  double x, y;
};

/// Straight alpha; every component runs from 0 to 1.
struct Paint {
  // A Paint written with three numbers is opaque, because alpha then keeps its default.
  double red, green, blue, alpha = 1;
};

constexpr Point kCenter{kTileWidth / 2.0, kTileHeight / 2.0};
constexpr double kStripHeight = 9;
constexpr double kHorizon = 56;
constexpr Paint kWhite{0.97, 0.97, 0.95};

double Unit(double value) { return std::clamp(value, 0.0, 1.0); }
// Clamps before scaling, so out-of-range colours cannot wrap round; 0.5 becomes 127.5 and rounds
// to 128.
uint8_t ToByte(double value) { return uint8_t(std::lround(Unit(value) * 255)); }
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// How much a shape covers a pixel that is `depth` inside its outline, if the edge is `softness` pixels wide.
double Coverage(double depth, double softness = 1) { return Unit(0.5 + depth / softness); }

// Clamps the amount, so callers may pass a plain ramp that runs below 0 or above 1. Alpha is mixed
// along with the colours.
Paint Mix(const Paint& from, const Paint& to, double amount) {
  const double t = Unit(amount);
  return {std::lerp(from.red, to.red, t), std::lerp(from.green, to.green, t), std::lerp(from.blue, to.blue, t),
          std::lerp(from.alpha, to.alpha, t)};
}

// Paints from back to front: sky, glow, sun, far hills, near hills. The order matters, since each
// layer covers the ones before it.
Paint Coast(Point p) {
  constexpr Point kSun{74, 90};
  const double from_sun = Distance(p, kSun);
  const double far_hills = kHorizon + 17 + 9 * std::sin(p.x / 23 + 1.4) + 3 * std::sin(p.x / 7);
  const double near_hills = kHorizon + (p.x - 110) / 8 + 3 * std::sin(p.x / 11);

  // The sky is fully orange up to y = 66 and fully blue from y = 138.
  Paint paint = Mix({1.0, 0.62, 0.3}, {0.14, 0.32, 0.72}, (p.y - kHorizon - 10) / 72);
  paint = Mix(paint, {1.0, 0.85, 0.5}, 0.8 * std::exp(-from_sun / 26));
  paint = Mix(paint, {1.0, 0.97, 0.78}, Coverage(14 - from_sun));
  paint = Mix(paint, {0.4, 0.28, 0.48}, Coverage(far_hills - p.y));
  return Mix(paint, {0.1, 0.52, 0.2}, Coverage(near_hills - p.y));
}

// Meant for points below the horizon, where depth is positive. It looks up the coast above the
// horizon, stretched by 1.4 and shifted sideways by a ripple that grows with depth: at depth 20 it
// reads y = 84, up to 3.5 pixels to the side. The lighthouse has no reflection, because only Coast
// is read.
Paint Sea(Point p) {
  const double depth = kHorizon - p.y;
  const Point mirrored{p.x + (1 + depth / 8) * std::sin(p.y * 1.3), kHorizon + 1.4 * depth};
  return Mix(Coast(mirrored), {0.03, 0.2, 0.4}, 0.35 + depth / 110);
}

Paint WithLighthouse(Paint paint, Point p) {
  constexpr Point kFoot{198, 62};
  constexpr double kHeight = 48;
  constexpr Point kLamp{kFoot.x, kFoot.y + kHeight + 4};
  const double up = p.y - kFoot.y;

  // The dark disc of radius 7 must come before the yellow one of radius 4, which leaves a dark rim
  // around the lamp.
  paint = Mix(paint, {0.08, 0.08, 0.1}, Coverage(7 - Distance(p, kLamp)));
  paint = Mix(paint, {1.0, 0.9, 0.2}, Coverage(4 - Distance(p, kLamp)));
  if (up < 0 || up > kHeight) return paint;
  // Bands are 8 pixels high and start with white at the foot; a height of 10 falls in the second,
  // red one.
  const Paint band = int(up / 8) % 2 ? Paint{0.85, 0.1, 0.12} : kWhite;
  // The half width shrinks from 10 pixels at the foot to about 5.6 at the top.
  return Mix(paint, band, Coverage(10 - up / 11 - std::abs(p.x - kFoot.x)));
}

// Needs 0 <= x < kTileWidth, or the index leaves the table. Each of the eight bars is 32 pixels
// wide: x = 100.5 gives index 3, green.
Paint ColorBar(double x) {
  constexpr Paint kBars[] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  return kBars[size_t(x / kTileWidth * std::size(kBars))];
}

Paint PictureAt(Point p) {
  if (p.y < kStripHeight) return Mix({0, 0, 0}, {1, 1, 1}, p.x / kTileWidth);
  if (p.y < 2 * kStripHeight) return ColorBar(p.x);
  return p.y < kHorizon ? Sea(p) : WithLighthouse(Coast(p), p);
}

Paint OtherPictureAt(Point p) {
  constexpr int kGridStep = 16;
  const double radius = Distance(p, kCenter);
  const bool on_grid = int(p.x) % kGridStep == 0 || int(p.y) % kGridStep == 0;
  const Paint ground = Mix({0.04, 0.1, 0.3}, {0.0, 0.55, 0.6}, p.x / kTileWidth);
  const Paint ring = Mix({1.0, 0.85, 0.2}, {0.9, 0.15, 0.55}, radius / 60);
  // Rings are 10 pixels wide and repeat every 20, covering radii 8 to 18, 28 to 38 and 48 to 58.
  // The first term ends them at 60, so no fourth ring appears.
  const double depth_in_ring = std::min(60 - radius, 5 - std::abs(std::fmod(radius, 20) - 13));
  return Mix(Mix(ground, kWhite, on_grid ? 0.35 : 0), ring, Coverage(depth_in_ring));
}

// Projects the point onto the segment and clamps to its ends, which gives strokes round caps. The
// two ends must differ, or the division is by zero.
double DistanceToStroke(Point p, Point from, Point to) {
  const Point along{to.x - from.x, to.y - from.y};
  const double t =
      Unit(((p.x - from.x) * along.x + (p.y - from.y) * along.y) / (along.x * along.x + along.y * along.y));
  return Distance(p, {from.x + t * along.x, from.y + t * along.y});
}

double DepthInLetters(Point p) {
  constexpr double kPenRadius = 8;
  constexpr Point kHookCenter{92, 62};
  constexpr double kHookRadius = 18;
  // Below the hook's centre the pen follows a half circle of radius 18. Above it only the left tip
  // at (74, 62) counts, which rounds that end; the right end meets the upright stroke at x = 110.
  const double to_hook = p.y < kHookCenter.y ? std::abs(Distance(p, kHookCenter) - kHookRadius) : Distance(p, {74, 62});
  return kPenRadius -
         std::min({to_hook, DistanceToStroke(p, {110, 62}, {110, 104}), DistanceToStroke(p, {138, 44}, {184, 104}),
                   DistanceToStroke(p, {138, 104}, {184, 44})});
}

Paint TitleAt(Point p) {
  const double letters = Coverage(DepthInLetters(p), 2);
  // Sampling 4 to the left and 4 up puts the shadow 4 pixels to the right and 4 down.
  const double shadow = 0.7 * Coverage(DepthInLetters({p.x - 4, p.y + 4}) + 2, 14);
  const double alpha = letters + shadow * (1 - letters);
  const Paint ink = Mix({1.0, 0.55, 0.1}, kWhite, (p.y - 40) / 60);
  // Straight alpha needs the colour undivided by coverage, hence letters / alpha: letters 0.5 over
  // shadow 0.7 gives alpha 0.85 and 0.59 of ink. The test avoids dividing by zero where nothing is
  // drawn.
  Paint paint = Mix({0.02, 0.02, 0.1}, ink, alpha > 0 ? letters / alpha : 0);
  paint.alpha = alpha;
  return paint;
}

Image Draw(Paint (*paint_at)(Point)) {
  Image image = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      // Samples at pixel centres, so x stays between 0.5 and 255.5, inside the range that ColorBar
      // needs.
      const Paint paint = paint_at({x + 0.5, y + 0.5});
      const std::array pixel{ToByte(paint.red), ToByte(paint.green), ToByte(paint.blue), ToByte(paint.alpha)};
      std::memcpy(image->GetPixelPtr(x, y), pixel.data(), pixel.size());
    }
  }
  return image;
}

}  // namespace

Image NewImage(const _hmwUID& format, int width, int height) {
  Image image;
  Check(koJXCreateAndAllocImage(IID_IWGImage2, width, height, format, 0, image.Receive()), "koJXCreateAndAllocImage");
  void* video = nullptr;
  void* alpha = nullptr;
  image->GetPixelArray(&video, &alpha);
  // Clears whole rows by pitch, padding included. The alpha pointer stays null when the image
  // reports no separate alpha plane.
  std::memset(video, 0, size_t(image->GetVideoPitch()) * height);
  if (alpha) std::memset(alpha, 0, size_t(image->GetAlphaPitch()) * height);
  return image;
}

Image Picture() { return Draw(PictureAt); }
Image OtherPicture() { return Draw(OtherPictureAt); }
Image Title() { return Draw(TitleAt); }

Image Mask() {
  Image image = NewImage(OXELUID_MONO_RAW_8);
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      // The radius is scaled by half the tile's size on each axis, which makes an ellipse: white
      // up to 0.5, black from 0.9 and half grey at 0.7.
      const double radius = std::hypot((x + 0.5) / kCenter.x - 1, (y + 0.5) / kCenter.y - 1);
      *image->GetPixelPtr(x, y) = ToByte(Coverage(0.7 - radius, 0.4));
    }
  }
  return image;
}

}  // namespace gallery
