// The graticules and scale labels of every scope type, drawn before the traces.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "jx/base/rounding.h"
#include "jx/scopes/waveform.h"
#include "scopes/canvas_layout.h"

namespace {

/// A level of the standard scales, as an 8-bit grey, with its labels.
struct VideoLevel {
  int grey;
  const char* percent;
  const char* code;
  const char* ten_bit;
};

constexpr VideoLevel kVideoLevels[] = {
    {16, "0", "16", "64"},     {70, "25", "70", "280"},    {125, "50", "125", "500"},
    {180, "75", "180", "720"}, {235, "100", "235", "940"},
};

/// A row of a logarithmic HDR scale: its luminance as a share of 10000 cd/m2 (0 for the bottom row).
struct HdrRow {
  float share;
  const char* nits;
  const char* signal;
};

constexpr HdrRow kHdr10000[] = {
    {0, "0", "0"},
    {0.00600322988f, "70", "0.46"},
    {0.00852555875f, "100", "0.5"},
    {0.0233165119f, "300", "0.62"},
    {0.0410402678f, "600", "0.69"},
    {0.0661445484f, "1000", "0.75"},
    {0.124318033f, "2000", "0.83"},
    {0.215765223f, "4000", "0.9"},
    {0.477312237f, "10000", "1"},
};

constexpr HdrRow kHdr1000[] = {
    {0, "0", "0"},
    {0.000749582599f, "10", "0.25"},
    {0.00600322988f, "70", "0.46"},
    {0.00852555875f, "100", "0.5"},
    {0.0233165119f, "300", "0.62"},
    {0.0410402678f, "600", "0.69"},
    {0.0661445484f, "1000", "0.75"},
};

/// A row of the HLG scale: a scene-light value and its two labels.
struct HlgRow {
  float light;
  const char* left;
  const char* right;
};

constexpr HlgRow kHlgRows[] = {
    {0, "0", "0"},           {0.25f, "0.25", "0.25"}, {1.0f, "1.0", "0.5"},   {2.0f, "2.0", "0.66"},
    {3.18f, "3.18", "0.75"}, {8.0f, "8.0", "0.93"},   {12.0f, "12.0", "1.0"},
};

/// The vectorscope's colour targets, in drawing order. A channel is the target's level where it is set, else 16. The
/// name lies dx = offset_x - widths * (its text width) / W across and dy = half_heights * (text height / 2) / W +
/// offset_y down from the target: dy too is divided by W.
struct Target {
  const char* name;
  bool red, green, blue;
  float offset_x;
  int widths;
  int half_heights;
  float offset_y;
};

constexpr Target kTargets[] = {
    {"R", true, false, false, -0.01f, 2, 0, -0.01f}, {"YL", true, true, false, -0.01f, 1, -1, 0},
    {"G", false, true, false, -0.01f, 3, 1, 0.01f},  {"CY", false, true, true, 0.04f, 0, 2, 0.01f},
    {"MG", true, false, true, 0.05f, 0, 0, 0.01f},   {"B", false, false, true, 0.05f, 0, 2, 0.02f},
};

/// The units under the plot, left and right.
constexpr const char* kUnitLabels[11][2] = {
    {"bit", "%"}, {"IRE", "%"}, {"Nits", ""}, {"Nits", ""}, {"    Y HLG relative value", ""}, {"", ""}, {"bit", "%"},
    {"", ""},     {"%", "%"},   {"", ""},     {"", ""},
};

/// The HLG signal of scene light e.
float HlgSignal(float e) {
  constexpr float a = 0.17883277f, b = 0.28466892f, c = 0.55991073f;
  if (e <= 0) return 0;
  if (e <= 1) return float(std::sqrt(double(e)) * 0.5);
  return float(double(a) * std::log(double(e - b)) + double(c));
}

/// A place on the canvas worked out in 64 bits, as the nearest int, for the surface's calls that take an int: a place
/// past the end of int lies off a canvas of fewer than 2^31 lines. The graticule's own strokes and labels go to the
/// surface in 64 bits, so that they lie where they are placed on a field canvas of 2^30 rows or more too; only a
/// label's column, which lies off every canvas past the end of int and moves to 0 before column 0, takes the nearest
/// int. A place worked out in floating point past int lies off every canvas, as the processor converts it.
int At(int64_t value) { return kojx::Saturate<int>(value); }

/// Draws the graticule, with the scope's geometry at hand.
template <class T>
class Graticule {
 public:
  explicit Graticule(tqvWaveform<T>& scope)
      : scope_(scope),
        canvas_(scope.m_image),
        x0_(scope.m_plotLeft),
        y0_(scope.m_plotTop),
        w_(scope.m_plotWidth),
        h_(scope.m_plotHeight),
        th_(canvas_.TextHeight()) {
    chroma_.SetUnit(T(255));
    chroma_.m_eComponentType = tqvComponentType(scope.m_componentType);
    chroma_.m_bVideoLevels = false;
  }

  void Draw() {
    switch (scope_.m_type) {
      case 0:
        LumaScale();
        break;
      case 1:
        YcScale();
        break;
      case 2:
        HdrScale(kHdr10000, 0.25, false);
        break;
      case 3:
        HdrScale(kHdr1000, double(1.0f / 3.0f), true);
        break;
      case 4:
        HlgScale();
        break;
      case 5:
        Vectorscope();
        break;
      case 6:
        RgbParade();
        break;
      case 7:
      case 9:
        Histograms();
        break;
      case 8:
        YccParade();
        break;
      case 10:
        return;
      default:
        break;
    }
    const int type = scope_.m_type;
    const bool named = type >= 0 && type <= 10;
    const char* left = named ? kUnitLabels[type][0] : "";
    const char* right = named ? kUnitLabels[type][1] : "";
    if (type == 1 && scope_.m_mVScale) left = "mV";
    Text(x0_ - canvas_.StringWidth(left), y0_ + h_ + th_, left);
    Text(x0_ + w_, y0_ + h_ + th_, right);
    canvas_.m_dfOpacity = 1;
  }

 private:
  // The canvas's strokes and text at places worked out in 64 bits, drawn as DrawHLine, DrawVLine and DrawString draw
  // them. Text moves to column 0 from before it, as it does from the nearest int.
  void HLine(int64_t x, int64_t y, int64_t length) {
    kojx::scopes::SpanAt(canvas_, x, y, length, canvas_.m_nPenHeight);
  }
  void VLine(int64_t x, int64_t y, int64_t length) { kojx::scopes::SpanAt(canvas_, x, y, canvas_.m_nPenWidth, length); }
  void Text(int64_t x, int64_t y, const char* text) { kojx::scopes::TextAt(canvas_, At(x), y, text); }

  // The recurring steps.
  void LeftLabel(int64_t y, const char* text) { Text(x0_ - canvas_.StringWidth(text) - 2, y + th_ / 3, text); }
  void RightLabel(int64_t y, const char* text) { Text(x0_ + w_ + 2, y + th_ / 3, text); }
  void LeftTick(int64_t y) { HLine(x0_, y, w_ / 30); }
  void RightTick(int64_t y) { HLine(x0_ + 29 * w_ / 30, y, w_ / 30); }
  void Frame() { kojx::scopes::RectangleAt(canvas_, x0_, y0_, w_, h_ + 1); }

  /// The row of an 8-bit grey level.
  int Row(int grey) {
    chroma_.SetRGB(T(grey), T(grey), T(grey));
    return kojx::TruncX86(float(y0_) + (1.0f - chroma_.m_fY) * float(h_));
  }

  void LumaScale() {
    for (const VideoLevel& level : kVideoLevels) {
      const int y = Row(level.grey);
      LeftLabel(y, scope_.m_tenBitLabels ? level.ten_bit : level.code);
      RightLabel(y, level.percent);
      LeftTick(y);
      RightTick(y);
    }
    Frame();
  }

  void YcScale() {
    const bool millivolts = scope_.m_mVScale != 0;
    const bool setup = scope_.m_setup != 0;
    const int zero = millivolts || !setup ? 16 : -1;
    const int first = millivolts ? -100 : setup ? -10 : -30;
    const int step = millivolts ? 100 : 10;
    const int last = millivolts ? 800 : 110;
    const int full = millivolts ? 700 : 100;
    const int lowest_label = millivolts ? 0 : 20;
    if (!millivolts) {
      const int64_t y = y0_ + 239 * h_ / 255;
      LeftTick(y);
      LeftLabel(y, setup ? "7.5" : "0");
    }
    for (int v = first; v <= last; v += step) {
      const int64_t y = ((255 - zero) - v * (235 - zero) / full) * h_ / 255 + y0_;
      LeftTick(y);
      if (v % 20 == 0 && v >= lowest_label && v <= full) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", v);
        LeftLabel(y, text);
      }
    }
    for (const VideoLevel& level : kVideoLevels) {
      const int y = Row(level.grey);
      RightLabel(y, level.percent);
      RightTick(y);
    }
    const int64_t top = y0_ + 20 * h_ / 255, bottom = y0_ + 239 * h_ / 255;
    HLine(x0_, top, w_);
    HLine(x0_, bottom, w_);
    VLine(x0_, top, bottom - top);
    VLine(x0_ + w_, top, bottom - top);
  }

  template <size_t N>
  void HdrScale(const HdrRow (&rows)[N], double share, bool rounded) {
    for (const HdrRow& row : rows) {
      float height = 0;
      if (row.share > 0) {
        const float nits = row.share * 10000;
        height = float(std::fmax(0.0, std::log10(double(nits)) * share));
      }
      const int y = kojx::TruncX86(rounded ? float(y0_) + 0.5f + (1 - height) * float(h_)
                                           : float(y0_) + (1 - height) * float(h_));
      LeftLabel(y, row.nits);
      RightLabel(y, row.signal);
      LeftTick(y);
      RightTick(y);
    }
    Frame();
  }

  void HlgScale() {
    for (const HlgRow& row : kHlgRows) {
      scope_.DrawYAxisLabels(row.left, row.right, HlgSignal(row.light) * 0.85546875f + 0.0625f);
    }
    // 75 % signal: the 10-bit code 721.
    HLine(x0_, kojx::TruncX86(float(y0_) + 0.2958984375f * float(h_)), w_);
    Frame();
  }

  void Vectorscope() {
    HLine(x0_, y0_ + h_ / 2, w_);
    VLine(x0_ + w_ / 2, y0_, h_);
    canvas_.DrawOval(At(x0_), At(y0_), At(w_), At(h_));
    if (scope_.m_targets75) Targets(180, true);
    if (scope_.m_targets100) Targets(235, false);
    Frame();
  }

  void Targets(int level, bool named) {
    const float w = float(w_), h = float(h_);
    for (const Target& target : kTargets) {
      chroma_.SetRGB(T(target.red ? level : 16), T(target.green ? level : 16), T(target.blue ? level : 16));
      const float cb = chroma_.m_fCb, cr = chroma_.m_fCr;
      canvas_.DrawRect(kojx::TruncX86(float(x0_) + (cb + 0.49f) * w), kojx::TruncX86(float(y0_) + (0.49f - cr) * h),
                       kojx::TruncX86(0.02f * w + 2), kojx::TruncX86(0.02f * h + 2));
      if (!named) continue;
      const float dx = target.offset_x - float(target.widths * canvas_.StringWidth(target.name)) / w;
      const float dy = float(target.half_heights * (th_ / 2)) / w + target.offset_y;
      canvas_.DrawString(kojx::TruncX86(x0_ + double(w_) * (double(cb) + 0.5 + double(dx))),
                         kojx::TruncX86(y0_ + double(h_) * (0.5 - double(cr) + double(dy))), target.name);
    }
  }

  void Dividers() {
    VLine(x0_ + w_ / 3, y0_, h_);
    VLine(x0_ + 2 * w_ / 3, y0_, h_);
  }

  void RgbParade() {
    for (const VideoLevel& level : kVideoLevels) {
      const int y = Row(level.grey);
      LeftLabel(y, scope_.m_tenBitLabels ? level.ten_bit : level.code);
      RightLabel(y, level.percent);
      HLine(x0_, y, w_ / 30);
      HLine(x0_ + 9 * w_ / 30, y, w_ / 15);
      HLine(x0_ + 19 * w_ / 30, y, w_ / 15);
      HLine(x0_ + 29 * w_ / 30, y, w_ / 30);
    }
    Dividers();
    Frame();
  }

  void YccParade() {
    for (const VideoLevel& level : kVideoLevels) {
      const int y = Row(level.grey);
      LeftLabel(y, level.percent);
      HLine(x0_, y, w_ / 30);
      HLine(x0_ + 9 * w_ / 30, y, w_ / 30);
    }
    const struct {
      int r, g, b;
      const char* text;
    } chroma_rows[] = {{180, 16, 16, "75"}, {16, 16, 16, "0"}, {16, 180, 180, "-75"}};
    for (const auto& row : chroma_rows) {
      chroma_.SetRGB(T(row.r), T(row.g), T(row.b));
      const int y = kojx::TruncX86(float(y0_) + (0.5f - chroma_.m_fCr) * float(h_));
      RightLabel(y, row.text);
      HLine(x0_ + w_ / 3, y, w_ / 30);
      HLine(x0_ + 19 * w_ / 30, y, w_ / 15);
      HLine(x0_ + 29 * w_ / 30, y, w_ / 30);
    }
    Dividers();
    Frame();
  }

  void Histograms() {
    if (scope_.m_stacked) {
      HLine(x0_, y0_ + h_ / 3, w_);
      HLine(x0_, y0_ + 2 * h_ / 3, w_);
      for (int band = 0; band < 3; ++band) {
        VLine(x0_ + 16 * w_ / 255, y0_ + band * h_ / 3, h_ / 20);
        VLine(x0_ + 235 * w_ / 255, y0_ + band * h_ / 3, h_ / 20);
      }
    } else {
      Dividers();
    }
    Frame();
  }

  tqvWaveform<T>& scope_;
  tqvImage<T>& canvas_;
  tqvComponent<T> chroma_;
  // In 64 bits: a plot placed near the ends of int reaches past them.
  const int64_t x0_, y0_, w_, h_, th_;
};

}  // namespace

template <class T>
void tqvWaveform<T>::DrawForm() {
  m_image.m_nPenWidth = 2;
  m_image.m_nPenHeight = 2;
  m_image.m_oColor.SetColor(m_graticuleColor);
  m_image.m_dfOpacity = m_graticuleOpacity;
  Graticule<T>(*this).Draw();
}

template <class T>
void tqvWaveform<T>::DrawYAxisLabels(const char* left, const char* right, float v) {
  const double distance = 1.0 - double(v);
  const int64_t x0 = m_plotLeft, y0 = m_plotTop, w = m_plotWidth, h = m_plotHeight;
  const int label_y = kojx::TruncX86(y0 + h * distance + m_image.TextHeight() / 3);
  const int tick_y = kojx::TruncX86(y0 + h * distance);
  m_image.DrawString(At(x0 - m_image.StringWidth(left) - 2), label_y, left);
  m_image.DrawHLine(At(x0), tick_y, At(w / 30));
  m_image.DrawString(At(x0 + w + 2), label_y, right);
  m_image.DrawHLine(At(x0 + w - w / 30), tick_y, At(w / 30));
}

template <class T>
void tqvWaveform<T>::DrawYAxisLabel(bool on_left, const char* text, float v) {
  const double distance = 1.0 - double(v);
  const int64_t x0 = m_plotLeft, y0 = m_plotTop, w = m_plotWidth, h = m_plotHeight;
  const int label_y = kojx::TruncX86(y0 + h * distance + m_image.TextHeight() / 3);
  const int tick_y = kojx::TruncX86(y0 + h * distance);
  if (on_left) {
    m_image.DrawString(At(x0 - m_image.StringWidth(text) - 2), label_y, text);
    m_image.DrawHLine(At(x0), tick_y, At(w / 30));
  } else {
    m_image.DrawString(At(x0 + w + 2), label_y, text);
    m_image.DrawHLine(At(x0 + w - w / 30), tick_y, At(w / 30));
  }
}

template void tqvWaveform<unsigned char>::DrawForm();
template void tqvWaveform<unsigned char>::DrawYAxisLabels(const char*, const char*, float);
template void tqvWaveform<unsigned char>::DrawYAxisLabel(bool, const char*, float);
template void tqvWaveform<float>::DrawForm();
template void tqvWaveform<float>::DrawYAxisLabels(const char*, const char*, float);
template void tqvWaveform<float>::DrawYAxisLabel(bool, const char*, float);
