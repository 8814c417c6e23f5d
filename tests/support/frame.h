// Frames for tests. A known-answer test reads like this:
//
//   const Frame in = Frame::FromRow(OXELUID_RGBA_RAW_32, {10, 20, 30, 255, 0, 0, 0, 0});
//   Frame out = in.Blank();
//   effect.SetInputImg(in);
//   effect.SetOutputImg(out);
//   ...
//   EXPECT_EQ(out.Pixel(0, 0), Samples(245, 235, 225, 255));
//   EXPECT_EQ(out, expected_frame);
//
// Samples are always raw codes in memory order (16384 is one in S2.14), whatever their type, byte order or packing.
// As everywhere in the library, y = 0 is the bottom of the picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "jx/base/geometry.h"
#include "jx/format/format.h"
#include "jx/image/image_interfaces.h"
#include "support/formats.h"
#include "support/paths.h"
#include "support/samples.h"

namespace jxtest {

/// Where a frame's lines lie in its memory.
struct Placement {
  int padding = 0;       ///< Bytes added to each line of each plane. V210 rounds them up to 128.
  int misalignment = 0;  ///< Bytes from a 16-byte boundary to the start of each plane.
};

/// The values that noise takes in S2.14, half and float samples. Unsigned samples always take every code.
enum class NoiseRange {
  kNominal,  ///< 0 to 1, and chroma -0.5 to 0.5.
  kWide,     ///< -2 to 2.
};

/// An image of any format on exactly as much host memory as it needs, so that the address sanitizer sees every
/// overrun. Packed lines end on a whole word, and V210 has its 128-byte pitch. Copies are deep.
///
/// Misuse (a pixel outside the frame, a wrong number of samples, an odd V210 width) throws, which fails the test.
class Frame {
 public:
  /// All samples are 0.
  Frame(const _hmwUID& format, int width, int height, Placement placement = {});

  /// One row, as wide as its samples make it. `alpha` is for a separate alpha plane.
  static Frame FromRow(const _hmwUID& format, const Samples& row, const Samples& alpha = {});
  /// The rows from y = 0 up.
  static Frame FromRows(const _hmwUID& format, const std::vector<Samples>& rows,
                        const std::vector<Samples>& alpha_rows = {});
  /// See Fill.
  static Frame Solid(const _hmwUID& format, int width, int height, const Samples& value);
  /// See FillNoise.
  static Frame Noise(const _hmwUID& format, int width, int height, uint32_t seed = 1,
                     NoiseRange range = NoiseRange::kNominal);
  /// The pixels of an image that the library made.
  static Frame CopyOf(IHMWUnknown* image);

  Frame(const Frame& other);
  Frame(Frame&&) = default;
  Frame& operator=(const Frame& other) { return *this = Frame(other); }
  Frame& operator=(Frame&&) = default;

  /// A frame of zeros with this one's format and size.
  Frame Blank() const { return Frame(Format(), width_, height_); }
  /// A copy of part of the frame.
  Frame Crop(const koJXBbox2l& box) const;

  // Effects keep the pointers that they are given, so a temporary frame does not convert.
  operator IHMWUnknown*() const& { return Image(); }
  operator IWGImage*() const& { return Image(); }
  operator IWGImage2*() const& { return Image2(); }
  operator IHMWUnknown*() const&& = delete;
  operator IWGImage*() const&& = delete;
  operator IWGImage2*() const&& = delete;
  IWGImage* Image() const { return image_; }
  IWGImage2* Image2() const { return image2_; }

  const _hmwUID& Format() const { return *info_->uid; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  koJXBbox2l Bounds() const { return {0, 0, width_, height_}; }
  bool HasAlphaPlane() const { return alpha_.samples_per_pixel > 0; }
  /// In the video plane: 2 for 4:2:2, where a pixel has its luma and one of its pair's chroma samples.
  int SamplesPerPixel() const { return video_.samples_per_pixel; }

  /// The pixel's samples in the video plane, followed by its sample in the alpha plane if there is one.
  Samples Pixel(int x, int y = 0) const;
  /// One of those samples.
  double Sample(int x, int y, int index = 0) const { return Pixel(x, y)[index]; }
  /// The sample in the alpha plane or, without one, the pixel's last (in ARGB, its first).
  double Alpha(int x, int y = 0) const;
  /// A line of the video plane.
  Samples Row(int y = 0) const { return Read(video_, 0, y, width_); }
  /// Alpha() of each pixel of a line.
  Samples AlphaRow(int y = 0) const;

  void SetPixel(int x, int y, const Samples& pixel);
  void SetRow(int y, const Samples& row) { WriteLine(video_, y, row); }
  /// A line of the alpha plane.
  void SetAlphaRow(int y, const Samples& row) { WriteLine(alpha_, y, row); }

  /// Repeats one pixel as Pixel() gives it or, in 4:2:2, a pair followed by the alpha plane's sample.
  void Fill(const Samples& value) { Fill(value, Bounds()); }
  void Fill(const Samples& value, const koJXBbox2l& box);
  /// Sets each pixel to `pixel_at(x, y)`.
  void Paint(const std::function<Samples(int x, int y)>& pixel_at);
  /// The same seed gives the same samples, wherever the lines lie in memory.
  void FillNoise(uint32_t seed = 1, NoiseRange range = NoiseRange::kNominal);
  /// Copies the pixels of `source`, of the same layout, with its origin at (x, y).
  void Paste(const Frame& source, int x, int y);

  /// The memory of pixel (x, y), and of its sample in the alpha plane.
  template <class T>
  T* At(int x = 0, int y = 0) const {
    return reinterpret_cast<T*>(image2_->GetPixelPtr(x, y));
  }
  template <class T>
  T* AlphaAt(int x = 0, int y = 0) const {
    return reinterpret_cast<T*>(image2_->GetAlphaPtr(x, y));
  }

  /// False once something has written to the bytes that the Placement added.
  bool PaddingIsIntact() const;

 private:
  struct Plane {
    std::vector<unsigned char> memory;
    int samples_per_pixel = 0;
    int64_t used_per_line = 0;
    int64_t pitch = 0;
  };

  void Attach();
  size_t LineOffset(const Plane& plane, int y) const;
  int InterleavedAlphaIndex() const;
  Samples Read(const Plane& plane, int x, int y, int width) const;
  void Write(Plane& plane, int y, int index, double value);
  void WriteLine(Plane& plane, int y, const Samples& line);

  const kojx::FormatInfo* info_;
  int width_;
  int height_;
  int misalignment_;
  Plane video_;
  Plane alpha_;
  iptr<IWGImage> image_;
  iptr<IWGImage2> image2_;
};

/// Success when the frames have one size and no samples differ by more than `tolerance`; else names the first pixel
/// that does. The formats need not be the same.
testing::AssertionResult SamePixels(const Frame& actual, const Frame& expected, double tolerance = 0);
/// The same, over the pixels inside `box` only.
testing::AssertionResult SamePixelsInside(const koJXBbox2l& box, const Frame& actual, const Frame& expected,
                                          double tolerance = 0);
/// The same, over the pixels outside `box` only.
testing::AssertionResult SamePixelsOutside(const koJXBbox2l& box, const Frame& actual, const Frame& expected);

/// SamePixels, and byte for byte where the frames have one format whose samples are whole bytes: -0 is not 0 here, nor
/// one NaN another.
testing::AssertionResult SameBytes(const Frame& actual, const Frame& expected);

/// SamePixels as an operator. It suits small frames, which print whole; for large ones SamePixels says more.
inline bool operator==(const Frame& a, const Frame& b) { return SamePixels(a, b); }

/// Describes a frame's image as `format`, on the same memory and at the same size, as a careless host may: a format
/// whose pixels have no size (OXELUID_NULL, MONO_JPEG_8, the `_20` and `_30` formats), say. The frame itself still
/// reads its memory in its own format, and a copy of it is an image of that format again.
void Redescribe(const Frame& frame, const _hmwUID& format);

/// One row with `value` in every sample.
Frame FlatRow(const _hmwUID& format, int width, double value);

/// The mean of sample `index` of every `step`th pixel of the first row.
double MeanSample(const Frame& frame, int index, int step = 1);

unsigned ReferenceCount(IHMWUnknown* object);

void PrintTo(const Frame& frame, std::ostream* out);

}  // namespace jxtest

/// Prints "(x, y, width x height)".
void PrintTo(const koJXBbox2l& box, std::ostream* out);
