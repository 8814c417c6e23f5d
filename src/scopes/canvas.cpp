#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/scopes/scope_canvas.h"
#include "scopes/canvas_layout.h"
#include "scopes/scope_sample.h"

namespace {

using kojx::scopes::ScopeSample;

/// One value moved towards c by the opacity: 8-bit truncated, float exact in double.
template <class T>
T BlendValue(T value, T color, double opacity) {
  if (opacity == 1.0) return color;
  if constexpr (std::is_floating_point_v<T>) {
    return T(double(value) + double(color - value) * opacity);
  } else {
    return kojx::TruncSaturate<T>(double(value) + double(int(color) - int(value)) * opacity);
  }
}

/// n pixels of an RGB or mono row from `pixel`.
template <class T>
void SpanRowRgb(const tqvImage<T>& image, T* pixel, int n) {
  const int channels = image.m_nChannels;
  const tqvColor<T>& color = image.m_oColor;
  if (channels < 3) {
    std::fill_n(pixel, int64_t{n} * channels, color.m_G);
    return;
  }
  for (int i = 0; i < n; ++i, pixel += channels) {
    pixel[image.m_nOffsetR] = BlendValue(pixel[image.m_nOffsetR], color.m_R, image.m_dfOpacity);
    pixel[image.m_nOffsetG] = BlendValue(pixel[image.m_nOffsetG], color.m_G, image.m_dfOpacity);
    pixel[image.m_nOffsetB] = BlendValue(pixel[image.m_nOffsetB], color.m_B, image.m_dfOpacity);
  }
}

/// `pairs` 4:2:2 pairs from `pair`.
template <class T>
void SpanRowPairs(const tqvImage<T>& image, T* pair, int pairs) {
  const tqvColor<T>& color = image.m_oColor;
  const double opacity = image.m_dfOpacity;
  for (int i = 0; i < pairs; ++i, pair += 4) {
    pair[image.m_nOffsetY0] = BlendValue(pair[image.m_nOffsetY0], color.m_Y, opacity);
    pair[image.m_nOffsetCb] = BlendValue(pair[image.m_nOffsetCb], color.m_Cb, opacity);
    pair[image.m_nOffsetY1] = BlendValue(pair[image.m_nOffsetY1], color.m_Y, opacity);
    pair[image.m_nOffsetCr] = BlendValue(pair[image.m_nOffsetCr], color.m_Cr, opacity);
  }
}

/// Blends `count` pixels, or 4:2:2 pairs, from `run`, as `times` spans over each of them would. Each blend of a unit
/// is the same function of its own values, so the run's values after a blend are a function of its values before it:
/// once they come back to values that they held before, the blends that are left go round and round that cycle, and
/// only what is left over from whole rounds is blended. The cycle is found by comparing the values with those held
/// after 1, 2, 4, 8 ... blends. The run is blended whole each time, as a span blends it, not unit after unit: a float
/// value that moves on with each of thousands of blends then takes them at the pace of a span's pixels, where each of
/// a unit's blends would wait for the one before.
template <class T>
void BlendRunTimes(const tqvImage<T>& image, T* run, int count, int64_t times) {
  const bool pairs = kojx::scopes::IsPairs(image);
  const auto blend = [&] { pairs ? SpanRowPairs(image, run, count) : SpanRowRgb(image, run, count); };
  blend();
  const size_t values = size_t(count) * size_t(pairs ? 4 : image.m_nChannels);
  std::vector<T> saved(run, run + values);
  int64_t done = 1, saved_at = 1, power = 1;
  while (done < times) {
    blend();
    ++done;
    if (std::memcmp(run, saved.data(), values * sizeof(T)) == 0) {
      for (int64_t left = (times - done) % (done - saved_at); left > 0; --left) blend();
      return;
    }
    if (done - saved_at == power) {
      std::copy(run, run + values, saved.begin());
      saved_at = done;
      power *= 2;
    }
  }
}

}  // namespace

template <class T>
void kojx::scopes::BlendUnitsRepeatedly(const tqvImage<T>& image, int64_t row, int64_t first, int64_t end,
                                        int64_t times) {
  const bool pairs = IsPairs(image);
  const int64_t values = pairs ? 4 : image.m_nChannels;
  // Blends that write the colour leave it as it is the second time.
  const bool once = image.m_dfOpacity == 1.0 || (!pairs && image.m_nChannels < 3);
  const int64_t times_over = once ? std::min<int64_t>(times, 1) : times;
  T* const start = RowAt(image, int(row)) + first * values;
  // The units are blended together, as a span blends them, but for those blended so often that finding where their
  // values come round again costs less.
  constexpr int64_t kFew = 8;
  if (times_over <= kFew) {
    for (int64_t n = 0; n < times_over; ++n) {
      pairs ? SpanRowPairs(image, start, int(end - first)) : SpanRowRgb(image, start, int(end - first));
    }
  } else {
    BlendRunTimes(image, start, int(end - first), times_over);
  }
}

template <class T>
tqvImage<T>::tqvImage() {
  m_oColor.SetUnit(T(255));
  m_oColor.SetRGB(0, 0, 0);
}

template <class T>
void kojx::scopes::SpanAt(const tqvImage<T>& image, int64_t x, int64_t y, int64_t w, int64_t lines) {
  // Places and sizes come in 64 bits, as the callers sum them: the ends of a stroke may lie past the ends of int.
  if (!HasPixels(image) || x >= image.m_nWidth || y >= FrameLines(image)) return;
  const SpanUnits units = UnitsOfSpan(image, x, w);
  if (units.end <= units.first) return;
  const int step = RowStep(image);
  const int64_t first = y < 1 ? 0 : y / step;
  const int64_t last = std::min<int64_t>(image.m_nHeight, (y + lines) / step);
  const int count = int(units.end - units.first);
  const bool pairs = IsPairs(image);
  const int64_t offset = units.first * (pairs ? 4 : image.m_nChannels);
  for (int64_t row = first; row < last; ++row) {
    T* const start = RowAt(image, int(row)) + offset;
    pairs ? SpanRowPairs(image, start, count) : SpanRowRgb(image, start, count);
  }
}

template <class T>
void kojx::scopes::RectangleAt(const tqvImage<T>& image, int64_t x, int64_t y, int64_t w, int64_t h) {
  SpanAt(image, x, y, w, image.m_nPenHeight);
  SpanAt(image, x, y + h - 1, w, image.m_nPenHeight);
  SpanAt(image, x, y, image.m_nPenWidth, h);
  SpanAt(image, x + w - 1, y, image.m_nPenWidth, h);
}

template <class T>
void tqvImage<T>::Span(int64_t x, int64_t y, int64_t w, int64_t lines) {
  kojx::scopes::SpanAt(*this, x, y, w, lines);
}

template <class T>
void tqvImage<T>::FillRect(int x, int y, int w, int h) {
  Span(x, y, w, h);
}

template <class T>
void tqvImage<T>::DrawHLine(int x, int y, int length) {
  Span(x, y, length, m_nPenHeight);
}

template <class T>
void tqvImage<T>::DrawVLine(int x, int y, int length) {
  Span(x, y, m_nPenWidth, length);
}

template <class T>
void tqvImage<T>::DrawRect(int x, int y, int w, int h) {
  // The far strokes are placed in 64 bits, past the end of int where the rectangle reaches beyond it.
  kojx::scopes::RectangleAt(*this, x, y, w, h);
}

template <class T>
void tqvImage<T>::FillRectVRamp(int x, int y, int w, int h, tqvColor<T> top, tqvColor<T> bottom) {
  using kojx::scopes::ScopeSample;
  const bool pairs = kojx::scopes::IsPairs(*this);
  T* const triple[3] = {pairs ? &m_oColor.m_Y : &m_oColor.m_R, pairs ? &m_oColor.m_Cb : &m_oColor.m_G,
                        pairs ? &m_oColor.m_Cr : &m_oColor.m_B};
  const T from[3] = {pairs ? top.m_Y : top.m_R, pairs ? top.m_Cb : top.m_G, pairs ? top.m_Cr : top.m_B};
  const T to[3] = {pairs ? bottom.m_Y : bottom.m_R, pairs ? bottom.m_Cb : bottom.m_G, pairs ? bottom.m_Cr : bottom.m_B};
  const T saved[3] = {*triple[0], *triple[1], *triple[2]};
  const int lines = h / 256 + 1;
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) *triple[k] = ScopeSample<T>::RampStep(from[k], to[k], i);
    Span(x, int64_t{y} + (int64_t{i} * h) / 256, w, lines);
  }
  for (int k = 0; k < 3; ++k) *triple[k] = saved[k];
}

template <class T>
T* tqvImage<T>::PixelAt(int x, int y) {
  using namespace kojx::scopes;
  if (!HasPixels(*this) || x < 0 || x >= UsableWidth(*this) || y < 0 || y >= FrameLines(*this)) return nullptr;
  return PixelAddress(*this, x, y);
}

template <class T>
void tqvImage<T>::SetPixel(int x, int y, tqvColor<T> color) {
  if (T* const pixel = PixelAt(x, y)) {
    T triple[3];
    kojx::scopes::TripleOf(*this, color, triple);
    kojx::scopes::WritePixel(kojx::scopes::PixelLayout(*this), pixel, x, triple);
  }
}

template <class T>
void tqvImage<T>::BlendPixel(int x, int y, tqvColor<T> color, int weight) {
  if (T* const pixel = PixelAt(x, y)) {
    T triple[3];
    kojx::scopes::TripleOf(*this, color, triple);
    kojx::scopes::BlendPixelInto(kojx::scopes::PixelLayout(*this), pixel, x, triple, weight);
  }
}

template <class T>
void tqvImage<T>::GetPixel(int x, int y, tqvColor<T>* color) {
  const T* const pixel = PixelAt(x, y);
  if (!pixel) return;
  if (kojx::scopes::IsPairs(*this)) {
    color->m_Y = pixel[x & 1 ? m_nOffsetY1 : m_nOffsetY0];
    color->m_Cb = pixel[m_nOffsetCb];
    color->m_Cr = pixel[m_nOffsetCr];
  } else if (m_nChannels >= 3) {
    color->m_R = pixel[m_nOffsetR];
    color->m_G = pixel[m_nOffsetG];
    color->m_B = pixel[m_nOffsetB];
  } else {
    color->m_R = color->m_G = color->m_B = pixel[0];
  }
}

template <class T>
void tqvImage<T>::SetInterlaceType(tqvInterlaceType type) {
  m_eInterlaceType = type;
  if (type == tqvProgressive) {
    m_nFieldParity = 0;
    m_nRowStep = 1;
  } else if (type == tqvFirstField || type == tqvSecondField) {
    m_nFieldParity = type;
    m_nRowStep = 2;
  }
}

template class tqvImage<unsigned char>;
template class tqvImage<float>;
template void kojx::scopes::SpanAt(const tqvImage<unsigned char>&, int64_t, int64_t, int64_t, int64_t);
template void kojx::scopes::SpanAt(const tqvImage<float>&, int64_t, int64_t, int64_t, int64_t);
template void kojx::scopes::RectangleAt(const tqvImage<unsigned char>&, int64_t, int64_t, int64_t, int64_t);
template void kojx::scopes::RectangleAt(const tqvImage<float>&, int64_t, int64_t, int64_t, int64_t);
template void kojx::scopes::BlendUnitsRepeatedly(const tqvImage<unsigned char>&, int64_t, int64_t, int64_t, int64_t);
template void kojx::scopes::BlendUnitsRepeatedly(const tqvImage<float>&, int64_t, int64_t, int64_t, int64_t);
