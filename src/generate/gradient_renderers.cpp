#include "generate/gradient_painters.h"
#include "jx/format/format_uids.h"
#include "jx/generate/gradient.h"
#include "jx/image/plane_layout.h"
#include "jx/processor/fill.h"
#include "jx/processor/run_plan.h"

using namespace kojx;
using namespace kojx::generate;

namespace {

enum LinearPlace { kAcross, kBeforeStart, kBeyondEnd };

/// Two products of distances between 32-bit points can pass 64 bits.
__int128 Dot(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return __int128{x0} * x1 + __int128{y0} * y1; }

}  // namespace

auto koJXColorGradeImg::Describe() const {
  return Gradient{.x = int64_t{m_oROI.offset.x} - m_nCenterX,
                  .y = int64_t{m_oROI.offset.y} - m_nCenterY,
                  .width = m_oROI.size.x,
                  .height = m_oROI.size.y,
                  .vector_x = m_nVectorX,
                  .vector_y = m_nVectorY,
                  .angle = m_nAngle,
                  .ratio = m_dfRatio,
                  .ramp = m_oColorRamp,
                  .invert = m_ucInvertFlag != 0,
                  .lower = m_ucInvertFlag ? Edge{m_oColorLR, m_oColorLL} : Edge{m_oColorLL, m_oColorLR},
                  .upper = m_ucInvertFlag ? Edge{m_oColorUR, m_oColorUL} : Edge{m_oColorUL, m_oColorUR}};
}

// ---- Regions of one colour

int koJXColorGradeImg::ViewIntersectsGrade() const {
  const Gradient g = Describe();
  const int64_t near_x = g.x + (g.vector_x >= 0 ? 0 : g.width);
  const int64_t near_y = g.y + (g.vector_y >= 0 ? 0 : g.height);
  if (Dot(near_x - g.vector_x, near_y - g.vector_y, g.vector_x, g.vector_y) >= 0) return kBeyondEnd;

  const int64_t far_x = g.x + (g.vector_x >= 0 ? g.width : 0);
  const int64_t far_y = g.y + (g.vector_y >= 0 ? g.height : 0);
  return Dot(far_x, far_y, g.vector_x, g.vector_y) <= 0 ? kBeforeStart : kAcross;
}

bool koJXColorGradeImg::ViewIntersectsCircle() const {
  const Gradient g = Describe();
  const auto nearest = [](int64_t begin, int64_t end) { return end < 0 ? end : std::max<int64_t>(begin, 0); };
  const int64_t x = nearest(g.x, g.x + g.width);
  const int64_t y = nearest(g.y, g.y + g.height);
  return Dot(x, y, x, y) < Dot(g.vector_x, g.vector_y, g.vector_x, g.vector_y);
}

int koJXColorGradeImg::RenderConstant(const koJXColor& color) {
  const koJXBbox2l region = OutputRegion();
  const int result = koJXFillImageWithColor(m_pOutputImg, color, m_nProcessingMode, &region, nullptr);
  return result == oxelResultOk ? oxelSuccess : oxelFailure;
}

// ---- Choosing a renderer

int koJXColorGradeImg::RenderLinear() {
  if (m_oColorRamp.GetNbColors() < 2) return RenderConstant(GetFirstColor());
  if (const int place = ViewIntersectsGrade(); place != kAcross) {
    return RenderConstant(place == kBeyondEnd ? EndColor() : StartColor());
  }
  return RenderByFormat(&koJXColorGradeImg::RenderLinearRGBA32, &koJXColorGradeImg::RenderLinearRGBA64,
                        &koJXColorGradeImg::RenderLinearMONO8, &koJXColorGradeImg::RenderLinearMONO16);
}

int koJXColorGradeImg::RenderRadial() {
  if (m_oColorRamp.GetNbColors() < 2 || !ViewIntersectsCircle()) return RenderConstant(EndColor());
  return RenderByFormat(&koJXColorGradeImg::RenderRadialRGBA32, &koJXColorGradeImg::RenderRadialRGBA64,
                        &koJXColorGradeImg::RenderRadialMONO8, &koJXColorGradeImg::RenderRadialMONO16);
}

int koJXColorGradeImg::RenderSquare() {
  const Gradient g = Describe();
  if ((g.IsBelow() || g.IsAbove()) && (g.IsLeft() || g.IsRight())) {
    const Edge& edge = g.IsBelow() ? g.lower : g.upper;
    return RenderConstant(g.IsLeft() ? edge.left : edge.right);
  }
  return RenderByFormat(&koJXColorGradeImg::RenderSquareRGBA32, &koJXColorGradeImg::RenderSquareRGBA64,
                        &koJXColorGradeImg::RenderSquareMONO8, &koJXColorGradeImg::RenderSquareMONO16);
}

int koJXColorGradeImg::RenderByFormat(Renderer rgba32, Renderer rgba64, Renderer mono8, Renderer mono16) {
  const _hmwUID format = FormatOf(m_pOutputImg);
  if (format == OXELUID_RGBA_RAW_32) return (this->*rgba32)();
  if (format == OXELUID_RGBA_RAW_64) return (this->*rgba64)();
  return format == OXELUID_MONO_RAW_8 ? (this->*mono8)() : (this->*mono16)();
}

// ---- The renderers

template <class Painter>
int koJXColorGradeImg::Render() {
  const Packing packing = PixelPacking::Of(m_oOutputView.GetFormat()).video;
  if (!packing.SameDensity({Painter::kPixelSize})) return Fail(oxelErrFormatNotSupported);

  const Gradient gradient = Describe();
  Painter painter(gradient);
  if (!painter.Prepare()) return Fail(oxelErrOutOfMemory);
  return ForEachRow(
      {}, [&](const Row& row) { painter.Paint(row.Out<typename Painter::Sample>(), row.y - m_oOutputOffset.y); });
}

int koJXColorGradeImg::RenderLinearRGBA32() { return Render<LinearPainter<uint8_t, 4>>(); }
int koJXColorGradeImg::RenderLinearRGBA64() { return Render<LinearPainter<uint16_t, 4>>(); }
int koJXColorGradeImg::RenderLinearMONO8() { return Render<LinearPainter<uint8_t, 1>>(); }
int koJXColorGradeImg::RenderLinearMONO16() { return Render<LinearPainter<uint16_t, 1>>(); }

int koJXColorGradeImg::RenderRadialRGBA32() { return Render<RadialPainter<uint8_t, 4>>(); }
int koJXColorGradeImg::RenderRadialRGBA64() { return Render<RadialPainter<uint16_t, 4>>(); }
int koJXColorGradeImg::RenderRadialMONO8() { return Render<RadialPainter<uint8_t, 1>>(); }
int koJXColorGradeImg::RenderRadialMONO16() { return Render<RadialPainter<uint16_t, 1>>(); }

int koJXColorGradeImg::RenderSquareRGBA32() { return Render<SquarePainter<uint8_t, 4>>(); }
int koJXColorGradeImg::RenderSquareRGBA64() { return Render<SquarePainter<uint16_t, 4>>(); }
int koJXColorGradeImg::RenderSquareMONO8() { return Render<SquarePainter<uint8_t, 1>>(); }
int koJXColorGradeImg::RenderSquareMONO16() { return Render<SquarePainter<uint16_t, 1>>(); }

// ---- The tables on their own

void koJXColorGradeImg::Fill2ColorsRGBA(unsigned char* row, int count, koJXColor first, koJXColor last) const {
  FillTwoColors<4>(row, count, first, last);
}

void koJXColorGradeImg::Fill2ColorsRGBA(unsigned short* row, int count, koJXColor first, koJXColor last) const {
  FillTwoColors<4>(row, count, first, last);
}

void koJXColorGradeImg::Fill2ColorsMONO(unsigned char* row, int count, koJXColor first, koJXColor last) const {
  FillTwoColors<1>(row, count, first, last);
}

void koJXColorGradeImg::Fill2ColorsMONO(unsigned short* row, int count, koJXColor first, koJXColor last) const {
  FillTwoColors<1>(row, count, first, last);
}

void koJXColorGradeImg::FillMultiColorsRGBA(unsigned char* table, int count) const {
  FillRamp<4>(table, count, m_oColorRamp, m_ucInvertFlag);
}

void koJXColorGradeImg::FillMultiColorsRGBA(unsigned short* table, int count) const {
  FillRamp<4>(table, count, m_oColorRamp, m_ucInvertFlag);
}

void koJXColorGradeImg::FillMultiColorsMONO(unsigned char* table, int count) const {
  FillRamp<1>(table, count, m_oColorRamp, m_ucInvertFlag);
}

void koJXColorGradeImg::FillMultiColorsMONO(unsigned short* table, int count) const {
  FillRamp<1>(table, count, m_oColorRamp, m_ucInvertFlag);
}
