// Rendering a frame between two along a flow: the triangle pass, its starting fill and the sigmoid weights.
#include <cmath>
#include <cstring>

#include "flow/records/records.h"
#include "jx/base/rounding.h"
#include "jx/flow/flow_estimator.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

constexpr int kNameBufferSize = 255;

struct Point2 {
  float x, y;
};

/// A map of positions: p -> (ax px + bx py + cx, ay px + by py + cy).
struct AffineMap {
  // The defaults form the identity, so the fallbacks in Taking only need to set the coefficients
  // they change.
  float ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;

  Point2 operator()(float x, float y) const { return {ax * x + bx * y + cx, ay * x + by * y + cy}; }

  /// The map that takes the moved vertices to `to`: affine when they span a triangle, else linear through the two
  /// last, else a translation of the first.
  static AffineMap Taking(const Point2 (&from)[3], const Point2 (&to)[3]) {
    AffineMap map;
    const float dx0 = from[0].x - from[2].x, dy0 = from[0].y - from[2].y;
    const float dx1 = from[1].x - from[2].x, dy1 = from[1].y - from[2].y;
    // Twice the signed area of the moved triangle. For (0,0), (1,0), (0,1) it is 0 * -1 - (-1 * 1)
    // = 1. Close to 0 the vertices lie on a line, and the divisions below would blow up.
    const float det = dx0 * dy1 - dy0 * dx1;
    if (std::fabs(det) >= 1e-13) {
      // p - V2 = alpha (V0 - V2) + beta (V1 - V2), and the map is to[2] + alpha (to[0] - to[2]) + beta (to[1] - to[2]).
      const float alpha_x = dy1 / det, alpha_y = -dx1 / det, beta_x = -dy0 / det, beta_y = dx0 / det;
      const auto coefficients = [&](float f0, float f1, float f2, float* a, float* b, float* c) {
        *a = alpha_x * (f0 - f2) + beta_x * (f1 - f2);
        *b = alpha_y * (f0 - f2) + beta_y * (f1 - f2);
        *c = f2 - *a * from[2].x - *b * from[2].y;
      };
      coefficients(to[0].x, to[1].x, to[2].x, &map.ax, &map.bx, &map.cx);
      coefficients(to[0].y, to[1].y, to[2].y, &map.ay, &map.by, &map.cy);
      return map;
    }
    // The two last vertices taken as vectors from the origin. If they are independent, a linear
    // map without offset carries both exactly, and the first vertex has no say.
    const float det2 = from[1].x * from[2].y - from[2].x * from[1].y;
    if (std::fabs(det2) >= 1e-13) {
      // [to1 to2] = M [from1 from2], M = [to1 to2] [from1 from2]^-1.
      const float i00 = from[2].y / det2, i01 = -from[2].x / det2, i10 = -from[1].y / det2, i11 = from[1].x / det2;
      map.ax = to[1].x * i00 + to[2].x * i10;
      map.bx = to[1].x * i01 + to[2].x * i11;
      map.ay = to[1].y * i00 + to[2].y * i10;
      map.by = to[1].y * i01 + to[2].y * i11;
      map.cx = map.cy = 0;
      return map;
    }
    map.cx = to[0].x - from[0].x;
    map.cy = to[0].y - from[0].y;
    return map;
  }
};

int RoundHalfAway(float value) { return RoundSaturate<int>(value); }

}  // namespace

// Turns the success flag of BilinearFourByte into 0 or -1. warpRGBImages takes -1 to mean that the
// frame has no sample at that position.
int bilinInterpRGB(float* out, unsigned char* source, float x, float y, float x_min, float x_max, float y_min,
                   float y_max, int pitch, float* table) {
  return BilinearFourByte(source, pitch, x, y, x_min, x_max, y_min, y_max, table, out) ? 0 : -1;
}

// Fills n weights from 0 to 256 that rise along a sigmoid over x from -0.5 to 0.5. The centre is
// chosen so that x = 0 gives 256 * p, whatever the slope: p = 0.5 makes the logarithm 0 and the
// middle entry about 128.
void OpticalFlowEstimator::makeSigmoidTable(int* table, int n, double p, double a, double b, double c, double d) {
  if (n <= 0) return;
  // Keeping p at least d away from 0 and 1, with a no less than 1, keeps both parts of the
  // fraction in the logarithm positive for a positive d below 0.5.
  p = std::min(1 - d, std::max(d, p));
  a = a <= 1 ? 1 : a;
  // The slope runs from b at p = 0.5 to c at p = 0 or 1. With equal b and c it does not depend on
  // p.
  const double slope = b + 2 * std::fabs(p - 0.5) * (c - b);
  const double centre = slope * std::log((1 + a - 2 * p) / (2 * p - 1 + a));
  for (int i = 0; i < n; ++i) {
    // A single entry would divide by n - 1 = 0, so it is placed at the middle.
    const double x = n == 1 ? 0.0 : static_cast<double>(i - (n >> 1)) / (n - 1);
    const double value = 256 * (a / (1 + std::exp(-(x - centre) / slope)) + (1 - a) / 2);
    // With a above 1 the curve overshoots both ends, and the clamp makes them reach exactly 0 and
    // 256. For a = 1.2, slope 0.1 and p = 0.5, x = 0.5 gives about 1.09 * 256, which is cut to
    // 256.
    table[i] = TruncSaturate<int>(std::clamp(value, 0.0, 256.0));
  }
}

// Moves a frame by half a line, so that a picture of one field can stand in for the other. The
// direction depends on the output field and turns round when fieldType is OF_FIELD_ONE.
void OpticalFlowEstimator::ShiftHalfLine(_IplImage* source, _IplImage* out, OF_FIELD_TYPE fo) {
  const float sign = fieldType == OF_FIELD_ONE ? -1.0f : 1.0f;
  const double shift = fo == OF_FIELD_ONE ? -0.5 * sign : 0.5 * sign;
  const double matrix[2][3] = {{1, 0, 0}, {0, 1, shift}};
  ojrxWarpAffine(source, out, matrix, 1);
  const int height = out->height;
  if (height < 2) return;
  // The shift leaves one outer row without a full source, so it repeats its neighbour. At a height
  // of 480, a shift of 0.5 copies row 1 to row 0, and -0.5 copies row 478 to row 479.
  const int empty = shift > 0 ? 0 : height - 1, neighbour = shift > 0 ? 1 : height - 2;
  std::memcpy(RowOf<uint8_t>(*out, empty), RowOf<uint8_t>(*out, neighbour), static_cast<size_t>(4) * out->width);
}

// Gives every output pixel a value before the triangles are drawn, as pixels that no triangle
// paints keep it. Returns 1 when a two-sided blend lies within 0.001 of either end, where the
// nearer frame alone is the picture.
int OpticalFlowEstimator::initRGBWarpBuffer(_IplImage* out, OF_FIELD_TYPE fo, _IplImage* first, OF_FIELD_TYPE fa,
                                            _IplImage* second, OF_FIELD_TYPE fb, BLENDTYPE blend, float t) {
  bool early = false;
  if (blend == BLEND_FIRST) {
    ojrxCopy(first, out);
  } else if (blend == BLEND_SECOND) {
    ojrxCopy(second, out);
  } else if (blend == BLEND_BOTH && std::fabs(t) < 0.001f) {
    fo == fa ? ojrxCopy(first, out) : ShiftHalfLine(first, out, fo);
    early = true;
  } else if (blend == BLEND_BOTH && std::fabs(t - 1) < 0.001f) {
    fo == fb ? ojrxCopy(second, out) : ShiftHalfLine(second, out, fo);
    early = true;
  } else {
    // The share of the first frame on a scale of 255, rounded: t = 0.25 gives 191.75, cut to 191.
    // The clamp matters when t lies outside 0 to 1.
    const int k = std::clamp(TruncSaturate<int>((1 - t) * 255 + 0.5), 0, 255);
    ojrxAlphaCompositeC(first, second, out, 0, k, 255, 0, 0);
  }
  // With inputs of different fields, the outermost rows are taken unblended from the input that
  // shares the output's field, replacing what the fill put there.
  if (fa != fb && out->height > 0) {
    _IplImage* rows = fo == fb ? second : first;
    const size_t bytes = static_cast<size_t>(4) * out->width;
    for (int row : {0, out->height - 1}) std::memcpy(RowOf<uint8_t>(*out, row), RowOf<uint8_t>(*rows, row), bytes);
  }
  return early ? 1 : 0;
}

int OpticalFlowEstimator::warpRGBImagesPush(unsigned char*, OF_FIELD_TYPE, unsigned char*, OF_FIELD_TYPE,
                                            unsigned char*, OF_FIELD_TYPE, BLENDTYPE, unsigned char*, float*, float*,
                                            float, bool, bool, unsigned char*) {
  return -1;
}

// Renders the picture at time t, where 0 is the first frame and 1 the second. The pixel grid is
// cut into triangles, which are moved along the flow and painted from both frames. The buffers are
// packed, four bytes a pixel at the frame size, and u and v hold one value a pixel. Returns -1 on
// missing input or a failed status, else 0.
int OpticalFlowEstimator::warpRGBImages(unsigned char* out, OF_FIELD_TYPE fo, unsigned char* first, OF_FIELD_TYPE fa,
                                        unsigned char* second, OF_FIELD_TYPE fb, BLENDTYPE blend,
                                        unsigned char* vertexMask, float* u, float* v, float t, bool sigmoid,
                                        bool linear, unsigned char* weightMask) {
  if (status != 0 || !out || !first || !second || !u || !v) return -1;
  resampleTiming.start = Microseconds();
  if (dumpFrames) {
    levelFx->roi = levelFy->roi = nullptr;
    ojrxSetFP(levelFx, 0);
    ojrxSetFP(levelFy, 0);
  }
  // When all three pictures are of the same field, their lines coincide and neither input is
  // sharper on a given row, so the plain weights 1 - t and t are enough.
  const bool weighted = !(fo == fa && fa == fb) && sigmoid;
  int sigmoid_table[257] = {};
  if (weighted) {
    makeSigmoidTable(sigmoid_table, 257, t, 1.2f, 0.1f, 0.1f, 0.0001f);
    if (dumpFrames) {
      std::snprintf(nameBuffer, kNameBufferSize, "i:/temp/Sigmoid.raw");
      if (FILE* file = std::fopen(nameBuffer, "wb")) {
        std::fwrite(sigmoid_table, sizeof(int), 257, file);
        std::fclose(file);
      }
    }
  }
  rgbHeader0->imageData = reinterpret_cast<char*>(out);
  rgbHeader2->imageData = reinterpret_cast<char*>(first);
  rgbHeader1->imageData = reinterpret_cast<char*>(second);
  for (_IplImage* header : {rgbHeader0, rgbHeader1, rgbHeader2}) header->roi = nullptr;
  ++resampleCounter;
  // Has to run before the triangle pass, which overwrites only the pixels it covers.
  const bool early = initRGBWarpBuffer(rgbHeader0, fo, rgbHeader2, fa, rgbHeader1, fb, blend, t) == 1;

  const float sign = fieldType == OF_FIELD_ONE ? -1.0f : 1.0f;
  float offset_a = 0, offset_b = 0;
  // Only the input whose field differs from the output's gets an offset. Its sign is the reverse
  // of the one in ShiftHalfLine, because here the reading position moves and there the picture
  // does.
  if (fa != fb) {
    if (fb == OF_FIELD_TWO && fo == OF_FIELD_ONE) {
      offset_b = 0.5f * sign;
    } else if (fb == OF_FIELD_TWO && fo == OF_FIELD_TWO) {
      offset_a = -0.5f * sign;
    } else if (fb == OF_FIELD_ONE && fo == OF_FIELD_ONE) {
      offset_a = 0.5f * sign;
    } else if (fb == OF_FIELD_ONE && fo == OF_FIELD_TWO) {
      offset_b = -0.5f * sign;
    } else {
      return -1;
    }
  }
  levelFt->roi = nullptr;
  // levelFt acts as a depth buffer holding the squared flow length of the triangle that claimed
  // each pixel. Starting at 0 lets the first triangle in, even one that does not move.
  ojrxSetFP(levelFt, 0);

  const int width = frameWidth, height = frameHeight;
  const int x_left = borderLeft, x_right = width - borderRight - 1, y_top = borderTop,
            y_bottom = height - borderBottom - 1;
  // Near either end the starting fill is already the result, unless sigmoid weights or linear
  // light call for the full pass.
  if (!(early && !weighted && !linear)) {
    const float* light = linear ? linearLight : nullptr;
    const int pitch = 4 * width;
    for (int y = 0; y + 1 < height; ++y) {
      for (int x = 0; x + 1 < width; ++x) {
        // Triangle 0 has its corners at (x, y), (x+1, y), (x, y+1), and triangle 1 at (x+1, y+1),
        // (x, y+1), (x+1, y). They share the diagonal between their vertices 1 and 2.
        for (int triangle = 0; triangle < 2; ++triangle) {
          const int vx[3] = {triangle == 0 ? x : x + 1, triangle == 0 ? x + 1 : x, triangle == 0 ? x : x + 1};
          const int vy[3] = {triangle == 0 ? y : y + 1, triangle == 0 ? y : y + 1, triangle == 0 ? y + 1 : y};
          Point2 moved[3], in_a[3], in_b[3];
          float largest = 0;
          BLENDTYPE type = blend;
          bool masked = false;
          for (int k = 0; k < 3; ++k) {
            const int64_t index = int64_t{vy[k]} * width + vx[k];
            const float fu = u[index], fv = v[index];
            // The flow belongs to the moment halfway between the frames. A vertex at x = 10 with a
            // flow of 4 lies at 8 in the first frame and at 12 in the second, and t = 0.25 draws
            // it at 9.
            moved[k] = {vx[k] + (t - 0.5f) * fu, vy[k] + (t - 0.5f) * fv};
            in_a[k] = {vx[k] - fu / 2, vy[k] - fv / 2 + offset_a};
            in_b[k] = {vx[k] + fu / 2, vy[k] + fv / 2 + offset_b};
            largest = std::max(largest, fu * fu + fv * fv);
            // The first vertex marked 1 or 2 sets the blend of the whole triangle, and later marks
            // are ignored.
            if (vertexMask && !masked && (vertexMask[index] == 1 || vertexMask[index] == 2)) {
              type = static_cast<BLENDTYPE>(vertexMask[index]);
              masked = true;
            }
          }
          // Gives an inclusive index range held within the borders, a superset of what the
          // triangle covers: 10.3 to 12.6 becomes 10 to 13. A triangle beyond the far border still
          // yields the last index, and the coverage test then rejects it.
          const auto bounds = [](float low, float high, int near, int far, int* first_index, int* last_index) {
            const int lo = TruncSaturate<int>(low), hi = TruncSaturate<int>(high);
            *first_index = lo > far ? far : std::max(lo, near);
            *last_index = hi >= far ? far : std::max(hi + 1, near);
          };
          int column0, column1, row0, row1;
          bounds(std::min({moved[0].x, moved[1].x, moved[2].x}), std::max({moved[0].x, moved[1].x, moved[2].x}), x_left,
                 x_right, &column0, &column1);
          bounds(std::min({moved[0].y, moved[1].y, moved[2].y}), std::max({moved[0].y, moved[1].y, moved[2].y}), y_top,
                 y_bottom, &row0, &row1);
          if (row0 > row1) continue;
          // Cross product whose sign tells on which side of the edge from i to j the point lies.
          const auto edge = [&](int i, int j, float px, float py) {
            return (moved[j].x - moved[i].x) * (py - moved[i].y) - (moved[j].y - moved[i].y) * (px - moved[i].x);
          };
          bool mapped = false;
          AffineMap to_a, to_b;
          for (int Y = row0; Y <= row1; ++Y) {
            for (int X = column0; X <= column1; ++X) {
              const float px = static_cast<float>(X), py = static_cast<float>(Y);
              // Neighbouring triangles compute a shared edge in the same direction, one accepting
              // >= 0 and the other < 0, so a pixel on it belongs to just one of them. Changing a
              // comparison or an edge's direction opens gaps or paints twice. Triangles turned
              // over by the flow fail the test and paint nothing.
              const bool covered = triangle == 0
                                       ? edge(0, 1, px, py) >= 0 && edge(2, 1, px, py) < 0 && edge(2, 0, px, py) >= 0
                                       : edge(1, 0, px, py) < 0 && edge(1, 2, px, py) >= 0 && edge(0, 2, px, py) < 0;
              if (!covered) continue;
              // The maps are the same for the whole triangle, so they are worked out at its first
              // covered pixel, and not at all for one that covers none.
              if (!mapped) {
                to_a = AffineMap::Taking(moved, in_a);
                to_b = AffineMap::Taking(moved, in_b);
                mapped = true;
              }
              float& depth = RowOf<float>(*levelFt, Y)[X];
              // Where triangles overlap, the one with the larger motion wins, and on a tie the
              // later one.
              if (largest < depth) continue;
              depth = largest;
              const Point2 a_position = to_a(px, py), b_position = to_b(px, py);
              float a[3], b[3];
              const bool a_valid = bilinInterpRGB(a, first, a_position.x, a_position.y, x_left, x_right, y_top,
                                                  y_bottom, pitch, const_cast<float*>(light)) == 0;
              const bool b_valid = bilinInterpRGB(b, second, b_position.x, b_position.y, x_left, x_right, y_top,
                                                  y_bottom, pitch, const_cast<float*>(light)) == 0;
              const BLENDTYPE pass = type == BLEND_FIRST || type == BLEND_SECOND ? type : BLEND_BOTH;
              // With both samples valid the blend type chooses. With one valid, that frame is used
              // alone, even for a two-sided blend. A one-sided blend whose own frame has no sample
              // leaves the pixel at its starting fill.
              bool use_a = a_valid, use_b = b_valid;
              if (a_valid && b_valid) {
                use_a = pass != BLEND_SECOND;
                use_b = pass != BLEND_FIRST;
              } else if (a_valid && pass == BLEND_SECOND) {
                continue;
              } else if (b_valid && pass == BLEND_FIRST) {
                continue;
              } else if (!a_valid && !b_valid) {
                continue;
              }
              float weight_a = 1 - t, weight_b = t;
              if (use_a && use_b && weighted) {
                // Distance to the nearest whole line: 3.8 gives 0.2. The larger it is, the more
                // the sample was interpolated between lines and blurred.
                const auto distance = [](float position) {
                  const float f = position - std::trunc(position);
                  return f > 0.5f ? 1 - f : f;
                };
                float da = distance(a_position.y), db = distance(b_position.y);
                if (weightMask && weightMask[int64_t{Y} * width + X] == 0) da = db = 0;
                float difference = 0;
                for (int c = 0; c < 3; ++c) difference = std::max(difference, std::fabs(a[c] - b[c]));
                int code = RoundHalfAway(difference);
                if (linear) code = encoding[std::min(code, 1023)];
                float delta = da - db;
                // The preference for the sharper sample fades with motion: a squared length of 3
                // leaves 0.7 of it. It is dropped from 10 on, or above 4 when the colours differ
                // by more than 20, where the two samples may not match.
                delta = largest >= 10 || (largest > 4 && code > 20) ? 0 : delta * (1 - 0.1f * largest);
                // No preference gives index 128, the middle entry, and so a second weight of about
                // t. With t = 0.5, da = 0.5, db = 0 and no motion, the index is 256, the entry is
                // 256 and the first frame gets weight 0.
                const int index = std::clamp(RoundHalfAway((delta + 0.5f) * 256), 0, 256);
                weight_a = (256 - sigmoid_table[index]) / 256.0f;
                weight_b = 1 - weight_a;
              }
              unsigned char* pixel = out + int64_t{Y} * pitch + 4 * X;
              // Only the three colour bytes are written, so the fourth keeps the value of the
              // starting fill.
              for (int c = 0; c < 3; ++c) {
                const float value = use_a && use_b ? weight_a * a[c] + weight_b * b[c] : use_a ? a[c] : b[c];
                const int rounded = RoundHalfAway(value);
                // In linear mode the blended value is an index into encoding, so it is held to 0
                // to 1023 and turned back into a byte there.
                pixel[c] = linear ? encoding[std::clamp(rounded, 0, 1023)]
                                  : static_cast<unsigned char>(std::clamp(rounded, 0, 255));
              }
            }
          }
        }
      }
    }
  }
  if (dumpFrames) {
    std::snprintf(nameBuffer, kNameBufferSize, "OFResample%d.raw", resampleCounter);
    dumpImgFile(rgbHeader0, nameBuffer, 0, nullptr, nullptr);
    if (weighted) {
      dumpImgFile(levelFx, "d1.raw", 0, nullptr, nullptr);
      dumpImgFile(levelFy, "d2.raw", 0, nullptr, nullptr);
    }
  }
  RecordTiming(resampleTiming);
  return 0;
}
