/*
 * Draws the tiles of the analysis section. Most of them run an analysis on the gallery's picture
 * and then paint what it measured, as bars, crosses or outlines, while the difference shows the
 * effect's own output. The tracking tiles first move or turn the picture by a known amount, so
 * that the match can be judged by eye. Results are read after Run, and markers go through Paint,
 * which clips them to the tile.
 */
#include <algorithm>
#include <cmath>

#include "gallery/gallery.h"
#include "jx/analysis/corner_detector.h"
#include "jx/analysis/correlate.h"
#include "jx/analysis/diff_img.h"
#include "jx/analysis/histogram_effect.h"
#include "jx/analysis/rectangle_restoration.h"

namespace gallery {
namespace {

// Scales 8-bit codes to the range 0 to 1, which the histograms below are set to cover: 255 becomes
// 1 and 51 becomes 0.2.
Image FloatPicture() {
  Image picture = Picture(), floats = NewImage(OXELUID_RGBA_FLOAT);
  for (int y = 0; y < kTileHeight; ++y) {
    const uint8_t* const in = picture->GetPixelPtr(0, y);
    float* const out = reinterpret_cast<float*>(floats->GetPixelPtr(0, y));
    for (int i = 0; i < 4 * kTileWidth; ++i) out[i] = in[i] / 255.0f;
  }
  return floats;
}

// Bins are kBarWidth / kTileWidth wide over the range 0 to 1, so there is one for each bar of four
// columns: columns 0 to 3 show bin 0, columns 4 to 7 bin 1.
Image RgbHistograms() {
  constexpr int kBarWidth = 4;
  constexpr int kHeightOfAll = 10 * kTileHeight;
  koJXHistogram histograms[3];
  for (koJXHistogram& histogram : histograms) histogram.SetHistoRange(double{kBarWidth} / kTileWidth, 0, 1);

  Image picture = FloatPicture(), chart = NewImage();
  koJXHistoImg measure;
  measure.SetInputImg(picture);
  measure.m_pRedHistogram = &histograms[0];
  measure.m_pGreenHistogram = &histograms[1];
  measure.m_pBlueHistogram = &histograms[2];
  Run(measure);

  // Bars grow from row 0, and each colour channel shows its own histogram. With kHeightOfAll at
  // ten tile heights, a bin of 0.05 fills half the rows, and one of 0.1 or more fills them all.
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      uint8_t* const pixel = chart->GetPixelPtr(x, y);
      for (int i = 0; i < 3; ++i)
        pixel[i] = float(y) < histograms[i].GetBins()[x / kBarWidth] * kHeightOfAll ? 220 : 20;
      pixel[3] = 255;
    }
  }
  return chart;
}

// Ignores points outside the tile, so callers can draw markers that run over its edge.
void Paint(const Image& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= kTileWidth || y >= kTileHeight) return;
  uint8_t* const pixel = image->GetPixelPtr(x, y);
  pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = 255;
}

// The far sides lie at x + width - 1 and y + height - 1, so a width of 40 from x = 100 covers
// columns 100 to 139.
void Outline(const Image& image, int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  for (int i = 0; i < width; ++i) Paint(image, x + i, y, r, g, b), Paint(image, x + i, y + height - 1, r, g, b);
  for (int j = 0; j < height; ++j) Paint(image, x, y + j, r, g, b), Paint(image, x + width - 1, y + j, r, g, b);
}

/// The picture moved by (dx, dy), its edges repeated.
Image Moved(const Image& picture, int dx, int dy) {
  Image moved = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      // Works back from the output pixel to its source. With dx = 23, column 30 reads column 7,
      // while column 10 would read -13 and takes column 0 instead.
      const int from_x = std::clamp(x - dx, 0, kTileWidth - 1), from_y = std::clamp(y - dy, 0, kTileHeight - 1);
      std::copy_n(picture->GetPixelPtr(from_x, from_y), 4, moved->GetPixelPtr(x, y));
    }
  }
  return moved;
}

Image Corners() {
  Image picture = Picture();
  koJXCornerDetector detector;
  detector.SetInputImage(picture);
  detector.SetRadius(2);
  detector.SetEigenThreshold(0.01);
  detector.SetClusterRadius(8);
  Run(detector);
  long* xs = nullptr;
  long* ys = nullptr;
  detector.GetCorners(&xs, &ys);
  // The crosses, seven pixels across, are painted into the image that was the detector's input,
  // which is why this waits until Run is done.
  for (long i = 0; i < detector.GetNumCorners(); ++i) {
    for (int k = -3; k <= 3; ++k) {
      Paint(picture, int(xs[i]) + k, int(ys[i]), 255, 255, 0);
      Paint(picture, int(xs[i]), int(ys[i]) + k, 255, 255, 0);
    }
  }
  return picture;
}

/// A patch of the picture, followed into the picture moved by (23, -11): where it was in green, where it was found
/// in red.
Image TrackedFeature() {
  const Image before = Picture();
  Image after = Moved(before, 23, -11);
  koJXCorrelateImg tracker;
  // The target is the 40 by 40 square at (100, 60), with its centre (120, 80) as the reference
  // point. Moved by (23, -11), that centre belongs at (143, 69).
  tracker.SetTarget(before, 0, 0, 0, 100, 60, 40, 40, 120, 80);
  tracker.SetSearchArea(after, 0, 0, 40, 20, 176, 110);
  Run(tracker);
  double x = 0, y = 0, coefficient = 0;
  tracker.GetBestMatch(&x, &y, &coefficient);
  Outline(after, 100, 60, 40, 40, 40, 220, 40);
  // The match is the position of the centre, so half the side is taken off to get the corner:
  // (143, 69) gives (123, 49).
  Outline(after, int(x) - 20, int(y) - 20, 40, 40, 255, 40, 40);
  return after;
}

/// The picture turned by `degrees` about (cx, cy), nearest pixel, its edges repeated.
Image Turned(const Image& picture, double degrees, double cx, double cy) {
  const double angle = degrees * 3.14159265358979323846 / 180, c = std::cos(angle), s = std::sin(angle);
  Image turned = NewImage();
  for (int y = 0; y < kTileHeight; ++y) {
    for (int x = 0; x < kTileWidth; ++x) {
      const double dx = x - cx, dy = y - cy;
      // Turns the output pixel back to find its source, so no output pixel is left unfilled. At 90
      // degrees, the pixel 10 rows below the centre reads the one 10 columns to its right.
      const int from_x = std::clamp(int(std::lround(c * dx + s * dy + cx)), 0, kTileWidth - 1);
      const int from_y = std::clamp(int(std::lround(-s * dx + c * dy + cy)), 0, kTileHeight - 1);
      std::copy_n(picture->GetPixelPtr(from_x, from_y), 4, turned->GetPixelPtr(x, y));
    }
  }
  return turned;
}

/// The lighthouse's top followed into the picture turned by 12 degrees and moved: the square it was in green, the
/// square turned and placed by the transform search in red.
Image TurnedFeature() {
  const Image before = Picture();
  // Turning about (190, 90) leaves that point in place, so the move alone decides where it goes:
  // (184, 94).
  Image after = Moved(Turned(before, 12, 190, 90), -6, 4);
  koJXCorrelateImg tracker;
  tracker.SetTarget(before, 0, 0, 0, 170, 70, 40, 40, 190, 90);
  tracker.SetSearchArea(after, 0, 0, 130, 40, 110, 100);
  tracker.SetAngleRange(0, 20);
  Run(tracker);
  double x = 0, y = 0, coefficient = 0;
  tracker.GetBestMatch(&x, &y, &coefficient);
  Outline(after, 170, 70, 40, 40, 40, 220, 40);
  const double angle = tracker.GetBestAngle() * 3.14159265358979323846 / 180;
  for (int i = -20; i <= 20; ++i) {
    for (const int side : {-20, 20}) {
      // One pair runs along the sides at v = -20 and 20, the other along those at u = -20 and 20.
      // The offset is then turned in the same direction as in Turned and added to the match.
      for (const auto& [u, v] : {std::pair(i, side), std::pair(side, i)}) {
        Paint(after, int(std::lround(x + std::cos(angle) * u - std::sin(angle) * v)),
              int(std::lround(y + std::sin(angle) * u + std::cos(angle) * v)), 255, 40, 40);
      }
    }
  }
  return after;
}

Image Difference() {
  const Image picture = Picture(), moved = Moved(picture, 2, 1);
  koJXDiffImg difference;
  difference.SetMultiplier(2);
  return Applied(difference, picture, moved);
}

/// A tilted rectangle seen with its corners' images moved by a few units: the rectangle as defined in grey, the one
/// restored from the corners in white, both in the rectangle's own frame.
Image RestoredRectangle() {
  // The order matters: the corners come from the size, the pose is applied to the corners, and the
  // projection follows the pose. The nudges go in last, on the projected corners that Run then
  // works from.
  koJXRectangleRestoration restoration;
  restoration.m_fRectWidth = 150;
  restoration.m_fRectHeight = 90;
  restoration.m_fFocalDistance = 400;
  restoration.SetInitialCorners();
  restoration.m_vRotationAngles = {35, 25, 10};
  restoration.m_vTranslation = {20, -10, 250};
  restoration.TransformInitRectangle();
  restoration.ProjectRectangle();
  const float nudges[8] = {2, -1.5f, -1, 2, 1.5f, 1, -2, -1};
  // The nudges are pairs of x and y: corner 0 moves by (2, -1.5), corner 3 by (-2, -1).
  for (int k = 0; k < 4; ++k)
    restoration.m_aProjections[k][0] += nudges[2 * k], restoration.m_aProjections[k][1] += nudges[2 * k + 1];
  restoration.m_fNoiseLevel = 2;
  Image drawing = NewImage();
  restoration.SetOutputImg(drawing);
  Run(restoration);
  return drawing;
}

// The title is what the command line matches to choose sections, and the tiles are drawn in the
// order given here.
const Section kSection("analysis", {{"Histograms, red, green and blue", RgbHistograms},
                                    {"Corners", Corners},
                                    {"A tracked feature", TrackedFeature},
                                    {"A feature followed as it turns", TurnedFeature},
                                    {"Difference from itself moved by (2, 1)", Difference},
                                    {"A rectangle restored from nudged corners", RestoredRectangle}});

}  // namespace
}  // namespace gallery
