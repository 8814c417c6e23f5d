/*
 * Builds and owns the working images, kernels and pyramid levels of a motion estimator and takes
 * in its frames. Each setNextImage swaps the two full-size 16-bit luma images, writes the new
 * frame into lumaCurrent and has fillImgBorder paint one common border into both. The constructor
 * reports failure through status, which setNextImage and fillImgBorder test before they touch
 * pixels. fillImgBorder keeps edge samples from call to call in edgeStore, so its result also
 * depends on earlier frames. With dumps on, the images are written out before frameCounter moves
 * on.
 */
#include "jx/flow/motion_estimator.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "flow/records/records.h"
#include "jx/base/rounding.h"

using namespace kojx;
using namespace kojx::flow;

namespace {

constexpr int kNameBufferSize = 255;
constexpr int kDirectorySize = 32;

/// The size of the next pyramid level: half, rounded up.
int Halved(int size) { return (size + size % 2) / 2; }

}  // namespace

// Counts from the steady clock's own epoch, so only the difference of two readings has a meaning,
// and it does not jump when the system time is set.
uint64_t Microseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Closes a measurement that the caller opened by setting stats.start. Callers that return early do
// not get here, so the statistics hold completed calls only.
void RecordTiming(OFTimingStats& stats) {
  ++stats.count;
  stats.end = Microseconds();
  // Subtracting the low 32 bits stays right when they wrap between the readings: a start of
  // 0xFFFFFFF0 and an end of 0x10 give 32. Durations of 2^32 microseconds, about 71 minutes, or
  // more lose their high part.
  stats.last = static_cast<uint32_t>(static_cast<uint32_t>(stats.end) - static_cast<uint32_t>(stats.start));
  stats.minimum = std::min(stats.minimum, stats.last);
  stats.maximum = std::max(stats.maximum, stats.last);
  stats.total += stats.last;
}

// Reports failure through status instead of throwing. After an early return the object still
// counts as constructed, so the destructor runs and releases what had been made by then.
MotionEstimator::MotionEstimator(int width, int height, OF_FIELD_TYPE field_type, bool align_to_8)
    : fieldType(field_type), frameWidth(width), frameHeight(height), align8(align_to_8) {
  // The weights add up to 256, and the shift of 8 passed with the kernel divides by 256, so a flat
  // area keeps its value. Changing a weight means keeping that sum.
  int binomial[5] = {16, 64, 96, 64, 16};
  float smooth[3] = {0.25f, 0.5f, 0.25f};
  // Half the difference of the two neighbours: on a ramp of 10, 20, 30 the middle sample gives a
  // slope of magnitude 10. The smoothing weights above add up to 1.
  float difference[3] = {0.5f, 0.0f, -0.5f};
  binomialX = ojrxCreateConvKernel(5, 1, 2, 0, binomial, 8);
  binomialY = ojrxCreateConvKernel(1, 5, 0, 2, binomial, 8);
  smoothX = ojrxCreateConvKernelFP(3, 1, 1, 0, smooth);
  smoothY = ojrxCreateConvKernelFP(1, 3, 0, 1, smooth);
  diffX = ojrxCreateConvKernelFP(3, 1, 1, 0, difference);
  diffY = ojrxCreateConvKernelFP(1, 3, 0, 1, difference);

  lumaCurrent = create16bitHeader(width, height, 1, 1);
  lumaPrevious = create16bitHeader(width, height, 1, 1);
  work16A = create16bitHeader(width, height, 1, 1);
  work16B = create16bitHeader(width, height, 1, 1);
  // Made without pixels, as allocate is 0: their imageData is pointed at callers' buffers later.
  rgbHeader0 = create8bitRGBHeader(width, height, 0, 0, align8);
  rgbHeader1 = create8bitRGBHeader(width, height, 0, 0, align8);
  rgbHeader2 = create8bitRGBHeader(width, height, 0, 0, align8);
  for (_IplImage** image :
       {&gradX, &gradY, &gradT, &floatA, &floatB, &floatTemp, &floatAx, &floatBx, &floatAy, &floatBy}) {
    *image = createFloatHeader(width, height, 1, 1);
  }
  const bool made = binomialX && binomialY && smoothX && smoothY && diffX && diffY && lumaCurrent && lumaPrevious &&
                    work16A && work16B && rgbHeader0 && rgbHeader1 && rgbHeader2 && gradX && gradY && gradT && floatA &&
                    floatB && floatTemp && floatAx && floatBx && floatAy && floatBy;
  if (!made) {
    status = -1;
    return;
  }
  frameROI = ojrxCreateROI(0, 0, 0, 1, 1);
  workROI = ojrxCreateROI(0, 0, 0, 1, 1);
  if (!frameROI || !workROI) {
    status = -1;
    return;
  }
  // Level 0 is already half the frame, whose full size the luma images hold. A frame of 720 x 486
  // gives 360 x 243, then 180 x 122, the odd height rounded up.
  int level_width = width, level_height = height;
  for (int level = 0; level < 6; ++level) {
    level_width = Halved(level_width);
    level_height = Halved(level_height);
    pyrPrevious[level] = create16bitHeader(level_width, level_height, 1, 1);
    pyrCurrent[level] = create16bitHeader(level_width, level_height, 1, 1);
    pyrFlowU[level] = createFloatHeader(level_width, level_height, 1, 1);
    pyrFlowV[level] = createFloatHeader(level_width, level_height, 1, 1);
    pyrROI[level] = ojrxCreateROI(0, 0, 0, level_width, level_height);
    if (!pyrPrevious[level] || !pyrCurrent[level] || !pyrFlowU[level] || !pyrFlowV[level] || !pyrROI[level]) {
      status = -1;
      return;
    }
  }
  ojrxInitialize();
  // Room for two side samples per row and two full rows, which is the most that fillImgBorder
  // walks through. The sum is taken in 64 bits so that large sizes cannot overflow an int.
  const int64_t edges = 2 * (int64_t{width} + height);
  // The trailing parentheses clear the store, so the first frame's border is averaged with 0 and
  // comes out at half its edge value.
  edgeStore = edges > 0 ? new (std::nothrow) uint16_t[static_cast<size_t>(edges)]() : nullptr;
  nameBuffer = new (std::nothrow) char[kNameBufferSize]();
  dumpDirectory = new (std::nothrow) char[kDirectorySize]();
  if (!edgeStore || !nameBuffer || !dumpDirectory) {
    status = -1;
    return;
  }
  std::strcpy(dumpDirectory, ".");
}

MotionEstimator::~MotionEstimator() {
  // These headers point at pixels that belong to callers, so they are released with 1, where the
  // images that own their pixels take 3.
  for (_IplImage* header : {rgbHeader0, rgbHeader1, rgbHeader2}) ojrxDeallocate(header, 1);
  for (_IplImage* image : {lumaCurrent, lumaPrevious, work16A, work16B, gradX, gradY, gradT, floatA, floatB, floatTemp,
                           floatAx, floatBx, floatAy, floatBy}) {
    ojrxDeallocate(image, 3);
  }
  for (int level = 0; level < 6; ++level) {
    for (_IplImage* image : {pyrPrevious[level], pyrCurrent[level], pyrFlowU[level], pyrFlowV[level]}) {
      ojrxDeallocate(image, 3);
    }
    ojrxDeleteROI(pyrROI[level]);
  }
  ojrxDeleteROI(frameROI);
  ojrxDeleteROI(workROI);
  for (_IplConvKernel* kernel : {binomialX, binomialY}) {
    if (kernel) ojrxDeleteConvKernel(kernel);
  }
  for (_IplConvKernelFP* kernel : {smoothX, smoothY, diffX, diffY}) {
    if (kernel) ojrxDeleteConvKernelFP(kernel);
  }
  delete[] edgeStore;
  delete[] nameBuffer;
  delete[] dumpDirectory;
}

// Returns either an image ready for use or null, with nothing left allocated in the failing case.
// With allocate at 0 the header comes back without pixels, and the caller has to set imageData
// before use.
_IplImage* MotionEstimator::setupHeader(int width, int height, int channels, int alphaChannel, int depth,
                                        const char* colorModel, const char* channelSeq, int allocate, int clear,
                                        int align) {
  _IplImage* image = ojrxCreateImageHeader(channels, alphaChannel, depth, colorModel, channelSeq, 0, 0, align, width,
                                           height, nullptr, nullptr, nullptr, nullptr);
  if (!image) return nullptr;
  ojrxSetBorderMode(image, 1, 15, 0);
  if (!allocate) return image;
  // Depth 32 means float samples here and needs the floating-point allocator. The other depths,
  // signed 16-bit included, take the integer one.
  if (depth == 32) {
    ojrxAllocateImageFP(image, 0, 0.0f);
  } else {
    ojrxAllocateImage(image, 0, 0);
  }
  // A failed pixel allocation shows only as a null imageData, so the header is given back here.
  if (!image->imageData) {
    ojrxDeallocate(image, 31);
    return nullptr;
  }
  // The records' blocks come cleared, which is what `clear` asks for.
  static_cast<void>(clear);
  return image;
}

_IplImage* MotionEstimator::create8bitRGBHeader(int width, int height, int allocate, int clear, bool align_to_8) {
  // The bytes lie in the order B, G, R, A, which the luma weights in setNextImage rely on. The
  // alignment of 8 goes with the pointer check made there under align8.
  return setupHeader(width, height, 4, 4, 8, "RGBA", "BGRA", allocate, clear, align_to_8 ? 8 : 4);
}
_IplImage* MotionEstimator::create16bitHeader(int width, int height, int allocate, int clear) {
  return setupHeader(width, height, 1, 0, 16, "GRAY", "GRAY", allocate, clear, 8);
}
_IplImage* MotionEstimator::create16bitHeaderS(int width, int height, int allocate, int clear) {
  return setupHeader(width, height, 1, 0, kIplDepthSigned16, "GRAY", "GRAY", allocate, clear, 8);
}
_IplImage* MotionEstimator::create8bitHeader(int width, int height, int allocate, int clear) {
  return setupHeader(width, height, 1, 0, 8, "GRAY", "GRAY", allocate, clear, 8);
}
_IplImage* MotionEstimator::createFloatHeader(int width, int height, int allocate, int clear) {
  return setupHeader(width, height, 1, 0, 32, "GRAY", "GRAY", allocate, clear, 8);
}

int MotionEstimator::setDumpFile(bool on) {
  dumpFrames = on;
  return 0;
}

// Replaces the border of both luma images by the mean of the nearest inner samples of this frame
// and of the last one. Writing one value to both leaves no difference between the frames there.
// The field argument is not read: fieldType decides.
int MotionEstimator::fillImgBorder(OF_FIELD_TYPE) {
  if (status != 0) return 0;
  const int width = frameWidth, height = frameHeight;
  if (width < 1 || height < 1) return 0;
  int top = borderTop, bottom = borderBottom;
  // Borders are given in frame lines, and a field has half of them, rounded up: 5 lines become 3.
  if (fieldType != OF_FRAME) {
    top = top / 2 + top % 2;
    bottom = bottom / 2 + bottom % 2;
  }
  const int left = std::clamp(borderLeft, 0, width), right = std::clamp(borderRight, 0, width);
  top = std::clamp(top, 0, height);
  bottom = std::clamp(bottom, 0, height);
  const auto at = [](_IplImage* image, int x, int y) -> uint16_t& { return RowOf<uint16_t>(*image, y)[x]; };
  // Keeps the inner column inside the image even when a side border takes up the whole width.
  const auto column = [width](int x) { return std::clamp(x, 0, width - 1); };
  uint16_t* store = edgeStore;
  // Each inner row uses two store entries, left then right, and the top and bottom rows follow
  // directly after. Entries of successive calls therefore match only while the borders stay the
  // same.
  for (int y = top; y <= height - bottom - 1; ++y, store += 2) {
    const uint16_t inner_left = at(lumaCurrent, column(left), y);
    const uint16_t mean_left = static_cast<uint16_t>((store[0] + inner_left) >> 1);
    // The raw sample is kept, not the mean, so a frame influences only its own border and the next
    // one's.
    store[0] = inner_left;
    for (int x = 0; x < left; ++x) at(lumaCurrent, x, y) = at(lumaPrevious, x, y) = mean_left;
    const uint16_t inner_right = at(lumaCurrent, column(width - right - 1), y);
    const uint16_t mean_right = static_cast<uint16_t>((store[1] + inner_right) >> 1);
    store[1] = inner_right;
    for (int x = width - right; x < width; ++x) at(lumaCurrent, x, y) = at(lumaPrevious, x, y) = mean_right;
  }
  // Row 0 of work16A serves as scratch here, so its former content is lost.
  uint16_t* row = RowOf<uint16_t>(*work16A, 0);
  const int inner_first = std::min(left, width - 1), inner_last = std::max(width - right - 1, inner_first);
  const auto fill_rows = [&](int source_row, int first, int end) {
    source_row = std::clamp(source_row, 0, height - 1);
    for (int x = 0; x < width; ++x, ++store) {
      // The store takes the nearest inner sample even for columns in the side borders, because
      // those columns of lumaCurrent already hold a mean from the loop above.
      row[x] = static_cast<uint16_t>((at(lumaCurrent, x, source_row) + *store) >> 1);
      *store = at(lumaCurrent, std::clamp(x, inner_first, inner_last), source_row);
    }
    for (int y = first; y < end; ++y) {
      std::memcpy(RowOf<uint16_t>(*lumaCurrent, y), row, sizeof(uint16_t) * width);
      std::memcpy(RowOf<uint16_t>(*lumaPrevious, y), row, sizeof(uint16_t) * width);
    }
  };
  // Must come after the side loop: the source rows have to carry their filled sides for the
  // corners to be covered, and store has to stand just past the side entries.
  fill_rows(top, 0, top);
  fill_rows(height - bottom - 1, height - bottom, height);
  return 0;
}

// Takes tightly packed rows of four-byte pixels. A positive edgeWeight blends gradient strength
// into the luma, and 0 leaves the luma plain.
int MotionEstimator::setNextImage(unsigned char* frame, OF_FIELD_TYPE field, double edgeWeight) {
  frameTiming.start = Microseconds();
  // Only the pointers change places: the last frame becomes the previous one without a copy, and
  // the older buffer is overwritten below.
  std::swap(lumaCurrent, lumaPrevious);
  ++framesSinceFlow;
  if (status != 0 || !frame || (align8 && reinterpret_cast<uintptr_t>(frame) % 8 != 0)) return -1;
  rgbHeader1->imageData = reinterpret_cast<char*>(frame);
  const int width = frameWidth;
  ForEachRegionRow(runSettings, {0, 0, width, frameHeight}, [&](int y) {
    const uint8_t* in = frame + int64_t{4} * width * y;
    uint16_t* out = RowOf<uint16_t>(*lumaCurrent, y);
    // The weights add up to 256, so the luma is the 8-bit value scaled by 256: white gives 255 *
    // 256 = 65280, which still fits 16 bits.
    for (int x = 0; x < width; ++x, in += 4) out[x] = static_cast<uint16_t>(29 * in[0] + 150 * in[1] + 77 * in[2]);
  });
  if (edgeWeight > 0) {
    convertFixedToFloat(floatA, lumaCurrent);
    // Both derivatives start from the same float copy in floatA. The one along x goes to floatB
    // and the one along y to floatTemp.
    ConvolveSep2DFP(runSettings, floatA, floatB, floatAy, diffX, nullptr, false);
    ConvolveSep2DFP(runSettings, floatA, floatTemp, floatAy, nullptr, diffY, false);
    const Region region = RegionOf(*lumaCurrent);
    ForEachRegionRow(runSettings, region, [&](int y) {
      uint16_t* luma = RowOf<uint16_t>(*lumaCurrent, y);
      const float* gx = RowOf<const float>(*floatB, y);
      const float* gy = RowOf<const float>(*floatTemp, y);
      for (int x = region.x0; x < region.x1; ++x) {
        const double value =
            (std::fabs(gx[x]) + std::fabs(gy[x])) * (512 * edgeWeight) + 0.5 + luma[x] * (1 - edgeWeight);
        // The 0.5 added above makes the truncation round to nearest. The clamp is needed because a
        // strong gradient can push the sum past 65535.
        luma[x] = static_cast<uint16_t>(std::clamp<int64_t>(TruncSaturate<int64_t>(value), 0, 65535));
      }
    });
  }
  // Runs after the edge blend, so that the border is averaged from the luma that is finally kept.
  fillImgBorder(field);
  if (dumpFrames) {
    const struct {
      const char* format;
      _IplImage* image;
    } dumps[3] = {{"SNIC%d.raw", lumaCurrent}, {"SNIP%d.raw", lumaPrevious}, {"SNIRGB%d.raw", rgbHeader1}};
    for (const auto& dump : dumps) {
      std::snprintf(nameBuffer, kNameBufferSize, dump.format, frameCounter);
      dumpImgFile(dump.image, nameBuffer, 1, nullptr, nullptr);
    }
  }
  ++frameCounter;
  RecordTiming(frameTiming);
  return 0;
}

// Takes luma that is already 16 bits wide, so neither conversion nor edge blend takes place.
int MotionEstimator::setNextImage(unsigned short* frame, OF_FIELD_TYPE field) {
  frameTiming.start = Microseconds();
  std::swap(lumaCurrent, lumaPrevious);
  ++framesSinceFlow;
  if (status != 0 || !frame || (align8 && reinterpret_cast<uintptr_t>(frame) % 8 != 0)) return -1;
  for (int y = 0; y < frameHeight; ++y) {
    // Copied row by row because the caller's rows are packed while those of the image may be
    // padded for alignment.
    std::memcpy(RowOf<uint16_t>(*lumaCurrent, y), frame + int64_t{frameWidth} * y, sizeof(uint16_t) * frameWidth);
  }
  fillImgBorder(field);
  if (dumpFrames) {
    std::snprintf(nameBuffer, kNameBufferSize, "SNI%d.raw", frameCounter);
    dumpImgFile(lumaCurrent, nameBuffer, 1, nullptr, nullptr);
  }
  ++frameCounter;
  RecordTiming(frameTiming);
  return 0;
}
