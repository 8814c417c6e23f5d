// The class map of the motion-mask mode: for each moving pixel of the ROI, the class whose filter makes its new value,
// from the pattern of brighter and darker regions in a window on the four rows of the kept field around it.
#include <cstdint>
#include <type_traits>

#include "deinterlace/field_rows.h"
#include "deinterlace/lut_record.h"
#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/pixel/sample_traits.h"

using namespace kojx;
using namespace kojx::deinterlace;

namespace {

/// Writes the class of each pixel of `region` into `itype_image`. The brightness is read in `source`: a luma image of
/// the widened region for RGB, whose ROI starts at the margins, or the 4:2:2 input, whose ROI is `region`.
template <class Sample>
void ComputeItype(IWGImage* itype_image, IWGImage* source, IWGImage* mask_image, LUTParameters* lut, koJXBbox2l region,
                  koJXVector2l horizontal_margins, koJXVector2l vertical_margins) {
  const LUTParameters& record = *lut;
  const int middle = MiddleClass(record.classCount);
  const koJXImageHelper from(source), mask(mask_image), to(itype_image);
  const int source_width = from.m_Width, source_height = from.m_Height;
  const _hmwUID format = from.GetFormat();
  const bool rgb = oxelIsFormatRGB(format) != 0;
  koJXVector2l origin = {horizontal_margins.x, vertical_margins.x};
  int pixel_step = 4, brightness = 0, memory_direction = record.rowDirection < 0 ? -1 : 1;
  if (!rgb) {
    lut->alternateYUV = oxelIsFormatAlternateYUV(format) ? 1 : 0;
    origin = region.offset;
    pixel_step = 2, brightness = lut->alternateYUV, memory_direction = 1;
  }
  // A line offset steps through memory as the line step does in a frame without padding, which in the rows of a view
  // is down or up as the format stores them.
  const int direction = from.m_bTopDown ? -memory_direction : memory_direction;
  const WindowReach reach = ReachOf(record);
  const int width = record.windowWidth;

  for (int i = 0; i < region.size.y; ++i) {
    const float* moving = mask.PixelAs<const float>(horizontal_margins.x, vertical_margins.x + i);
    unsigned char* types = to.PixelAs<unsigned char>(0, i);
    const int row = origin.y + i;
    const int first_row = row + direction * (direction > 0 ? reach.first_line : reach.last_line);
    const int last_row = row + direction * (direction > 0 ? reach.last_line : reach.first_line);
    const bool rows_inside = first_row >= 0 && last_row < source_height;
    const Sample* lines[7] = {};
    if (rows_inside) {
      for (int l = reach.first_line; l <= reach.last_line; ++l) {
        lines[l + 3] = from.PixelAs<const Sample>(0, row + direction * l);
      }
    }
    float sum = 0;
    bool carried = false;  // Whether `sum` is that of the pixel on the left.
    for (int j = 0; j < region.size.x; ++j) {
      const int column = origin.x + j;
      const auto brightness_at = [&](int column_offset, int line_offset) {
        return float(lines[line_offset + 3][size_t(column + column_offset) * size_t(pixel_step) + size_t(brightness)]);
      };
      int type = middle;
      bool classified = false;
      if (moving[j] == 0) {
        type = middle;
      } else if (i < record.halfRows) {
        type = i == 0 ? record.classCount - 1 : middle;
      } else if (i > source_height - record.halfRows) {
        type = i == source_height - 1 ? record.classCount : middle;
      } else if (j < record.halfWidth || j > region.size.x - record.halfWidth) {
        type = middle;
      } else if (rows_inside && column + reach.first_column >= 0 && column + reach.last_column < source_width) {
        if (j > record.halfWidth && moving[j - 1] != 0 && carried) {
          for (int r = 0; r < 4; ++r) {
            const int line_offset = record.cells[r * width]->lineOffset;
            const int span = record.rowSpanStart[r] + 1;
            sum += brightness_at(-span, line_offset);
            sum -= brightness_at(span - 1, line_offset);
          }
        } else {
          sum = 0;
          for (int c = 0; c < 4 * width; ++c) {
            const LUTCell& cell = *record.cells[c];
            if (cell.label != 0) sum += brightness_at(cell.columnOffset, cell.lineOffset);
          }
        }
        const float mean = sum / float(record.labelledCellCount);
        unsigned code = 0;
        for (int k = 0; k < record.regionCount; ++k) {
          const LUTCell& run = *record.runs[k];
          float run_mean = brightness_at(run.columnOffset, run.lineOffset);
          if (run.runLength > 1) {
            for (int q = 1; q < run.runLength; ++q) run_mean += brightness_at(run.columnOffset + q, run.lineOffset);
            run_mean /= float(run.runLength);
          }
          if (run_mean > mean) code |= 1u << k;
        }
        type = record.classTable[code];
        classified = true;
      }
      carried = classified;
      types[j] = static_cast<unsigned char>(type);
    }
  }
}

using ItypeFunction = void (*)(IWGImage*, IWGImage*, IWGImage*, LUTParameters*, koJXBbox2l, koJXVector2l, koJXVector2l);

ItypeFunction ItypeOf(oxelChannelType type) {
  return VisitSampleType(type, []<class Format>(Format) -> ItypeFunction { return ComputeItype<SampleOf<Format>>; });
}

}  // namespace

int koJXDeinterlaceImage::ComputeItypes() {
  const koJXBbox2l clip = ClipInInput();
  // The image of classes was made, where a run needs a new one, before anything was written.
  if (!m_pItypeImage) return Fail(oxelErrOutOfMemory);
  const ItypeFunction compute = ItypeOf(ChannelTypeOf(m_pInputImg));
  const _hmwUID format = FormatOf(m_pInputImg);
  if (!compute) return oxelSuccess;
  if (oxelIsFormatRGB(format)) {
    const koJXBbox2l whole = BoundsOf(m_pItypeImage);
    compute(m_pItypeImage, m_pLumaImages[m_nCurrentLumaSlot], m_pMotionMaskImage, m_pLutParameters, whole,
            m_oHorizontalMargins, m_oVerticalMargins);
  } else if (oxelIsFormatYCC(format)) {
    compute(m_pItypeImage, m_pInputCopy ? m_pInputCopy.Get() : m_pInputImg, m_pMotionMaskImage, m_pLutParameters, clip,
            m_oHorizontalMargins, m_oVerticalMargins);
  }
  return oxelSuccess;
}
