// How a stylise call begins: its images checked once, their frame buffers, a copy of a source that the output lies
// over, and the switch to doubled images for anti-aliasing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jx/base/interface_ptr.h"
#include "jx/image/image_interfaces.h"
#include "jx/stylise/stylise_frame.h"

namespace kojx::stylise {

/// Frame row 0 of an image: its line GetResY() - 1, the first in memory in a top-down format.
inline unsigned char* FrameBase(IWGImage2& image) { return image.GetPixelPtr(0, image.GetResY() - 1); }

/// Frame row `row` of an image of any pitch.
inline unsigned char* FrameRow(IWGImage2& image, int row) { return image.GetPixelPtr(0, image.GetResY() - 1 - row); }

/// Checks the images of a call in this order: any null image, kResultNullImage; then each image's format in turn,
/// kResultWrongFormat; then each image's size and pitch against the record, kResultInvalidArgument; last, an image
/// without memory, kResultNullImage. On success `bases` holds each image's frame buffer.
int CheckImages(const ZarnVexor::CommonInfo& info, IWGImage2* const* images, unsigned char** bases, size_t count);

template <size_t N>
int CheckImages(const ZarnVexor::CommonInfo& info, const std::array<IWGImage2*, N>& images,
                std::array<unsigned char*, N>& bases) {
  return CheckImages(info, images.data(), bases.data(), N);
}

/// Sets what the record derives from a frame of `width` x `height`, as CommonInfo::Init does from an image of that
/// size.
void DescribeFrame(ZarnVexor::CommonInfo& info, int width, int height);

/// Whether two images' rows lie in memory that overlaps. An image without pixels shares none.
bool SharesMemory(IWGImage2& first, IWGImage2& second);

/// Where a call reads its source.
enum class Reads {
  kAnywhere,    ///< About the pixel that it writes, or far from it.
  kItsOwnPixel  ///< Only where it writes, before it writes there.
};

/// The image that a call reads from: the source itself, or a copy of it where a pixel could be read after it has been
/// written, on whichever thread: where the source lies over the output's memory at another place, and where it is the
/// output itself unless the call reads only its own pixel.
class ReadableSource {
 public:
  ReadableSource(IWGImage2* source, IWGImage2* output, Reads reads = Reads::kAnywhere);

  /// kResultNoMemory when the copy could not be made.
  int Result() const { return result_; }
  IWGImage2* Get() const { return copy_ ? copy_.Get() : source_; }

 private:
  IWGImage2* source_;
  iptr<IWGImage2> copy_;
  int result_ = ZarnVexor::kResultOk;
};

/// Draws a call at twice the size while it is active: constructed, it swaps the call's images for doubled ones and
/// moves the record to the doubled frame (setupAntiAlias); Finish filters the doubled output down into the caller's;
/// the doubled images are released with it. Without anti-aliasing, or for an output narrower or lower than 3 pixels,
/// it hands out the caller's images and changes nothing.
class AntiAliasedRun {
 public:
  AntiAliasedRun(ZarnVexor::CommonInfo& info, IWGImage2* output, IWGImage2* input, IWGImage2* input2 = nullptr);
  AntiAliasedRun(const AntiAliasedRun&) = delete;
  AntiAliasedRun& operator=(const AntiAliasedRun&) = delete;

  bool Active() const { return active_; }
  /// kResultNoMemory when a doubled image could not be made; the call must then stop.
  int Result() const { return result_; }

  IWGImage2* Output() const { return active_ ? output_.Get() : caller_output_; }
  IWGImage2* Input() const { return active_ ? input_.Get() : caller_input_; }
  IWGImage2* Input2() const { return active_ ? input2_.Get() : caller_input2_; }

  /// Filters the drawing into the caller's output. Throws what filterDecimateImg throws.
  void Finish();

  /// For a call that draws nothing: moves the record to the doubled frame where a run of these images would, without
  /// making the doubled images. kResultNoMemory where a run would find their size too large, and then the record stays.
  static int MoveRecordOnly(ZarnVexor::CommonInfo& info, IWGImage2* output, IWGImage2* input,
                            IWGImage2* input2 = nullptr);

 private:
  IWGImage2* caller_output_;
  IWGImage2* caller_input_;
  IWGImage2* caller_input2_;
  HMWPtr<IWGImage2> output_;
  HMWPtr<IWGImage2> input_;
  HMWPtr<IWGImage2> input2_;
  bool active_ = false;
  int result_ = ZarnVexor::kResultOk;
};

/// The low 32 bits of the integer part of a seed, as the effects seed their generators.
uint32_t SeedBits(double seed);

}  // namespace kojx::stylise
