// The primary cruncher: its layout, its reset and its two pipelines.
#include "jx/grade/cc_cruncher.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "grade/color_matrices.h"
#include "grade/crunch/crunch_rules.h"
#include "jx/base/error_codes.h"

using namespace kojx;
using namespace kojx::grade;

namespace {

/// The groups of controls and their members, in the order in which they are asked.
struct Group {
  int id;
  int members[15];
  // Unfilled members are 0, which is itself a group id, so a loop over them must stop at this
  // count.
  int count;
};

// A member may be a group in its own right: 0 holds 1, which holds 16, which holds 17 to 24.
// IsParameterEnabled descends through these links, so no group may contain itself, directly or
// through others.
constexpr Group kGroups[] = {
    {0, {1, 74}, 2},
    {1, {2, 16, 25, 34, 43, 59, 62, 65, 68, 71}, 10},
    {2, {8, 9, 7, 6, 10, 4, 3, 5, 11, 12, 13, 14, 15}, 13},
    {16, {22, 23, 21, 20, 24, 18, 17, 19}, 8},
    {25, {31, 32, 30, 29, 33, 27, 26, 28}, 8},
    {34, {40, 41, 39, 38, 42, 36, 35, 37}, 8},
    {43, {55, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56, 57, 58}, 15},
    {59, {60, 61}, 2},
    {62, {63, 64}, 2},
    {65, {66, 67}, 2},
    {68, {69, 70}, 2},
    {71, {72, 73}, 2},
    {74, {75, 78, 81, 84}, 4},
    {75, {79, 80}, 2},
    {78, {82, 83}, 2},
    {81, {85, 86}, 2},
    {84, {76, 77}, 2},
    {87, {88, 89, 90, 91, 92, 93}, 6},
    {94, {95, 100, 105}, 3},
    {95, {96, 97, 98, 99}, 4},
    {100, {101, 102, 103, 104}, 4},
    {105, {106, 107, 108, 109}, 4},
    {135, {139, 136, 137, 138, 140}, 5},
    {141, {142, 143, 144, 145}, 4},
};

void ToIdentity(double* matrix) {
  if (!matrix) return;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, in either storage order.
  for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1 : 0;
}

void IdentityTable(uint16_t* table, int64_t size) {
  if (!table) return;
  for (int64_t i = 0; i < size; ++i) table[i] = static_cast<uint16_t>(i);
}

/// The rows of the change table of an incremental crunch.
enum Reset : unsigned {
  // A bit stands both for the outputs to be reset and for the stages that fill them again.
  kLuma = 1 << 0,
  kRgb = 1 << 1,
  kAlphaTable = 1 << 2,
  kAlphaOffsets = 1 << 3,
  kHueSat = 1 << 4,
  kAlphaGain = 1 << 5,
  kChromaMatrix = 1 << 6,
  kChannelMatrix = 1 << 7,
  kClips = 1 << 8,
  kCorrectionMode = 1 << 9,
};

struct ChangeRow {
  // Both ends of the range are included.
  int first, last;
  unsigned resets;
};

// Ranges may overlap, and a property collects the bits of every row that holds it: 92 resets the
// luma table and the chroma matrix, and 147 to 149 reset the luma, RGB, alpha offset and
// hue/saturation outputs. A new property that feeds a stage needs a row here, or an incremental
// crunch will not rerun that stage for it.
constexpr ChangeRow kChanges[] = {
    {3, 7, kLuma},
    {12, 14, kLuma},
    {17, 21, kLuma},
    {26, 30, kLuma},
    {35, 39, kLuma},
    {92, 93, kLuma},
    {140, 140, kLuma},
    {146, 149, kLuma},
    {44, 58, kRgb},
    {66, 67, kRgb},
    {69, 70, kRgb},
    {72, 73, kRgb},
    {76, 77, kRgb},
    {79, 80, kRgb},
    {82, 83, kRgb},
    {85, 86, kRgb},
    {88, 91, kRgb},
    {136, 139, kRgb},
    {147, 149, kRgb},
    {142, 145, kAlphaTable},
    {5, 5, kAlphaOffsets},
    {19, 19, kAlphaOffsets},
    {28, 28, kAlphaOffsets},
    {37, 37, kAlphaOffsets},
    {147, 149, kAlphaOffsets},
    {22, 24, kHueSat},
    {31, 33, kHueSat},
    {40, 42, kHueSat},
    {147, 149, kHueSat},
    {4, 4, kAlphaGain},
    {8, 11, kChromaMatrix},
    {92, 92, kChromaMatrix},
    {96, 99, kChannelMatrix},
    {101, 104, kChannelMatrix},
    {106, 109, kChannelMatrix},
    {60, 61, kClips},
    {63, 64, kClips},
    {15, 15, kCorrectionMode},
};

// A property in no row gives 0, so its change resets nothing and reruns no stage.
unsigned ResetsOf(int property) {
  unsigned resets = 0;
  for (const ChangeRow& row : kChanges) {
    if (property >= row.first && property <= row.last) resets |= row.resets;
  }
  return resets;
}

}  // namespace

// The level counts and table sizes start out valid for 8-bit images, before a caller chooses a
// type.
CCCruncher::CCCruncher() { CCCruncher::SetImageDataType(OXEL_CHANNEL_8BIT); }

CCCruncher::~CCCruncher() = default;

void CCCruncher::SetImageDataType(oxelChannelType type) {
  // The base goes first, because the type, and for deeper images the level count and the level
  // range, are read back from it below.
  CCCruncherBase::SetImageDataType(type);
  if (GetImageDataType() == OXEL_CHANNEL_8BIT) {
    m_uLevelCount = 256;
    // An 8-bit RGB table has two entries per level and room on both sides: level 0 is at index 256
    // and level 255 at 256 + 2 * 255 = 766, which spans 511 of the 1024 entries.
    m_nRgbLutSize = 1024;
    m_nRgbLevelSpan = 511;
    m_dRgbIndexStep = 2.0;
    m_nRgbLevelOffset = 256;
    m_uBlackLevel = 16;
    m_uWhiteLevel = 235;
  } else {
    const uint32_t n = m_uLevelCount;
    // Below 32768 levels the RGB table is twice the level range, with half a range of room at each
    // end: 1024 levels use 2048 entries, level 0 at 512 and level 1023 at 1535. From 32768 levels
    // on there is no extra room and the index equals the level.
    const bool room = n < 32768;
    m_nRgbLutSize = static_cast<int32_t>(room ? 2 * n : n);
    m_nRgbLevelSpan = static_cast<int32_t>(n);
    m_dRgbIndexStep = 1.0;
    m_nRgbLevelOffset = room ? static_cast<int32_t>(n / 2) : 0;
    m_uLevelLutSize = n;
    const double low = m_dLevelMinValue, high = m_dLevelMaxValue;
    // The range limits are fractions that a double holds only approximately, so they are compared
    // with a tolerance.
    const auto near = [](double value, double target) { return value - target > -0.001 && value - target < 0.001; };
    // For the video range, black and white are exact multiples of the 10-bit codes: 1024 levels
    // give 64 and 940, 4096 levels give 256 and 3760.
    if (near(low, -16.0 / 219) && near(high, 239.0 / 219) && n % 1024 == 0) {
      m_uBlackLevel = n / 1024 * 64;
      m_uWhiteLevel = n / 1024 * 940;
    } else {
      // Otherwise black and white are the levels where the range reaches 0 and 1: a range of 0 to
      // 1 with 1024 levels gives 0 and 1023.
      const int64_t black = RoundSaturate<int64_t>(-(low * (double(n) - 1)) / (high - low));
      m_uBlackLevel = Saturate<uint32_t>(black);
      m_uWhiteLevel = Saturate<uint32_t>(black + RoundSaturate<int64_t>((double(n) - 1) / (high - low)));
    }
  }
  m_dRgbIndexOffset = m_nRgbLevelOffset;
  m_nMinLevel = 0;
  // Halves round up, so 16 and 235 give 126; the 64-bit sum cannot overflow.
  m_uMidLevel = static_cast<uint32_t>((uint64_t{m_uBlackLevel} + m_uWhiteLevel + 1) / 2);
  m_nMaxLevel = static_cast<int32_t>(m_uLevelCount) - 1;
  // The extended index of a level.
  const auto index = [this](int64_t level) {
    return static_cast<int64_t>(m_nRgbLevelOffset + m_dRgbIndexStep * static_cast<double>(level));
  };
  // These come last because they need the offset, the step and the levels set above. For 8 bits,
  // black 16 is at 256 + 32 = 288 and white 235 at 256 + 470 = 726.
  m_uRgbBlackIndex = Saturate<uint32_t>(index(m_uBlackLevel));
  m_uRgbWhiteIndex = Saturate<uint32_t>(index(m_uWhiteLevel));
  m_nRgbMaxIndex = Saturate<int32_t>(index(m_nMaxLevel));
}

void CCCruncher::SetColorModel(oxelColorModel input, oxelColorModel output) {
  CCCruncherBase::SetColorModel(input, output);
  // A model other than oxelColorModelYCC selects the Rec. 709 matrices. The models are read back
  // through the getters, so the base call has to come first.
  m_oYccToRgb = YccToRgb(GetInputColorModel() == oxelColorModelYCC);
  m_oRgbToYcc = RgbToYcc(GetOutputColorModel() == oxelColorModelYCC);
  // A matrix that could not be made stays the identity.
  if (!IsFourByFour(m_oYccToRgb)) m_oYccToRgb = oxelMatrix3D();
  if (!IsFourByFour(m_oRgbToYcc)) m_oRgbToYcc = oxelMatrix3D();
}

void CCCruncher::SetColorModel(int input, int output) { CCCruncherBase::SetColorModel(input, output); }

// The parameter set's own answer wins, even when it is 0. Only an id that it does not answer for
// is looked up as a group, which is on as soon as one member is: 59 is on if 60 or 61 is. An id
// that is neither is off.
int CCCruncher::IsParameterEnabled(CAdvCCParams* params, PropertyVal_t id) {
  if (!params) return 0;
  int answer = 0;
  if (params->IsPropertyEnabled(id, &answer)) return answer;
  for (const Group& group : kGroups) {
    if (group.id != id) continue;
    for (int k = 0; k < group.count; ++k) {
      if (IsParameterEnabled(params, static_cast<PropertyVal_t>(group.members[k]))) return 1;
    }
    return 0;
  }
  return 0;
}

// Puts the outputs in the neutral state that the stages build on, since they multiply, add to or
// remap what is already there. The alpha offset table is not cleared, only its flag, so a reader
// must test the flag first. The clip bounds start so wide that the first side to set one replaces
// it.
int CCCruncher::InitializeData() {
  m_bLumaLutSet = m_bAlphaLutSet = 0;
  IdentityTable(m_pLumaLut, m_uLevelCount);
  IdentityTable(m_pAlphaLut, m_uLevelCount);
  m_dAlphaGain = 1;
  m_dAlphaOffset = m_dMasterCbOffset = m_dMasterCrOffset = 0;
  m_bChromaOffsetsSet = m_bAlphaOffsetsSet = m_bHueSatMatricesSet = 0;
  m_bChromaMatrixSet = m_bChannelMatrixSet = 0;
  ToIdentity(m_pChromaMatrix);
  ToIdentity(m_pChannelMatrix);
  m_bRedLutSet = m_bGreenLutSet = m_bBlueLutSet = 0;
  for (uint16_t* table : {m_pRedLut, m_pGreenLut, m_pBlueLut}) IdentityTable(table, m_nRgbLutSize);
  m_bAuxMatrix0Set = m_bAuxMatrix1Set = 0;
  ToIdentity(m_pAuxMatrix0);
  ToIdentity(m_pAuxMatrix1);
  m_bCorrectionModeSet = m_bCorrectionMode2 = 0;
  m_dLumaClipLow = m_dChromaClipLow = -32768;
  m_dLumaClipHigh = m_dChromaClipHigh = 32767;
  return oxelResultOk;
}

// The answer steers the crunch: 2 means no preview and a normal correction, 1 the three-tone
// preview, 3 a channel preview, and 0 leaves the outputs as they were reset. Channel 3 also gives
// 0, and channels above 6 count as no preview.
int CCCruncher::GetPreviewType(SRC_PRG side) {
  CAdvCCParams* params = ParamsOf(side);
  if (!params) return 2;
  const unsigned short mode = params->GetPreviewMode(m_dTime);
  if (mode == 1) return 1;
  if (mode == 0) return 0;
  const unsigned short channel = params->GetPreviewChannel(m_dTime);
  if (channel > 6) return 2;
  return channel == 3 ? 0 : 3;
}

int CCCruncher::CrunchCorrectionMode() {
  unsigned short mode = 0;
  if (m_pSourceParams) mode = m_pSourceParams->GetCorrectionMode(m_dTime);
  // The program side is asked only if the source side is missing or has mode 0.
  if ((!m_pSourceParams || mode == 0) && m_pProgramParams) mode = m_pProgramParams->GetCorrectionMode(m_dTime);
  if (mode == 0) {
    m_bCorrectionModeSet = m_bCorrectionMode2 = 0;
    return 0;
  }
  if (mode == 1 || mode == 2) {
    m_bCorrectionModeSet = 1;
    m_bCorrectionMode2 = mode == 2;
    return 1;
  }
  // Other modes are passed back with both flags unchanged.
  return mode;
}

namespace {

/// The preview type that decides, and the set that it comes from.
struct Choice {
  int type;
  SRC_PRG side;
};

}  // namespace

// Type 0 matches neither test and writes nothing.
void CCCruncher::WritePreview(int type, SRC_PRG side) {
  if (type == 1) CrunchThreeTonePreview(side);
  if (type == 3) CrunchChannelPreview(side);
}

// Passes one matrix through the steps of both sides in turn and stores only the outcome. An
// identity is not stored: the flag stays 0 and the array keeps its reset value. A matrix that has
// become empty through a failed allocation fails the 4 by 4 test and is skipped the same way.
void CCCruncher::ChromaMatrixStage() {
  oxelMatrix3D matrix;
  CrunchHueSatMaster(SRC_SOURCE, matrix);
  CrunchHueSatMaster(SRC_PROGRAM, matrix);
  CrunchInvertChroma(matrix);
  CrunchCompositeLevelForChroma(SRC_SOURCE, matrix);
  CrunchCompositeLevelForChroma(SRC_PROGRAM, matrix);
  if (m_pChromaMatrix && IsFourByFour(matrix) && !(matrix == oxelMatrix3D())) {
    matrix.StoreElems(m_pChromaMatrix, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                      OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
    m_bChromaMatrixSet = 1;
  }
}

// Works like ChromaMatrixStage, with both sides gathered in one matrix before it is stored.
void CCCruncher::ChannelMatrixStage() {
  oxelMatrix3D matrix;
  CalculateChannelsMatrix(SRC_SOURCE, matrix);
  CalculateChannelsMatrix(SRC_PROGRAM, matrix);
  if (m_pChannelMatrix && IsFourByFour(matrix) && !(matrix == oxelMatrix3D())) {
    matrix.StoreElems(m_pChannelMatrix, OXEL_MATRIX_STORE_BY_COLUMNS, OXEL_MATRIX_ROWS_FIRST_TO_LAST,
                      OXEL_MATRIX_COLUMNS_FIRST_TO_LAST);
    m_bChannelMatrixSet = 1;
  }
}

// Runs each stage for the source and then the program side before the next stage starts, because a
// later stage works on the table that the earlier ones left. It expects freshly reset outputs;
// running it twice without a reset would apply the gains and offsets twice.
void CCCruncher::CrunchFull() {
  CrunchInvertLuma();
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchHslGainGamma(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchStyle(side);
  if (m_pLumaLut) {
    for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchCompositeAndLumaLevel(side);
    for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchLumaCurve(side);
  }
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchAlphaGain(side);
  CrunchLumaBasedCoefficientTable();
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchHueOffsetsInRGB(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchRGBOffsetGainGamma(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchLevels(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchCurves(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchRGBClipValues(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchAlphaLut(side);
  CrunchCorrectionMode();
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchClipValues(side);
}

namespace {

template <class Cruncher>
Choice ChooseOf(Cruncher& cruncher) {
  const int source = cruncher.GetPreviewType(SRC_SOURCE);
  // The program side is asked only when the source side has no preview, so a source answer of 0
  // also hides a program preview.
  if (source != 2) return {source, SRC_SOURCE};
  return {cruncher.GetPreviewType(SRC_PROGRAM), SRC_PROGRAM};
}

}  // namespace

int CCCruncher::CrunchParams(double time) {
  // The reset precedes the check for parameter sets, so even a call that returns an error for
  // missing sets leaves neutral outputs.
  const int reset = InitializeData();
  if (reset < 0) return reset;
  if (!m_pSourceParams && !m_pProgramParams) return oxelResultInvalidArgument;
  // The time must be set before the preview type is asked, since that and the stages read their
  // parameters at m_dTime.
  m_dTime = time;
  try {
    const Choice choice = ChooseOf(*this);
    // A preview takes the place of the whole correction: none of the stages in CrunchFull run.
    if (choice.type == 2) {
      CrunchFull();
    } else {
      WritePreview(choice.type, choice.side);
    }
  } catch (const std::bad_alloc&) {
    // The scratch curves are released, but tables that earlier stages finished keep their new
    // contents; only the return code tells the caller of the failure.
    for (auto* curve : {&m_pHslRangeCurve0, &m_pHslRangeCurve1, &m_pHslRangeCurve2, &m_pHslMasterCurve,
                        &m_pRangeGammaCurve0, &m_pRangeGammaCurve1, &m_pRangeGammaCurve2, &m_pRedSetupCurve,
                        &m_pGreenSetupCurve, &m_pBlueSetupCurve, &m_pMasterSetupCurve}) {
      curve->reset();
    }
    return oxelResultOutOfMemory;
  }
  return reset;
}

// Works in two passes: first it resets the outputs that the listed properties feed, then it reruns
// just the stages that fill them. Outputs not touched keep their values from the previous crunch,
// so a full crunch must have come before. The list ends with PROP_END, and a null list counts as
// empty.
void CCCruncher::IncrementalCrunchParams(double time, const PropertyVal_t* changes) {
  if (!m_pSourceParams && !m_pProgramParams) return;
  unsigned resets = 0;
  for (const PropertyVal_t* change = changes; change && *change != PROP_END; ++change) {
    // Bits handled by an earlier change are masked out, so an output is reset once: after 3 has
    // reset the luma table, 92 adds only the chroma matrix.
    const unsigned fresh = ResetsOf(*change) & ~resets;
    resets |= fresh;
    if (fresh & kLuma) {
      m_bLumaLutSet = 0;
      IdentityTable(m_pLumaLut, m_uLevelCount);
    }
    if (fresh & kRgb) {
      m_bRedLutSet = m_bGreenLutSet = m_bBlueLutSet = 0;
      for (uint16_t* table : {m_pRedLut, m_pGreenLut, m_pBlueLut}) IdentityTable(table, m_nRgbLutSize);
    }
    if (fresh & kAlphaTable) {
      m_bAlphaLutSet = 0;
      IdentityTable(m_pAlphaLut, m_uLevelCount);
    }
    if (fresh & kAlphaOffsets) {
      // The table flag and the master offset go together, because CrunchAlphaOffset adds to both.
      m_bAlphaOffsetsSet = 0;
      m_dAlphaOffset = 0;
    }
    if (fresh & kHueSat) m_bHueSatMatricesSet = 0;
    if (fresh & kAlphaGain) m_dAlphaGain = 1;
    if (fresh & kChromaMatrix) {
      m_bChromaMatrixSet = 0;
      ToIdentity(m_pChromaMatrix);
    }
    if (fresh & kChannelMatrix) {
      m_bChannelMatrixSet = 0;
      ToIdentity(m_pChannelMatrix);
    }
    if (fresh & kClips) {
      m_dLumaClipLow = m_dChromaClipLow = -32768;
      m_dLumaClipHigh = m_dChromaClipHigh = 32767;
    }
    if (fresh & kCorrectionMode) m_bCorrectionModeSet = m_bCorrectionMode2 = 0;
  }
  m_dTime = time;
  try {
    const Choice choice = ChooseOf(*this);
    if (choice.type != 2) {
      WritePreview(choice.type, choice.side);
      return;
    }
    const SRC_PRG sides[] = {SRC_SOURCE, SRC_PROGRAM};
    // From here on the collected bits decide, not the single changes, so a stage group runs once
    // however many of its properties changed. Within a group the order must match CrunchFull.
    if (resets & kLuma) {
      CrunchInvertLuma();
      for (const SRC_PRG side : sides) CrunchHslGainGamma(side);
      for (const SRC_PRG side : sides) CrunchStyle(side);
      if (m_pLumaLut) {
        for (const SRC_PRG side : sides) CrunchCompositeAndLumaLevel(side);
        for (const SRC_PRG side : sides) CrunchLumaCurve(side);
      }
    }
    if (resets & kAlphaGain) {
      for (const SRC_PRG side : sides) CrunchAlphaGain(side);
    }
    if (resets & kAlphaOffsets) {
      for (const SRC_PRG side : sides) CrunchAlphaOffset(side);
    }
    if (resets & kHueSat) {
      for (const SRC_PRG side : sides) CrunchHueSatHMS(side);
    }
    if (resets & kChromaMatrix) ChromaMatrixStage();
    if (resets & kChannelMatrix) ChannelMatrixStage();
    if (resets & kRgb) {
      for (const SRC_PRG side : sides) CrunchHueOffsetsInRGB(side);
      for (const SRC_PRG side : sides) CrunchRGBOffsetGainGamma(side);
      for (const SRC_PRG side : sides) CrunchLevels(side);
      for (const SRC_PRG side : sides) CrunchCurves(side);
      for (const SRC_PRG side : sides) CrunchRGBClipValues(side);
    }
    if (resets & kAlphaTable) {
      for (const SRC_PRG side : sides) CrunchAlphaLut(side);
    }
    if (resets & kCorrectionMode) CrunchCorrectionMode();
    if (resets & kClips) {
      for (const SRC_PRG side : sides) CrunchClipValues(side);
    }
  } catch (const std::bad_alloc&) {
    // The outputs that the change fed stay reset; the scratch curves are freed by their stages' owners.
  }
}

// Fills the alpha offsets, the hue and saturation outputs and the two matrices for a full crunch.
// An incremental crunch calls the same four steps separately, each under its own bit, so a step
// added here needs a place there too.
void CCCruncher::CrunchLumaBasedCoefficientTable() {
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchAlphaOffset(side);
  for (const SRC_PRG side : {SRC_SOURCE, SRC_PROGRAM}) CrunchHueSatHMS(side);
  ChromaMatrixStage();
  ChannelMatrixStage();
}
