// What the analysis tools do with an image that a careless host describes by a format whose pixels have no size.
#include "jx/analysis/corner_detector.h"
#include "jx/analysis/edge_snapper.h"
#include "jx/analysis/image_stats.h"
#include "jx/analysis/pattern_recognizer.h"
#include "support/frame.h"
#include "support/status.h"

namespace jxtest {
namespace {

TEST(CarelessHost, AnImageWhosePixelsHaveNoSizeIsRefusedAsSuch) {
  for (const _hmwUID* format : {&OXELUID_MONO_JPEG_8, &OXELUID_NULL}) {
    const Frame frame = Frame::Noise(OXELUID_RGBA_RAW_32, 16, 12);
    const Frame good = Frame::Noise(OXELUID_RGBA_RAW_32, 16, 12);
    Redescribe(frame, *format);

    koJXCornerDetector detector;
    detector.SetInputImage(frame);
    koJXEdgeSnapper snapper;
    snapper.SetInputImg(frame);
    snapper.SetCoordinates(8, 6);
    koJXImageStats stats;
    stats.SetImage(frame);
    koJXLPMetric metric;
    metric.SetNorm(1);
    // The metric gets the redescribed image as its search area, the correlation as its model, so a
    // check missing on either side would show. The other image of each pair keeps its good format,
    // which leaves one cause for the refusal.
    metric.SetModel(1, 1, 4, 4, good);
    metric.SetSearchArea(0, 0, 16, 12, frame);
    koJXCrossCorrelation correlation;
    correlation.SetModel(1, 1, 4, 4, frame);
    correlation.SetSearchArea(0, 0, 16, 12, good);
    for (koJXProcessor* effect : std::initializer_list<koJXProcessor*>{&detector, &snapper, &metric, &correlation}) {
      // Both calls go to the same object, so Execute must report the code again after Verify has
      // already refused.
      EXPECT_EQ(VerifyError(*effect), oxelErrFormatNotSupported) << effect->GetActualClassName();
      EXPECT_EQ(ExecuteError(*effect), oxelErrFormatNotSupported) << effect->GetActualClassName();
    }
    EXPECT_EQ(VerifyError(stats), oxelErrFormatNotSupported);
    double mean[4];
    // The return value says only that the call failed; the cause has to be read from GetLastError
    // afterwards.
    EXPECT_EQ(stats.GetMean(mean, mean + 1, mean + 2, mean + 3), oxelFailure);
    EXPECT_EQ(stats.GetLastError().GetErrorCode(), unsigned(oxelErrFormatNotSupported));
  }
}

}  // namespace
}  // namespace jxtest
