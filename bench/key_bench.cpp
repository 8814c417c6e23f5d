/*
 * Times the keyers and the spill correction on frames of noise. Each body gives its keyer a key
 * colour or curve and then calls TimeEffect, which verifies the keyer, so every setting has to be
 * made before that call. The three jobs at the end share TimeBlueKey, because they run one class
 * with different key types.
 */
#include <memory>

#include "bench.h"
#include "jx/key/blue_green_keyer.h"
#include "jx/key/chroma_keyer_adapters.h"
#include "jx/key/chroma_keyer_yuv.h"
#include "jx/key/dyadic_keyers.h"
#include "jx/key/spill_correction.h"
#include "jx/key/yuv_keyer.h"

namespace jxbench {
namespace {

const Job kLumaKeyRgba("luma_key_rgba8", Threads::kParallel, [](Timer& timer) {
  // The same curve as in the YCC job below, so those two figures differ by format alone.
  koJXDyadicLumaKeyer keyer;
  keyer.SetLumaCurve(0.5, 0.1, 0.1);
  timer.TimeEffect(keyer, OXELUID_RGBA_RAW_32);
});

const Job kLumaKeyYcc("luma_key_ycca8", Threads::kParallel, [](Timer& timer) {
  koJXDyadicLumaKeyer keyer;
  keyer.SetLumaCurve(0.5, 0.1, 0.1);
  timer.TimeEffect(keyer, OXELUID_CbYCrYA_24);
});

const Job kSpectraKey("spectra_key_ycca8", Threads::kParallel, [](Timer& timer) {
  // The keyer gets a bare pointer to these tables, so they are declared first and are destroyed
  // after it.
  const auto tables = std::make_unique<koJXSpectraTables>();
  tables->m_KeyParams.m_KeyColor = koJXColor(0, 0, 1);
  tables->m_KeyParams.m_HueWidth = 40;
  // Comes after the key colour and hue width are set, since it works from the parameters present
  // at the time of the call.
  tables->CalcParams(true);
  koJXDyadicSpectraKeyer keyer;
  keyer.m_SpectraTables = tables.get();
  timer.TimeEffect(keyer, OXELUID_CbYCrYA_24);
});

const Job kYuvKey("yuv_key_ycc422", Threads::kParallel, [](Timer& timer) {
  koJXYUVKeyer keyer;
  keyer.SetKeyColor(koJXColor(0, 0, 1));
  keyer.SetCoefficients(1, 1, 0);
  // The crop box spans the full frame, so no pixels are left out of the work.
  keyer.SetCropBox({0, 0, kWidth, kHeight});
  timer.TimeEffect(keyer, OXELUID_CbYCrY_16);
});

const Job kSpillChroma("spill_chroma_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXSpillCorrection spill;
  spill.m_Method = 1;
  spill.m_KeyColor = koJXColor(0, 0, 1);
  spill.m_Gain = 4;
  timer.TimeEffect(spill, OXELUID_RGBA_RAW_32);
});

const Job kBlueGreenKey("blue_green_key_rgba8", Threads::kParallel, [](Timer& timer) {
  koJXBlueGreenKeyer keyer;
  // A mostly green key, unlike the pure blue of the other jobs that set a key colour.
  keyer.SetKeyColor(koJXColor(0, 0.8, 0.2));
  keyer.SetC0(1);
  keyer.SetC1(0.5);
  timer.TimeEffect(keyer, OXELUID_RGBA_RAW_32);
});

const Job kChromaKeyerYuvSpill("chroma_keyer_yuv_spill", Threads::kParallel, [](Timer& timer) {
  koJXChromaKeyerYUV keyer;
  keyer.SetKeyColor(koJXColor(0, 0, 1));
  keyer.SetKeyAngleTolerance(40);
  keyer.SetKeyLiftAndGain(0.1, 0.3);
  // Switches spill handling on, so the figure covers the key and the spill work together.
  keyer.SetApplySpill(1);
  keyer.SetSpillAngleTolerance(80);
  keyer.SetCropBox({0, 0, kWidth, kHeight});
  timer.TimeEffect(keyer, OXELUID_CbYCrY_16);
});

/// Times the chroma keyer with the key of `type` about pure blue, once `setup` has given it the key's own settings.
template <class Setup>
void TimeBlueKey(Timer& timer, int type, const _hmwUID& format, Setup setup) {
  koJXDyadicChromaKeyer keyer;
  keyer.KeyType = type;
  keyer.KeyColor = koJXColor(0, 0, 1);
  // Runs after the type and colour are set, so a setup may override them, and before TimeEffect
  // verifies the keyer. Each key type reads settings of its own, which is why the callers fill in
  // different fields.
  setup(keyer);
  timer.TimeEffect(keyer, format);
}

const Job kChromaAngleKey("chroma_angle_key_ycc422", Threads::kParallel, [](Timer& timer) {
  TimeBlueKey(timer, 1, OXELUID_CbYCrY_16, [](koJXDyadicChromaKeyer& keyer) {
    keyer.KeyAngle = 40;
    keyer.Gain = 2;
  });
});

const Job kChromaDistanceKey("chroma_distance_key_rgba8", Threads::kParallel, [](Timer& timer) {
  TimeBlueKey(timer, 5, OXELUID_RGBA_RAW_32, [](koJXDyadicChromaKeyer& keyer) {
    keyer.Gain = 0.2;
    keyer.Softness = 0.2;
  });
});

const Job kSpectraWedgeKey("spectra_wedge_key_ycca_float", Threads::kParallel, [](Timer& timer) {
  TimeBlueKey(timer, 7, OXELUID_CbYCrYA_FLOAT, [](koJXDyadicChromaKeyer& keyer) {
    keyer.HueWidth = 40;
    keyer.PivotPosition = 0.3;
    keyer.InnerEdgePosition = 0.5;
    keyer.KeyDepth = 0.5;
    keyer.Level = 0.5;
    keyer.GainReduction = 0.5;
    keyer.DarkChromaBoost = 0.3;
  });
});

}  // namespace
}  // namespace jxbench
