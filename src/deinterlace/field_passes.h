// The passes that both deinterlacers run: the copy of each output's main field, and the making of the field it lacks.
#pragma once

#include <cstddef>
#include <type_traits>

#include "deinterlace/adaptive_kernels.h"
#include "deinterlace/line_kernels.h"
#include "jx/base/geometry.h"
#include "jx/base/interface_ptr.h"
#include "jx/deinterlace/deinterlace.h"
#include "jx/image/image_view.h"
#include "jx/processor/row_runner.h"
#include "processor/refusal.h"

namespace kojx::deinterlace {

/// When a deinterlacer reads an input that is also an output from a working copy.
enum class CopyRule {
  kWhenOverlapping,  ///< Whenever the rows that it reads overlap the output region.
  /// The same, but not when the input, unshifted, is the only output: then each row is read before it is written.
  kUnlessAloneInPlace,
};

/// How a deinterlacer runs: what differs between the two.
struct Policy {
  bool parallel = true;                   ///< Spreads the rows of each pass over threads.
  bool parallel_unless_observed = false;  ///< Else spreads them only where nothing can see their order.
  bool fill_on_processor_threads = true;  ///< Fills with the processor's concurrency, else with 0.
  CopyRule copy_rule = CopyRule::kWhenOverlapping;
  bool advanced = false;  ///< Takes the motion-mask mode, which compares with both comparison images.
};

/// The images and settings of a deinterlacer, as its class holds them.
struct Frames {
  IWGImage* input = nullptr;
  IWGImage* output_a = nullptr;
  IWGImage* output_b = nullptr;
  IWGImage* comparison_a = nullptr;
  IWGImage* comparison_b = nullptr;
  koJXDeinterlaceMode mode = koJXDeinterlaceModeCopyAltField;
  double min_threshold = 0;
  double max_threshold = 0;
  koJXBbox2l roi;
  koJXVector2l output_offset;
};

/// oxelErrNone, or the code of the first thing that the deinterlacer could not run. `verifying` leaves the input and
/// output A to the base's Verify, and adds the checks of koJXVerifyROIAndMask on output B.
int CheckFrames(const Policy& policy, const Frames& frames, bool verifying);

/// Where a run lies, from the base's region preparation.
struct Placement {
  koJXBbox2l clip;           ///< The processed region, in input coordinates.
  koJXBbox2l output_region;  ///< The ROI at the output offset.
  int shift_x = 0;
  int shift_y = 0;
  unsigned processing_mode = 0;
};

/// The views and images that the preparation of a run sets, members of the class.
struct Bindings {
  koJXImageHelper& input;
  koJXImageHelper& comparison_a;
  koJXImageHelper& comparison_b;
  koJXImageHelper& motion_a;
  koJXImageHelper& motion_b;
  iptr<IWGImage>& input_copy;
  iptr<IWGImage>& comparison_a_copy;
  iptr<IWGImage>& comparison_b_copy;
  iptr<IWGImage>& motion_image_a;
  iptr<IWGImage>& motion_image_b;
};

/// Points the views at the input and the comparison images, or at working copies of them where a run would read rows
/// that it writes, and estimates the motion that the mode weighs by. The views take output coordinates. oxelErrNone or
/// oxelErrOutOfMemory.
int BindFrames(const Policy& policy, const Frames& frames, const Placement& placement, const Bindings& bindings);

/// Fills both outputs, where set.
void FillOutputs(const Policy& policy, const Frames& frames, const koJXColor& color, unsigned processing_mode,
                 const koJXBbox2l& region, const koJXBbox2l& hole, unsigned concurrency);

/// oxelErrNone, or oxelErrInvalidDeinterlaceMode where the motion reconstruction would run on a field that the flow
/// cannot take: the ROI reaches into the input, and a field that an output lacks is narrower or lower than 2 pixels.
int CheckFieldsToRebuild(const Frames& frames);

/// The frames of the motion reconstruction, whole: each output's main field, and for its missing field the picture
/// halfway along the optical flow between that field of its comparison image and of the input. Everything is read
/// here, before anything is written. oxelErrNone or oxelErrOutOfMemory.
int RebuildFrames(const Frames& frames, unsigned concurrency, iptr<IWGImage>& rebuilt_a, iptr<IWGImage>& rebuilt_b);

/// Copies the part of the ROI in the input, `clip`, of each rebuilt frame to `at` in its output.
void CopyRebuiltFrames(const Frames& frames, IWGImage* rebuilt_a, IWGImage* rebuilt_b, const koJXBbox2l& clip,
                       const koJXVector2l& at, unsigned processing_mode, unsigned concurrency);

/// What the passes read and write. Rows and columns are the output's; the input view has the offsets that take them
/// to the input's.
struct FieldViews {
  koJXBbox2l region;
  int shift_y = 0;
  const koJXImageHelper* input = nullptr;  ///< The input, or its working copy.
  int input_height = 0;
  const koJXImageHelper* output_a = nullptr;  ///< Keeps the even input rows. Without pixels when absent.
  const koJXImageHelper* output_b = nullptr;  ///< Keeps the odd input rows.
  size_t line_bytes = 0;                      ///< Colour bytes of one line.
  bool separate_alpha = false;                ///< Whether each line also has a line in an alpha plane.
  size_t alpha_bytes = 0;                     ///< Bytes of that line.
};

/// Each input row into the output whose main field it is.
RunStatus CopyMainField(const RunSettings& settings, const Policy& policy, const FieldViews& views);
/// Each row of the other field repeats the main-field row beside it: for output A the one above, for output B the one
/// below, or above at the end of an odd height.
RunStatus CopyAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views);
/// Each row of the other field is the average of the rows above and below, mirrored at the edges of the input.
/// `alpha` averages the alpha lines, in samples of the same type.
RunStatus InterpolateAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                              InterpolateFunction color, InterpolateFunction alpha, size_t color_count);

/// The frames against which the adaptive modes weigh each output's new rows, with the views' offsets of the input.
struct AdaptiveViews {
  const koJXImageHelper* comparison_a = nullptr;  ///< For output A; without pixels when not needed.
  const koJXImageHelper* comparison_b = nullptr;
  const koJXImageHelper* motion_a = nullptr;  ///< Mono float, one weight per input pixel; for weighing by motion.
  const koJXImageHelper* motion_b = nullptr;
};

/// The line kernel for the input's sample type and colour model; null for one that it does not take.
AdaptiveFunction FindAdaptive(oxelChannelType type, const _hmwUID& format);

/// Each row of the other field is blended from the temporal value toward the spatial one by `kernel`. `common` gives
/// the thresholds, the count and the switches; the lines are filled in for each row.
RunStatus AdaptAltField(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                        const AdaptiveViews& adaptive, AdaptiveFunction kernel,
                        const AdaptiveInterpolateAttributes& common, const LineFacts& facts);

/// The facts of a run on `input`: `threshold` weighs by the difference from the comparison image.
LineFacts FactsOf(IWGImage* input, bool threshold);

/// Opaque blue in a format: for 4:2:2 a pair of four samples and an alpha sample.
struct PairColor {
  explicit PairColor(const _hmwUID& format);
  alignas(16) unsigned char samples[40] = {};
};

/// The views of the passes over `region`, whose alpha lines follow output A's format, or B's without A.
FieldViews ViewsOf(const koJXBbox2l& region, int shift_y, const koJXImageHelper& input, const koJXImageHelper& output_a,
                   const koJXImageHelper& output_b, int line_bytes);

/// Draws one line of the show; the second argument is opaque blue in the input's format, for 4:2:2.
using ShowFunction = void (*)(const AdaptiveInterpolateAttributes&, const LineFacts&, const void*);

/// The show kernel for the input's sample type and colour model; null for one that it does not take.
ShowFunction FindShow(oxelChannelType type, const _hmwUID& format);

/// Draws the measure of the adaptive modes into every row of both outputs, instead of deinterlacing.
RunStatus ShowFields(const RunSettings& settings, const Policy& policy, const FieldViews& views,
                     const AdaptiveViews& adaptive, ShowFunction kernel, const AdaptiveInterpolateAttributes& common,
                     const LineFacts& facts, const void* pair_color);

/// All that the passes of one run read.
struct RunViews {
  FieldViews fields;
  AdaptiveViews adaptive;
  IWGImage* input = nullptr;  ///< Its format and sample type choose the kernels.
  koJXDeinterlaceMode mode = koJXDeinterlaceModeCopyAltField;
  double min_threshold = 0;
  double max_threshold = 0;
  bool sse2 = false;
};

/// The other field of each output in modes 12, 13 and 14.
RunStatus MakeAltField(const RunSettings& settings, const Policy& policy, const RunViews& run);
/// The show of modes 15 and 16.
RunStatus ShowMeasure(const RunSettings& settings, const Policy& policy, const RunViews& run);

/// The average of two lines of `count` samples of the input's type, on the SSE2 path when `sse2` is set. Any other
/// type, no input or a negative count writes nothing.
void InterpolateInputLine(IWGImage* input, bool sse2, void* line0, void* line1, void* out, int count);

/// One line of the show, of mode 15 from `comparison` when `mode` is 15, else of mode 16 from `motion`: `count`
/// samples of the input's type and colour model, with the thresholds `low` and `high`. `output_alpha` is written for
/// 4:2:2 with a separate alpha plane when it is set. Any other sample type or colour model, no input or a negative
/// count writes nothing.
void ShowLine(IWGImage* input, koJXDeinterlaceMode mode, double low, double high, void* line, void* comparison,
              float* motion, void* output, void* output_alpha, int count);

/// What both deinterlacers do alike with their members, which are named the same in each; a friend of both classes.
struct Deinterlacer {
  template <class Effect>
  static Frames FramesOf(const Effect& effect) {
    return {.input = effect.m_pInputImg,
            .output_a = effect.m_pOutputImg,
            .output_b = effect.m_pOutputImgB,
            .comparison_a = effect.m_pCompImgA,
            .comparison_b = effect.m_pCompImgB,
            .mode = effect.m_eMode,
            .min_threshold = effect.m_dfMinThreshold,
            .max_threshold = effect.m_dfMaxThreshold,
            .roi = effect.m_oROI,
            .output_offset = effect.m_oOutputOffset};
  }

  template <class Effect>
  static RunViews ViewsOfRun(const Effect& effect) {
    return {.fields = ViewsOf(effect.m_oEffectRegion, effect.m_nShiftY, effect.m_oInputHelper, effect.m_oOutputAHelper,
                              effect.m_oOutputBHelper, effect.m_nLineByteCount),
            .adaptive = {.comparison_a = &effect.m_oCompAHelper,
                         .comparison_b = &effect.m_oCompBHelper,
                         .motion_a = &effect.m_oMotionAHelper,
                         .motion_b = &effect.m_oMotionBHelper},
            .input = effect.m_pInputImg,
            .mode = effect.m_eMode,
            .min_threshold = effect.m_dfMinThreshold,
            .max_threshold = effect.m_dfMaxThreshold,
            .sse2 = effect.m_bUseSSE2 != 0};
  }

  /// Execute's checks, before anything is written: `checked`, the effect's own checks of its images and settings, which
  /// recorded their code, and then the refusal of a motion reconstruction on fields that the flow cannot take. A call
  /// that they refuse records the code that Verify gives it: Execute runs some calls that Verify refuses (a region
  /// that cuts 4:2:2 pairs, an empty region placed beside an output, a mode without every channel), and checks in an
  /// order of its own, so where such a call is refused for another cause, Verify's first cause is another.
  template <class Effect>
  static int CheckRun(Effect& effect, int checked) {
    if (checked == oxelSuccess) checked = effect.FailIf(CheckFieldsToRebuild(effect.FramesOf()));
    return checked == oxelSuccess ? oxelSuccess : processor::RefuseAsVerifyDoes(effect, checked);
  }

  /// The preparation of a run whose regions are prepared and not empty: binds the frames as BindFrames does, points
  /// the output views at the outputs, and sets the first line's parity and the colour bytes of a line; in the motion
  /// reconstruction, makes the rebuilt frames, before the fill writes the outputs. oxelSuccess, or the effect's failure
  /// with BindFrames's or RebuildFrames's code.
  template <class Effect>
  static int BindRun(Effect& effect, const Policy& policy) {
    const koJXBbox2l clip = effect.ClipInInput();
    const Placement placement = {.clip = clip,
                                 .output_region = effect.m_oOutputRegion,
                                 .shift_x = effect.m_nShiftX,
                                 .shift_y = effect.m_nShiftY,
                                 .processing_mode = effect.m_nProcessingMode};
    const Bindings bindings = {effect.m_oInputHelper,   effect.m_oCompAHelper,   effect.m_oCompBHelper,
                               effect.m_oMotionAHelper, effect.m_oMotionBHelper, effect.m_pInputCopy,
                               effect.m_pCompACopy,     effect.m_pCompBCopy,     effect.m_pMotionImageA,
                               effect.m_pMotionImageB};
    if (const int code = BindFrames(policy, effect.FramesOf(), placement, bindings)) return effect.Fail(code);
    effect.m_oOutputAHelper = koJXImageHelper(effect.m_pOutputImg);
    effect.m_oOutputBHelper = koJXImageHelper(effect.m_pOutputImgB);
    effect.m_bFirstLineEven = clip.offset.y % 2 == 0;
    effect.m_nLineByteCount = effect.m_oInputHelper.m_PixelStep * clip.size.x;
    if (effect.m_eMode != koJXDeinterlaceModeMotionReconstruction) return oxelSuccess;
    return effect.FailIf(
        RebuildFrames(effect.FramesOf(), effect.m_nProcessingConcurrency, effect.rebuilt_a_, effect.rebuilt_b_));
  }

  /// The motion reconstruction, from the frames that BindRun made, for the effect's DoEffectMotionReconstruction.
  template <class Effect>
  static int Rebuild(Effect& effect) {
    CopyRebuiltFrames(effect.FramesOf(), effect.rebuilt_a_, effect.rebuilt_b_, effect.ClipInInput(),
                      effect.m_oProcessedRegion.offset, effect.m_nProcessingMode, effect.m_nProcessingConcurrency);
    return oxelSuccess;
  }

  /// Drops the working copies, motion images and rebuilt frames of a run.
  template <class Effect>
  static void ReleaseRunImages(Effect& effect) {
    for (iptr<IWGImage>* image :
         {&effect.m_pInputCopy, &effect.m_pCompACopy, &effect.m_pCompBCopy, &effect.m_pMotionImageA,
          &effect.m_pMotionImageB, &effect.rebuilt_a_, &effect.rebuilt_b_}) {
      image->Reset();
    }
  }

  /// The passes of the effect's mode, for its DoEffect. The code of a pass that returns one is DoEffect's; a pass
  /// that returns none records its failure itself.
  template <class Effect>
  static int RunPasses(Effect& effect) {
    const koJXDeinterlaceMode mode = effect.m_eMode;
    if (mode == koJXDeinterlaceModeMotionReconstruction) return effect.DoEffectMotionReconstruction();
    if (mode == koJXDeinterlaceModeAdaptiveShow || mode == koJXDeinterlaceModeMotionAdaptiveShow) {
      effect.DoEffectAdaptiveShow();
      return oxelSuccess;
    }
    effect.DoEffectCopyMainField();
    if (effect.IsInterrupted()) return oxelSuccess;
    if (mode == koJXDeinterlaceModeCopyAltField) {
      effect.DoEffectCopyAltField();
      return oxelSuccess;
    }
    if constexpr (std::is_void_v<decltype(effect.DoEffectInterpolateAltField())>) {
      effect.DoEffectInterpolateAltField();
      return oxelSuccess;
    } else {
      return effect.DoEffectInterpolateAltField();
    }
  }
};

}  // namespace kojx::deinterlace
