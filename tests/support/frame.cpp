/*
 * Keeps an image of one or two planes in its own memory and lends it to the library as an
 * IWGImage2 that points straight into that memory. Samples go in and out as doubles holding the
 * stored codes, unscaled; ReadSample and WriteSample convert them at the address that LineOffset
 * gives. The planes must be allocated before Attach hands their addresses to the image. Bytes
 * outside the pixels get a guard value, which PaddingIsIntact looks for later. Comparisons go line
 * by line, by bytes where that settles it and otherwise by samples.
 */
#include "support/frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

#include "jx/base/rounding.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"
#include "jx/image/region_copy.h"

namespace jxtest {
namespace {

using kojx::ChannelKind;

// Differs from the zeros that new pixels get, so a stray clearing write shows. A stray write of
// this very value goes unnoticed.
constexpr unsigned char kPaddingByte = 0xA5;
constexpr uint32_t kTenBits = 0x3FF;
// 1.0 in S2.14, which is 1 << 14. The codes from -32768 to 32767 thus span -2 to just below 2.
constexpr int kS2_14One = 16384;

void Require(bool condition, const char* what) {
  if (!condition) throw std::invalid_argument(std::string("Frame: ") + what);
}

/// Reverses the bytes of a value, unless it is little-endian already.
template <class T>
T InOrder(T value, bool big_endian) {
  // Reversing twice restores the value, so Load and Store share this one function. The host itself
  // is taken to be little-endian.
  auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(value);
  if (big_endian) std::ranges::reverse(bytes);
  return std::bit_cast<T>(bytes);
}

// `index` counts values of type T, not bytes. The memcpy is needed because a frame may be
// misaligned on purpose, where reading through a T pointer would be undefined behaviour.
template <class T>
T Load(const unsigned char* line, size_t index, bool big_endian = false) {
  T value;
  std::memcpy(&value, line + index * sizeof(T), sizeof(T));
  return InOrder(value, big_endian);
}

template <class T>
void Store(unsigned char* line, size_t index, T value, bool big_endian = false) {
  value = InOrder(value, big_endian);
  std::memcpy(line + index * sizeof(T), &value, sizeof(T));
}

template <class T>
T ToCode(double value, double highest = std::numeric_limits<T>::max()) {
  Require(value >= std::numeric_limits<T>::min() && value <= highest, "a value does not fit the sample type");
  return static_cast<T>(std::llround(value));
}

/// V210 fills a word from its low bits, the other packed formats from their high bits.
int ShiftInWord(ChannelKind kind, int index) {
  // Samples 0, 1 and 2 of a word get the shifts 0, 10 and 20 in V210, and 22, 12 and 2 in the
  // others. The two spare bits are therefore at the top of a V210 word and at the bottom of the
  // others.
  return kind == ChannelKind::kV210 ? 10 * (index % 3) : 22 - 10 * (index % 3);
}

// A zero exponent marks a subnormal, with no implied leading bit. Otherwise 1024 stands for that
// bit: 0x3C00 has exponent 15 and fraction 0, giving 1024 * 2^-10 = 1.
double FromHalf(uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & kTenBits;
  double magnitude = exponent == 0 ? std::ldexp(fraction, -24) : std::ldexp(1024 + fraction, exponent - 25);
  if (exponent == 0x1F) magnitude = fraction == 0 ? INFINITY : NAN;
  return bits & 0x8000 ? -magnitude : magnitude;
}

// `steps` includes the implied 1024, hence a bias of 14 and not 15: 1.0 gives (14 << 10) + 1024 =
// 0x3C00. If rounding brings steps to 2048, the sum carries into the next exponent by itself. The
// cap at 65536 gives (30 << 10) + 1024 = 0x7C00, infinity. Below 2^-14 the exponent stays at -14
// and steps falls short of 1024, which is the subnormal encoding.
uint16_t ToHalf(double value) {
  if (std::isnan(value)) return 0x7E00;
  const int sign = std::signbit(value) ? 0x8000 : 0;
  const double magnitude = std::min(std::abs(value), 65536.0);
  const int exponent = magnitude < 0x1p-14 ? -14 : std::ilogb(magnitude);
  const auto steps = static_cast<int>(std::nearbyint(std::ldexp(magnitude, 10 - exponent)));
  return static_cast<uint16_t>(sign | (((exponent + 14) << 10) + steps));
}

// `index` counts samples from the start of the line, not pixels. A double holds every one of these
// sample types exactly, so reading loses nothing.
double ReadSample(ChannelKind kind, const unsigned char* line, int index) {
  switch (kind) {
    case ChannelKind::k8Bit:
      return line[index];
    case ChannelKind::kS2_14:
      return Load<int16_t>(line, index);
    case ChannelKind::kHalf:
      return FromHalf(Load<uint16_t>(line, index));
    case ChannelKind::kFloat:
      return Load<float>(line, index);
    case ChannelKind::k32Bit:
      return Load<uint32_t>(line, index);
    case ChannelKind::kV210:
    case ChannelKind::k10LE:
    case ChannelKind::k10BE:
      return (Load<uint32_t>(line, index / 3, kind == ChannelKind::k10BE) >> ShiftInWord(kind, index)) & kTenBits;
    default:
      return Load<uint16_t>(line, index, kind == ChannelKind::k16BE);
  }
}

void WritePackedSample(ChannelKind kind, unsigned char* line, int index, uint32_t code) {
  const bool big_endian = kind == ChannelKind::k10BE;
  const int shift = ShiftInWord(kind, index);
  // Three samples share the word, so the other two and the spare bits are read back and kept. The
  // code must fit ten bits, which WriteSample checks beforehand, or it would spill into a
  // neighbour.
  const uint32_t others = Load<uint32_t>(line, index / 3, big_endian) & ~(kTenBits << shift);
  Store(line, index / 3, others | code << shift, big_endian);
}

// Integer and S2.14 kinds throw on a value outside their range. Half and float take any value,
// infinities and NaN included, and round it to their precision.
void WriteSample(ChannelKind kind, unsigned char* line, int index, double value) {
  switch (kind) {
    case ChannelKind::k8Bit:
      return Store(line, index, ToCode<uint8_t>(value));
    case ChannelKind::kS2_14:
      return Store(line, index, ToCode<int16_t>(value));
    case ChannelKind::kHalf:
      return Store(line, index, ToHalf(value));
    case ChannelKind::kFloat:
      return Store(line, index, static_cast<float>(value));
    case ChannelKind::k32Bit:
      return Store(line, index, ToCode<uint32_t>(value));
    case ChannelKind::kV210:
    case ChannelKind::k10LE:
    case ChannelKind::k10BE:
      return WritePackedSample(kind, line, index, ToCode<uint32_t>(value, kTenBits));
    default:
      return Store(line, index, ToCode<uint16_t>(value), kind == ChannelKind::k16BE);
  }
}

// `index` counts samples from the start of the line. Parity is enough: in Cb Y Cr Y and Cb Y Cr A
// alike, samples 0 and 2 are the chroma. Other orders are treated as having none.
bool IsChroma(kojx::ComponentOrder order, int index) {
  using enum kojx::ComponentOrder;
  if (order == kCbYCrY || order == kCbYCrA) return index % 2 == 0;
  return order == kYCbYCr && index % 2 == 1;
}

double NoiseSample(const kojx::FormatInfo& info, uint32_t bits, bool chroma, NoiseRange range) {
  if (info.IsPacked()) return bits & kTenBits;
  // Takes the top bits of the draw, as many as the sample has: a shift by 24 for one byte, by 16
  // for two.
  if (!info.IsFloat() && info.kind != ChannelKind::kS2_14) return bits >> (32 - 8 * info.SampleSize());

  // 24 random bits give a unit in [0, 1) that a float holds exactly. The nominal range is then [0,
  // 1), or [-0.5, 0.5) for chroma, and the wide one [-2, 2).
  const double unit = (bits >> 8) * 0x1p-24;
  const double value = range == NoiseRange::kWide ? 4 * unit - 2 : unit - (chroma ? 0.5 : 0);
  // floor keeps the top of the wide range in an int16_t: just below 2 scales to just below 32768
  // and becomes 32767, whereas ToCode would throw on the unfloored value.
  return info.IsFloat() ? value : std::floor(value * kS2_14One);
}

/// A quick way past the lines that agree: the effect contract compares a great many.
bool SameBytesInLine(const Frame& a, const Frame& b, int y) {
  // False means only that the bytes do not settle it, and the caller must then compare samples.
  // Packed formats always end there, as their words have bits that belong to no sample. Both
  // frames must have the same size.
  const auto packing = kojx::PixelPacking::Of(a.Format());
  if (a.Format() != b.Format() || packing.video.IsPacked() || packing.alpha.IsPacked()) return false;
  if (std::memcmp(a.At<void>(0, y), b.At<void>(0, y), a.Image2()->GetVideoLineSize()) != 0) return false;
  return !a.HasAlphaPlane() ||
         std::memcmp(a.AlphaAt<void>(0, y), b.AlphaAt<void>(0, y), a.Image2()->GetAlphaLineSize()) == 0;
}

// Each line passes through tests of rising cost: equal bytes, equal samples over the whole row,
// then pixel by pixel with `counts` and the tolerance. Frames of different formats can be
// compared, since samples decide. Different sizes fail whatever `counts` says, and the first
// differing pixel in row order is reported.
testing::AssertionResult CompareWhere(const std::function<bool(int, int)>& counts, const Frame& actual,
                                      const Frame& expected, double tolerance) {
  if (actual.Bounds() != expected.Bounds()) {
    return testing::AssertionFailure() << "the frame is " << testing::PrintToString(actual.Bounds()) << ", expected "
                                       << testing::PrintToString(expected.Bounds());
  }
  for (int y = 0; y < actual.Height(); ++y) {
    if (SameBytesInLine(actual, expected, y)) continue;
    if (actual.Row(y) == expected.Row(y) && actual.AlphaRow(y) == expected.AlphaRow(y)) continue;
    for (int x = 0; x < actual.Width(); ++x) {
      if (!counts(x, y) || actual.Pixel(x, y).IsNear(expected.Pixel(x, y), tolerance)) continue;
      return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of " << FormatName(actual.Format()) << " "
                                         << actual.Width() << "x" << actual.Height() << " is "
                                         << testing::PrintToString(actual.Pixel(x, y)) << ", expected "
                                         << testing::PrintToString(expected.Pixel(x, y));
    }
  }
  return testing::AssertionSuccess();
}

/// The palette and JPEG formats have no components: their bytes are their samples.
int SamplesPerVideoPixel(const kojx::FormatInfo& info) {
  return info.SamplesPerPixel() != 0 ? info.SamplesPerPixel() : info.pixel_size;
}

}  // namespace

Frame::Frame(const _hmwUID& format, int width, int height, Placement placement)
    : info_(&kojx::FindFormat(format)), width_(width), height_(height), misalignment_(placement.misalignment) {
  Require(info_->pixel_size != 0, "the format has no pixel size");
  Require(width >= 0 && height >= 0, "negative size");
  const auto make_plane = [&](const kojx::Packing& packing, int samples_per_pixel, int64_t pitch_multiple) {
    // A packed plane can grow only by whole words, and a V210 line by its pitch multiple, so both
    // the line and the requested padding are rounded up to this unit. Other planes take any number
    // of bytes.
    const int64_t unit = packing.IsPacked() ? std::max(pitch_multiple, kojx::kPackedWordSize) : 1;
    Plane plane = {.samples_per_pixel = samples_per_pixel};
    plane.used_per_line = kojx::RoundUpToMultiple(packing.LineSize(width), unit);
    plane.pitch = plane.used_per_line + kojx::RoundUpToMultiple(placement.padding, unit);
    // Even an empty frame has an address.
    plane.memory.assign(std::max<int64_t>(1, misalignment_ + plane.pitch * height), kPaddingByte);
    // Only the used part of each line is cleared; the lead-in and the padding keep the guard
    // value. What rounding added to a packed line counts as used, so PaddingIsIntact does not
    // watch it.
    for (int y = 0; y < height; ++y) std::fill_n(plane.memory.data() + LineOffset(plane, y), plane.used_per_line, 0);
    return plane;
  };
  const auto packing = kojx::PixelPacking::Of(format);
  const int64_t pitch_multiple = oxelIsFormatV210YCC422(format) ? kojx::kV210PitchMultiple : 1;
  video_ = make_plane(packing.video, SamplesPerVideoPixel(*info_), pitch_multiple);
  if (info_->HasAlphaPlane()) alpha_ = make_plane(packing.alpha, 1, 1);
  Attach();
}

Frame::Frame(const Frame& other)
    : info_(other.info_),
      width_(other.width_),
      height_(other.height_),
      misalignment_(other.misalignment_),
      video_(other.video_),
      alpha_(other.alpha_) {
  // The copied planes lie at new addresses, so the copy needs an image of its own. It has to exist
  // before the attributes can be carried over. Guard bytes are copied as they are, so damage to
  // them is copied too.
  Attach();
  image2_->SetAllAttributes(other.image2_->GetAllAttributes());
}

void Frame::Attach() {
  const auto packing = kojx::PixelPacking::Of(Format());
  Require(koJXCreateImage(IID_IWGImage2, image2_.Receive()) == oxelResultOk, "no image");
  // SetPixelArray is given the bytes between the end of one line's pixels and the next line, not
  // the pitch. For packed planes that includes what rounding added. The image keeps pointing into
  // the vectors, so they must not be resized afterwards.
  const int result = image2_->SetPixelArray(width_, height_, Format(), video_.memory.data() + misalignment_,
                                            HasAlphaPlane() ? alpha_.memory.data() + misalignment_ : nullptr,
                                            video_.pitch - packing.video.LineSize(width_),
                                            alpha_.pitch - packing.alpha.LineSize(width_));
  Require(result == oxelResultOk, "the image refuses the memory (V210 needs an even width)");
  image_.Set(image2_);
}

Frame Frame::FromRow(const _hmwUID& format, const Samples& row, const Samples& alpha) {
  // An empty `alpha` becomes no alpha rows at all, which is what FromRows demands for a format
  // without an alpha plane.
  return FromRows(format, std::vector<Samples>(1, row), std::vector<Samples>(alpha.size() != 0 ? 1 : 0, alpha));
}

Frame Frame::FromRows(const _hmwUID& format, const std::vector<Samples>& rows, const std::vector<Samples>& alpha_rows) {
  // At least 1, so that a format without a pixel size does not cause a division by zero here but
  // reaches the constructor, which refuses it with a message. The first row sets the width, and an
  // empty list of rows throws at at(0).
  const int samples_per_pixel = std::max(1, SamplesPerVideoPixel(kojx::FindFormat(format)));
  Frame frame(format, static_cast<int>(rows.at(0).size()) / samples_per_pixel, static_cast<int>(rows.size()));
  Require(alpha_rows.size() == (frame.HasAlphaPlane() ? rows.size() : 0), "wrong number of alpha rows");
  for (int y = 0; y < frame.Height(); ++y) {
    frame.SetRow(y, rows[y]);
    if (frame.HasAlphaPlane()) frame.SetAlphaRow(y, alpha_rows[y]);
  }
  return frame;
}

Frame Frame::Solid(const _hmwUID& format, int width, int height, const Samples& value) {
  Frame frame(format, width, height);
  frame.Fill(value);
  return frame;
}

Frame Frame::Noise(const _hmwUID& format, int width, int height, uint32_t seed, NoiseRange range) {
  Frame frame(format, width, height);
  frame.FillNoise(seed, range);
  return frame;
}

Frame Frame::CopyOf(IHMWUnknown* image) {
  const auto source = kojx::Query<IWGImage2>(image);
  Require(source, "no image to copy");
  Frame frame(source->GetFormat(), source->GetResX(), source->GetResY());
  Require(koJXCopyImage(image, frame, nullptr, nullptr, koJXModeAllChannels, 1) == oxelResultOk, "the copy failed");
  return frame;
}

Frame Frame::Crop(const koJXBbox2l& box) const {
  Frame part(Format(), box.size.x, box.size.y);
  // Samples move unchanged, so where pixels come in pairs an even offset is needed to keep Cb and
  // Cr in their places. A box that reaches outside the frame throws.
  part.Paint([&](int x, int y) { return Pixel(box.offset.x + x, box.offset.y + y); });
  return part;
}

size_t Frame::LineOffset(const Plane& plane, int y) const {
  // In a top-down format row y counts against memory order: with height 4, row 0 lies 3 pitches
  // into the plane and row 3 at its start. All access to samples goes through here, so callers
  // need not care about the direction.
  return misalignment_ + (info_->IsTopDown() ? height_ - 1 - y : y) * plane.pitch;
}

Samples Frame::Read(const Plane& plane, int x, int y, int width) const {
  Require(Bounds().Contains({x, y, width, 1}), "a pixel lies outside the frame");
  std::vector<double> values(width * plane.samples_per_pixel);
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = x * plane.samples_per_pixel + static_cast<int>(i);
    values[i] = ReadSample(info_->kind, plane.memory.data() + LineOffset(plane, y), index);
  }
  return values;
}

// Checks neither y nor index; the public setters must do so first.
void Frame::Write(Plane& plane, int y, int index, double value) {
  WriteSample(info_->kind, plane.memory.data() + LineOffset(plane, y), index, value);
}

void Frame::WriteLine(Plane& plane, int y, const Samples& line) {
  Require(y >= 0 && y < height_, "a row lies outside the frame");
  Require(std::cmp_equal(line.size(), width_ * plane.samples_per_pixel), "wrong number of samples in a row");
  for (int i = 0; i < width_ * plane.samples_per_pixel; ++i) Write(plane, y, i, line[i]);
}

// The samples of the video plane come first and that of the alpha plane last. SetPixel and Fill
// expect the same order.
Samples Frame::Pixel(int x, int y) const {
  const Samples color = Read(video_, x, y, 1);
  std::vector<double> pixel(color.begin(), color.end());
  if (HasAlphaPlane()) pixel.push_back(Read(alpha_, x, y, 1)[0]);
  return pixel;
}

double Frame::Alpha(int x, int y) const {
  return HasAlphaPlane() ? Read(alpha_, x, y, 1)[0] : Read(video_, x, y, 1)[InterleavedAlphaIndex()];
}

Samples Frame::AlphaRow(int y) const {
  if (HasAlphaPlane()) return Read(alpha_, 0, y, width_);
  const Samples row = Row(y);
  std::vector<double> alphas(width_);
  for (int x = 0; x < width_; ++x) alphas[x] = row[x * SamplesPerPixel() + InterleavedAlphaIndex()];
  return alphas;
}

// An order without alpha also gets the index of its last sample, so Alpha and AlphaRow then return
// a colour sample. That does no harm in CompareWhere, which compares the whole row anyway.
int Frame::InterleavedAlphaIndex() const {
  return info_->order == kojx::ComponentOrder::kArgb ? 0 : SamplesPerPixel() - 1;
}

void Frame::SetPixel(int x, int y, const Samples& pixel) {
  const int count = SamplesPerPixel();
  Require(Bounds().Contains(x, y), "a pixel lies outside the frame");
  Require(std::cmp_equal(pixel.size(), count + alpha_.samples_per_pixel), "wrong number of samples in a pixel");
  for (int i = 0; i < count; ++i) Write(video_, y, x * count + i, pixel[i]);
  if (HasAlphaPlane()) Write(alpha_, y, x, pixel[count]);
}

void Frame::Fill(const Samples& value, const koJXBbox2l& box) {
  const int count = SamplesPerPixel();
  // The value may describe one pixel or, for formats with pixel pairs, two, such as Cb Y Cr Y with
  // a period of 4. The alpha plane's sample, if there is one, follows it at value[period].
  const int period = static_cast<int>(value.size()) - alpha_.samples_per_pixel;
  Require(period == count || (info_->HasPixelPairs() && period == 2 * count), "wrong number of samples to fill with");
  Require(Bounds().Contains(box), "a box lies outside the frame");
  for (int y = box.offset.y; y < box.EndY(); ++y) {
    // i counts from the start of the line, not of the box, so a pair keeps its phase: with 2
    // samples a pixel, a box that begins at x = 3 starts at i = 6 with value[2], the Cr.
    for (int i = box.offset.x * count; i < box.EndX() * count; ++i) Write(video_, y, i, value[i % period]);
    for (int x = box.offset.x; HasAlphaPlane() && x < box.EndX(); ++x) Write(alpha_, y, x, value[period]);
  }
}

void Frame::Paint(const std::function<Samples(int x, int y)>& pixel_at) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) SetPixel(x, y, pixel_at(x, y));
  }
}

void Frame::FillNoise(uint32_t seed, NoiseRange range) {
  // The standard fixes this generator's sequence, so a seed gives the same draws everywhere. One
  // number is drawn for each sample, the video plane before the alpha plane; another order would
  // change the noise of every seed.
  std::mt19937 generator(seed);
  for (Plane* plane : {&video_, &alpha_}) {
    for (int y = 0; y < height_; ++y) {
      for (int i = 0; i < width_ * plane->samples_per_pixel; ++i) {
        const bool chroma = plane == &video_ && IsChroma(info_->order, i);
        Write(*plane, y, i, NoiseSample(*info_, static_cast<uint32_t>(generator()), chroma, range));
      }
    }
  }
}

void Frame::Paste(const Frame& source, int x, int y) {
  for (int row = 0; row < source.height_; ++row) {
    // Both frames need the same number of samples in a pixel. SetPixel throws at the first pixel
    // that does not fit, with those before it already pasted.
    for (int column = 0; column < source.width_; ++column) SetPixel(x + column, y + row, source.Pixel(column, row));
  }
}

bool Frame::PaddingIsIntact() const {
  const auto is_intact = [&](const Plane& plane, size_t begin, size_t length) {
    return std::ranges::all_of(std::span(plane.memory).subspan(begin, length),
                               [](unsigned char byte) { return byte == kPaddingByte; });
  };
  for (const Plane* plane : {&video_, &alpha_}) {
    // A format without an alpha plane leaves that plane's memory empty.
    if (plane->memory.empty()) continue;
    // The bytes before the first line, where a write that starts too early would land.
    if (!is_intact(*plane, 0, misalignment_)) return false;
    for (int y = 0; y < height_; ++y) {
      const size_t line_end = LineOffset(*plane, y) + plane->used_per_line;
      if (!is_intact(*plane, line_end, plane->pitch - plane->used_per_line)) return false;
    }
  }
  return true;
}

testing::AssertionResult SamePixels(const Frame& actual, const Frame& expected, double tolerance) {
  return SamePixelsInside(actual.Bounds(), actual, expected, tolerance);
}

testing::AssertionResult SameBytes(const Frame& actual, const Frame& expected) {
  testing::AssertionResult same = SamePixels(actual, expected);
  const auto packing = kojx::PixelPacking::Of(actual.Format());
  // For packed or differing formats the comparison of samples is the whole answer, because equal
  // samples may rightly lie in different bytes there.
  if (!same || actual.Format() != expected.Format() || packing.video.IsPacked() || packing.alpha.IsPacked())
    return same;
  for (int y = 0; y < actual.Height(); ++y) {
    if (SameBytesInLine(actual, expected, y)) continue;
    return testing::AssertionFailure() << "line " << y << " of " << FormatName(actual.Format()) << " " << actual.Width()
                                       << "x" << actual.Height()
                                       << " has the expected samples in other bytes, such as -0 for 0 or another NaN";
  }
  return same;
}

testing::AssertionResult SamePixelsInside(const koJXBbox2l& box, const Frame& actual, const Frame& expected,
                                          double tolerance) {
  return CompareWhere([&](int x, int y) { return box.Contains(x, y); }, actual, expected, tolerance);
}

testing::AssertionResult SamePixelsOutside(const koJXBbox2l& box, const Frame& actual, const Frame& expected) {
  // Exact, as pixels outside the box are meant to be untouched.
  return CompareWhere([&](int x, int y) { return !box.Contains(x, y); }, actual, expected, 0);
}

void Redescribe(const Frame& frame, const _hmwUID& format) {
  void* video = nullptr;
  frame.Image2()->GetPixelArray(&video, nullptr);
  // Zero padding and no alpha plane are passed, so the frame must have neither. Only the image
  // changes: the frame still reads its samples by its own format, and a copy of it is described by
  // that format again.
  const int result = frame.Image2()->SetPixelArray(frame.Width(), frame.Height(), format, video, nullptr, 0, 0);
  Require(result == oxelResultOk, "the image refuses to be described so");
}

Frame FlatRow(const _hmwUID& format, int width, double value) {
  Frame frame(format, width, 1);
  const Samples pixel = Samples::Repeated(value, frame.SamplesPerPixel() + frame.HasAlphaPlane());
  frame.Paint([&](int, int) { return pixel; });
  return frame;
}

double MeanSample(const Frame& frame, int index, int step) {
  double sum = 0;
  for (int x = 0; x < frame.Width(); x += step) sum += frame.Sample(x, 0, index);
  // Equals the sum divided by the number of pixels visited when step divides the width: width 8
  // and step 2 visit 4 pixels, and 2 / 8 is 1 / 4.
  return sum * step / frame.Width();
}

unsigned ReferenceCount(IHMWUnknown* object) {
  // Release returns the count that remains, so a pair of calls reads it and leaves it as it was.
  object->AddRef();
  return object->Release();
}

void PrintTo(const Frame& frame, std::ostream* out) {
  constexpr int kMostPixelsPrinted = 256;
  *out << FormatName(frame.Format()) << " " << frame.Width() << "x" << frame.Height();
  // Larger frames are printed by format and size alone, to keep failure messages readable; 16x16
  // is still printed in full.
  if (frame.Width() * frame.Height() > kMostPixelsPrinted) return;
  for (int y = 0; y < frame.Height(); ++y) {
    *out << "\n  y = " << y << ":";
    for (int x = 0; x < frame.Width(); ++x) *out << " " << testing::PrintToString(frame.Pixel(x, y));
  }
}

}  // namespace jxtest

// Outside the namespace because GoogleTest finds PrintTo by argument-dependent lookup, and the box
// type is global.
void PrintTo(const koJXBbox2l& box, std::ostream* out) {
  *out << "(" << box.offset.x << ", " << box.offset.y << ", " << box.size.x << " x " << box.size.y << ")";
}
