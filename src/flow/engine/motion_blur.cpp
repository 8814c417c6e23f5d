// Motion blur along the flow with its persistent trail, and the flow shown as colour.
#include <cmath>

#include "flow/records/records.h"
#include "jx/base/rounding.h"
#include "jx/flow/flow_estimator.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

constexpr int kNameBufferSize = 255;

// Rounds a fraction of 0 .. 1 to a weight of 0 .. 255; 0.5 gives 128.
int Weight255(float fraction) { return std::clamp(TruncSaturate<int>(255 * fraction + 0.5), 0, 255); }

}  // namespace

// Blurs first along the flow into out, feeds that into a trail kept across calls, and then mixes
// the trail with first into out. out must be apart from first, because neighbouring pixels of
// first are read after out has been written.
int OpticalFlowEstimator::motionBlur(unsigned char* out, unsigned char* first, OF_FIELD_TYPE fa, unsigned char* second,
                                     OF_FIELD_TYPE fb, float* u, float* v, BlurFilterType type, float scale, float low,
                                     float high, float persistence, float mix) {
  if (status != 0) return -1;
  rgbHeader0->imageData = reinterpret_cast<char*>(out);
  rgbHeader2->imageData = reinterpret_cast<char*>(first);
  rgbHeader1->imageData = reinterpret_cast<char*>(second);
  for (_IplImage* header : {rgbHeader0, rgbHeader1, rgbHeader2}) header->roi = nullptr;
  const float kept = std::clamp(persistence, 0.0f, 1.0f), shown = std::clamp(mix, 0.0f, 1.0f);
  // When low is not below high, no length can reach the ramp that uses gain, and the 1 just avoids
  // dividing by zero.
  const float gain = low < high ? 1 / (high - low) : 1;
  const int width = frameWidth, height = frameHeight;
  const int most = std::max(width, height) >> 1;
  const float x_left = static_cast<float>(borderLeft), x_right = static_cast<float>(width - borderRight - 1);
  const float y_top = static_cast<float>(borderTop), y_bottom = static_cast<float>(height - borderBottom - 1);
  const int pitch = 4 * width;

  for (int j = 0; j < height; ++j) {
    for (int k = 0; k < width; ++k) {
      const int64_t index = int64_t{j} * width + k;
      const unsigned char* pixel = first + index * 4;
      unsigned char* target = out + index * 4;
      const float fu = u[index], fv = v[index];
      const float length = std::sqrt(fu * fu + fv * fv);
      // Motion up to low is not blurred and motion from high on gets the full scale. With low 2,
      // high 6 and scale 1, a length of 4 gives a factor of 0.5 and a count of 2, which becomes 3.
      const float factor = length <= low ? 0 : length < high ? scale * gain * (length - low) : scale;
      int count = std::min(CeilSaturate<int>(factor * length), most);
      // An odd count puts the middle sample of the centred box on the pixel itself, and it turns 0
      // into 1, which means a plain copy.
      if (count % 2 == 0) ++count;
      const bool inside = k >= x_left && k <= x_right && j >= y_top && j <= y_bottom;
      if (count > 1 && inside) {
        const float step_x = factor * fu / count, step_y = factor * fv / count;
        // With factor 1 and fu = 3 the box takes k - 1, k and k + 1. The other types start half
        // the flow behind the pixel and weigh later samples less.
        const float start_x = type == BLUR_BOX ? k + (step_x - factor * fu) / 2 : k - fu / 2;
        const float start_y = type == BLUR_BOX ? j + (step_y - factor * fv) / 2 : j - fv / 2;
        float sum[3] = {0, 0, 0}, weights = 0;
        for (int i = 1; i <= count; ++i) {
          float weight;
          switch (type) {
            case BLUR_BOX:
              weight = 1;
              break;
            case BLUR_LINEAR:
              weight = static_cast<float>(count - i + 1) / count;
              break;
            case BLUR_HYPERBOLIC:
              weight = 1.0f / i;
              break;
            case BLUR_EXPONENTIAL:
              weight = std::exp(-4.0f * i / count);
              break;
            default:
              return -1;
          }
          float sample[3] = {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])};
          bilinInterpRGB(sample, first, start_x + (i - 1) * step_x, start_y + (i - 1) * step_y, x_left, x_right, y_top,
                         y_bottom, pitch, nullptr);
          for (int c = 0; c < 3; ++c) sum[c] += weight * sample[c];
          weights += weight;
        }
        // Dividing by the sum of the weights keeps the brightness, so the weights need not add up
        // to 1.
        for (int c = 0; c < 3; ++c)
          target[c] = static_cast<unsigned char>(std::clamp(TruncSaturate<int>(sum[c] / weights), 0, 255));
      } else {
        for (int c = 0; c < 3; ++c) target[c] = pixel[c];
      }
    }
  }

  int current = currentAccumulator;
  if (frameCounter == 2) {
    ojrxCopy(rgbHeader0, blurAccumulator[current]);
  } else {
    // The trail is moved by half a line to match the other field. Each step reads one accumulator
    // and writes the other, and current then follows the result.
    if (fa != fb) {
      const float sign = fieldType == OF_FIELD_ONE ? -1.0f : 1.0f;
      const double shift = fa == OF_FIELD_ONE ? -0.5 * sign : 0.5 * sign;
      const double matrix[2][3] = {{1, 0, 0}, {0, 1, shift}};
      ojrxWarpAffine(blurAccumulator[current], blurAccumulator[1 - current], matrix, 1);
      current = 1 - current;
    }
    ojrxAlphaCompositeC(blurAccumulator[current], rgbHeader0, blurAccumulator[1 - current], 0, Weight255(kept), 255, 0,
                        0);
    current = 1 - current;
  }
  currentAccumulator = current;
  // out is overwritten only now, after its blurred picture has gone into the accumulator.
  ojrxAlphaCompositeC(rgbHeader2, blurAccumulator[current], rgbHeader0, 0, Weight255(shown), 255, 0, 0);
  if (dumpFrames) {
    ++resampleCounter;
    std::snprintf(nameBuffer, kNameBufferSize, "OFBlur%d.raw", resampleCounter);
    dumpImgFile(rgbHeader0, nameBuffer, 0, nullptr, nullptr);
  }
  return 0;
}

// The direction of a vector sets the hue and its length the saturation, and without src the
// brightness too. a and b may come in either order.
int OpticalFlowEstimator::generateColorMap(unsigned char* dst, unsigned char* src, float* u, float* v, double a,
                                           double b, double c, bool single) {
  double high = std::max(a, b), low = std::min(a, b);
  if (a == b) {
    low = a;
    high = a + 1;
  }
  const double range = high - low;
  const int64_t count = single ? 1 : int64_t{frameWidth} * frameHeight;
  for (int64_t p = 0; p < count; ++p, dst += 4) {
    const double fu = u[p], fv = v[p];
    const double length = std::sqrt(fu * fu + fv * fv);
    int64_t luma;
    double saturation;
    if (src) {
      const unsigned char* pixel = src + 4 * p;
      // The weights add up to 4096, so the shift by 12 keeps white at 255, and 2048 rounds.
      luma = (1225 * int64_t{pixel[2]} + 2404 * int64_t{pixel[1]} + 467 * int64_t{pixel[0]} + 2048) >> 12;
      const double capped = std::min(length, high);
      saturation = capped < low - 1e-5 ? 0 : (capped - low) * 112 / range;
    } else if (length < low - 1e-5) {
      luma = 16;
      saturation = 56 - 56 * c;
    } else if (length > high + 1e-5) {
      luma = 235;
      saturation = 56 + 56 * c;
    } else {
      // Maps low to 16 and high to 235: with a = 0 and b = 10, a length of 5 gives 125. The
      // divisor below is 0 when low is -high, as for -3 and 3.
      luma = 16 + TruncSaturate<int64_t>((length - low) * 219 / range);
      const double divisor = high - range / 2;
      saturation = divisor != 0 ? 56 + 56 * c * (length - range / 2) / divisor : 56.0;
    }
    const double q = -std::atan2(fv, fu) * sineScale;
    const int r = FloorSaturate<int>(q);
    const double f = q - r;
    const auto sine = [&](int index) {
      // The mask wraps negative indices too, so -1 reads entries 1023 and 1024. A quarter turn is
      // 256 entries, which makes sine(r + 256) the cosine.
      const int i = index & 1023;
      return sineTable[i] + f * (sineTable[i + 1] - sineTable[i]);
    };
    const int64_t cr = RoundSaturate<int64_t>(static_cast<float>(saturation * sine(r)));
    const int64_t cb = RoundSaturate<int64_t>(static_cast<float>(saturation * sine(r + 256)));
    const auto byte = [](int64_t value) {
      return static_cast<unsigned char>(std::clamp<int64_t>(value >> 12, 0, 255));
    };
    dst[0] = byte(4096 * luma + 7096 * cb + 2048);
    dst[1] = byte(4096 * luma - 1378 * cb - 2860 * cr + 2048);
    dst[2] = byte(4096 * luma + 5614 * cr + 2048);
  }
  return 0;
}
