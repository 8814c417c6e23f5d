/*
 * Paints linear, radial and square gradients into the output region. The entry point for each type
 * first looks for a region of one colour and fills it directly; otherwise RenderByFormat picks the
 * member for the pixel format. That member calls Render, which builds the painter's tables once
 * and then paints row by row. Describe supplies the same geometry, counted from the start point,
 * to the region tests and to the painters. The Fill members write colours into a caller's buffer
 * and leave the image alone.
 */
#include <algorithm>
#include <utility>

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

struct Point {
  int64_t x;
  int64_t y;
};

/// Two products of distances between 32-bit points can pass 64 bits.
__int128 Dot(Point a, Point b) { return __int128{a.x} * b.x + __int128{a.y} * b.y; }

}  // namespace

// Offsets are widened before the subtraction, as 2000000000 - (-2000000000) does not fit an int.
// Inverting swaps left and right within an edge, not lower and upper. The result refers to this
// object's ramp and must not outlive it. The return type is deduced, so the definition has to
// stand above its callers.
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
  const Gradient gradient = Describe();
  const Point vector = {m_nVectorX, m_nVectorY};
  Point near = {gradient.x, gradient.y};
  Point far = {gradient.x + gradient.width, gradient.y + gradient.height};
  if (vector.x < 0) std::swap(near.x, far.x);
  if (vector.y < 0) std::swap(near.y, far.y);

  // `near` is the corner with the smallest product with the vector, `far` the one with the
  // largest. With vector (10, 0) and x from 12 to 20, near gives 120 >= 100: all beyond the end. A
  // zero vector gives 0 >= 0 and lands here too, which keeps LinearPainter from dividing by a zero
  // length.
  if (Dot(near, vector) >= Dot(vector, vector)) return kBeyondEnd;
  return Dot(far, vector) <= 0 ? kBeforeStart : kAcross;
}

bool koJXColorGradeImg::ViewIntersectsCircle() const {
  const Gradient gradient = Describe();
  const Point radius = {m_nVectorX, m_nVectorY};
  // Moves 0 into the span: 5 to 9 gives 5, -9 to -5 gives -5, -3 to 4 gives 0. The end is
  // exclusive, so -5 is one past the last pixel; at worst a region of one colour goes to the
  // painter.
  const auto nearest_to_zero = [](int64_t begin, int64_t end) { return end < 0 ? end : std::max<int64_t>(begin, 0); };
  const Point nearest = {nearest_to_zero(gradient.x, gradient.x + gradient.width),
                         nearest_to_zero(gradient.y, gradient.y + gradient.height)};
  // Strict like the test in RadialPainter, so a region that only touches the circle counts as
  // outside.
  return Dot(nearest, nearest) < Dot(radius, radius);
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
  const Gradient square = Describe();
  // Only a region off a corner has one colour. Straight below or above the rectangle the colour
  // still changes with x, which needs the painter.
  if ((square.IsBelow() || square.IsAbove()) && (square.IsLeft() || square.IsRight())) {
    const Edge& edge = square.IsBelow() ? square.lower : square.upper;
    return RenderConstant(square.IsLeft() ? edge.left : edge.right);
  }
  return RenderByFormat(&koJXColorGradeImg::RenderSquareRGBA32, &koJXColorGradeImg::RenderSquareRGBA64,
                        &koJXColorGradeImg::RenderSquareMONO8, &koJXColorGradeImg::RenderSquareMONO16);
}

int koJXColorGradeImg::RenderByFormat(Renderer rgba32, Renderer rgba64, Renderer mono8, Renderer mono16) {
  const _hmwUID format = FormatOf(m_pOutputImg);
  if (format == OXELUID_RGBA_RAW_32) return (this->*rgba32)();
  if (format == OXELUID_RGBA_RAW_64) return (this->*rgba64)();
  // The last branch takes whatever is left and relies on Execute to refuse formats outside
  // kFormats; a format added there needs a branch here.
  return format == OXELUID_MONO_RAW_8 ? (this->*mono8)() : (this->*mono16)();
}

// ---- The renderers

template <template <class> class Painter, class Pixel>
int koJXColorGradeImg::Render() {
  const Packing packing = PixelPacking::Of(m_oOutputView.GetFormat()).video;
  // Rows are written as whole Pixel values, so a view of another pixel size is refused before the
  // first write.
  if (!packing.SameDensity({sizeof(Pixel)})) return Fail(oxelErrFormatNotSupported);

  const Gradient gradient = Describe();
  Painter<Pixel> painter(gradient);
  if (!painter.Prepare()) return Fail(oxelErrOutOfMemory);
  // The tables are complete by now and Paint is const, so rows can share one painter in parallel.
  // Subtracting the offset makes rows count from the region: row 42 with offset 40 is row 2.
  return ForEachRow({.parallel_unless_observed = true},
                    [&](const Row& row) { painter.Paint(row.out, row.y - m_oOutputOffset.y); });
}

int koJXColorGradeImg::RenderLinearRGBA32() { return Render<LinearPainter, Rgba32>(); }
int koJXColorGradeImg::RenderLinearRGBA64() { return Render<LinearPainter, Rgba64>(); }
int koJXColorGradeImg::RenderLinearMONO8() { return Render<LinearPainter, Mono8>(); }
int koJXColorGradeImg::RenderLinearMONO16() { return Render<LinearPainter, Mono16>(); }

int koJXColorGradeImg::RenderRadialRGBA32() { return Render<RadialPainter, Rgba32>(); }
int koJXColorGradeImg::RenderRadialRGBA64() { return Render<RadialPainter, Rgba64>(); }
int koJXColorGradeImg::RenderRadialMONO8() { return Render<RadialPainter, Mono8>(); }
int koJXColorGradeImg::RenderRadialMONO16() { return Render<RadialPainter, Mono16>(); }

// Square gradients draw on the four corner colours and not on the ramp.
int koJXColorGradeImg::RenderSquareRGBA32() { return Render<SquarePainter, Rgba32>(); }
int koJXColorGradeImg::RenderSquareRGBA64() { return Render<SquarePainter, Rgba64>(); }
int koJXColorGradeImg::RenderSquareMONO8() { return Render<SquarePainter, Mono8>(); }
int koJXColorGradeImg::RenderSquareMONO16() { return Render<SquarePainter, Mono16>(); }

// ---- The tables on their own

void koJXColorGradeImg::Fill2ColorsRGBA(unsigned char* row, int count, koJXColor first, koJXColor last) const {
  // The colours come from the arguments alone; the ramp and the invert flag play no part. `count`
  // is in pixels, not samples, and the buffer must have room for them.
  WritePixels(row, count, TwoColors<Rgba32>(count, first, last));
}

void koJXColorGradeImg::Fill2ColorsRGBA(unsigned short* row, int count, koJXColor first, koJXColor last) const {
  WritePixels(row, count, TwoColors<Rgba64>(count, first, last));
}

void koJXColorGradeImg::Fill2ColorsMONO(unsigned char* row, int count, koJXColor first, koJXColor last) const {
  WritePixels(row, count, TwoColors<Mono8>(count, first, last));
}

void koJXColorGradeImg::Fill2ColorsMONO(unsigned short* row, int count, koJXColor first, koJXColor last) const {
  WritePixels(row, count, TwoColors<Mono16>(count, first, last));
}

void koJXColorGradeImg::FillMultiColorsRGBA(unsigned char* table, int count) const {
  // Reads the stored ramp and invert flag, so the result follows the latest SetColors.
  WritePixels(table, count, RampColors<Rgba32>(count, m_oColorRamp, m_ucInvertFlag));
}

void koJXColorGradeImg::FillMultiColorsRGBA(unsigned short* table, int count) const {
  WritePixels(table, count, RampColors<Rgba64>(count, m_oColorRamp, m_ucInvertFlag));
}

void koJXColorGradeImg::FillMultiColorsMONO(unsigned char* table, int count) const {
  WritePixels(table, count, RampColors<Mono8>(count, m_oColorRamp, m_ucInvertFlag));
}

void koJXColorGradeImg::FillMultiColorsMONO(unsigned short* table, int count) const {
  WritePixels(table, count, RampColors<Mono16>(count, m_oColorRamp, m_ucInvertFlag));
}
