// The base of the parameter crunchers, which turn the host's colour-correction controls into tables and matrices.
#pragma once

#include <cstdint>
#include <memory>

#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/grade/cc_params.h"
#include "jx/maths/matrix_3d.h"

/// What every cruncher holds: the time position, the host's source and program sets, which the crunchers combine in
/// that order, the colour models and the data type. The host constructs a cruncher, sets the data type, the colour
/// models and the two sets, points its table members at its own buffers and crunches; it uses one cruncher from one
/// thread at a time. Nothing in the library constructs or calls a cruncher.
class JX_API CCCruncherBase {
 public:
  static constexpr const char* m_ClassName = "CCCruncherBase";

  CCCruncherBase() = default;
  virtual ~CCCruncherBase() = default;

  /// OXEL_CHANNEL_8BIT or OXEL_CHANNEL_16BIT; anything else is taken as OXEL_CHANNEL_8BIT.
  virtual void SetImageDataType(oxelChannelType type);
  /// oxelColorModelYCC selects Rec. 601, anything else Rec. 709. An output model of -1 is the input's.
  virtual void SetColorModel(oxelColorModel input, oxelColorModel output);
  virtual void SetColorModel(int input, int output);
  /// Borrowed: the host keeps the sets alive while the cruncher uses them. Null leaves that set out.
  virtual void SetSourceParams(CAdvCCParams* params) { m_pSourceParams = params; }
  virtual void SetProgramParams(CAdvCCParams* params) { m_pProgramParams = params; }
  /// The input model.
  virtual oxelColorModel GetColorModel() const { return m_eInputColorModel; }
  virtual oxelColorModel GetInputColorModel() const { return m_eInputColorModel; }
  virtual oxelColorModel GetOutputColorModel() const { return m_eOutputColorModel; }
  virtual oxelChannelType GetImageDataType() const { return m_eImageDataType; }

  /// Crunches at a time position. 0 on success.
  virtual int CrunchParams(double time) = 0;
  /// Resets every output. 0 on success.
  virtual int InitializeData() = 0;
  virtual const char* GetActualClassName() const = 0;

  double m_dTime = 0;  ///< The time position of the crunch in progress.
  CAdvCCParams* m_pSourceParams = nullptr;
  CAdvCCParams* m_pProgramParams = nullptr;
  oxelColorModel m_eInputColorModel = oxelColorModelYCC;
  oxelColorModel m_eOutputColorModel = oxelColorModelYCC;
  oxelChannelType m_eImageDataType = OXEL_CHANNEL_8BIT;

 protected:
  /// The set that a selector names.
  CAdvCCParams* ParamsOf(SRC_PRG side) const { return side == SRC_SOURCE ? m_pSourceParams : m_pProgramParams; }
};

/// The primary cruncher: reads the host's controls of the primary correction at a time position and writes the
/// tables and matrices that koJXAdvancedColorCorrectionImg takes. The host points the table members at buffers of its
/// own, sized by the layout (SetImageDataType), and reads the written flags to see which outputs a crunch produced. A
/// null table is not produced, and a stage that would write it does nothing.
///
/// Levels are the codes of the data type, 0 to N - 1 (N = m_uLevelCount). The red, green and blue tables are extended:
/// their index of level i is m_nRgbLevelOffset + i * m_dRgbIndexStep, with room below level 0 and above the top, and
/// their entries are extended indices too. Weights of tonal ranges are in percent per level; a level's share that no
/// range claims stays uncorrected.
///
/// CrunchParams gives oxelResultOk, oxelResultInvalidArgument (after the reset) when neither set is given, and
/// oxelResultOutOfMemory when scratch memory runs out. Nothing throws.
class JX_API CCCruncher : public CCCruncherBase {
 public:
  static constexpr const char* m_ClassName = "CCCruncher";

  CCCruncher();
  ~CCCruncher() override;
  CCCruncher(const CCCruncher&) = delete;
  CCCruncher& operator=(const CCCruncher&) = delete;

  /// Also builds the layout: 8-bit, or 16-bit with N = m_uLevelCount, which the host stores first.
  void SetImageDataType(oxelChannelType type) override;
  /// Also loads m_oYccToRgb from the input model and m_oRgbToYcc from the output model.
  void SetColorModel(oxelColorModel input, oxelColorModel output) override;
  void SetColorModel(int input, int output) override;

  int CrunchParams(double time) override;
  /// Resets every output: identity tables and matrices, neutral scalars, clear flags.
  int InitializeData() override;
  const char* GetActualClassName() const override { return m_ClassName; }
  const char* GetJxClassName() const { return m_ClassName; }
  /// Recomputes only the outputs that the changed controls feed. `changes` ends with PROP_END.
  virtual void IncrementalCrunchParams(double time, const PropertyVal_t* changes);

  // ---- Decisions
  /// 0 no correction, 1 the three-tone preview, 2 the full correction, 3 the channel preview.
  int GetPreviewType(SRC_PRG side);
  /// Sets the two correction-mode flags; 1 for mode 1 or 2, 0 without a set, else the mode.
  int CrunchCorrectionMode();
  /// Whether a control is in use for a set: the host's answer, or else whether a member of its group is.
  int IsParameterEnabled(CAdvCCParams* params, PropertyVal_t id);

  // ---- Stages. Each composes with what the outputs hold.
  /// A transfer curve of tone controls over the levels, or with `extended` over the extended table.
  void GenerateSetupCurve(double gamma, double gain, double setup, double contrast, double brightness, double* curve,
                          int extended);
  void CrunchHslGainGamma(SRC_PRG side);
  void CrunchStyle(SRC_PRG side);
  void CrunchLevels(SRC_PRG side);
  void CrunchCurves(SRC_PRG side);
  void CrunchRGBClipValues(SRC_PRG side);
  void CrunchLumaBasedCoefficientTable();
  void CrunchHueSatHMS(SRC_PRG side);
  void CrunchRGBOffsetGainGamma(SRC_PRG side);
  void CrunchHueOffsetsInRGB(SRC_PRG side);
  void CrunchHueOffsets(SRC_PRG side);
  void CrunchHueSatMaster(SRC_PRG side, oxelMatrix3D& target);
  void CrunchInvertChroma(oxelMatrix3D& target);
  void CrunchCompositeLevelForChroma(SRC_PRG side, oxelMatrix3D& target);
  void CalculateChannelsMatrix(SRC_PRG side, oxelMatrix3D& target);
  /// -100 gives 0, 0 gives 1, 100 gives 100, and the tangent between, at most 100.
  static double Contrast2Slope(double contrast);
  void CrunchInvertLuma();
  void CrunchCompositeAndLumaLevel(SRC_PRG side);
  void CrunchLumaCurve(SRC_PRG side);
  /// Reset, then the luma curves, or the RGB curves, of both sets alone.
  void CrunchLumaCurveOnly();
  void CrunchRGBCurvesOnly();
  /// A levels mapping with a gamma, and its inverse.
  static double CalcGreyOut(double gamma, double in_low, double out_low, double value, double in_high, double out_high);
  static double CalcGreyIn(double gamma, double in_low, double out_low, double value, double in_high, double out_high);
  void CrunchAlphaGain(SRC_PRG side);
  void CrunchAlphaOffset(SRC_PRG side);
  void CrunchAlphaLut(SRC_PRG side);
  void CrunchClipValues(SRC_PRG side);
  void CrunchThreeTonePreview(SRC_PRG side);
  void CrunchChannelPreview(SRC_PRG side);
  /// Fill m_uLevelCount entries. A posterize level above 26 gives the identity.
  void GenerateSolarizeTable(unsigned level, unsigned short* table);
  void GeneratePosterizeTable(unsigned level, unsigned short* table);

  // ---- Layout
  double m_dRgbIndexStep = 2.0;    ///< Extended indices per level.
  double m_dRgbIndexOffset = 256;  ///< The extended index of level 0.
  uint32_t m_uLevelCount = 256;    ///< N. For 16-bit data the host stores it before SetImageDataType.
  int32_t m_nRgbLutSize = 1024;    ///< Entries of each extended table.
  int32_t m_nRgbLevelSpan = 511;
  uint32_t m_uLevelLutSize = 256;
  double m_dLevelMinValue = -16.0 / 219;  ///< The normalised values of level 0 and of the top level, in 16 bits.
  double m_dLevelMaxValue = 239.0 / 219;

  // ---- The host's tables of each set, or null. Weights: N each. Levels and curves of RGB: m_nRgbLutSize extended
  // indices each; of luma and alpha: N levels each.
  double* m_pSrcRangeWeight0 = nullptr;
  double* m_pSrcRangeWeight1 = nullptr;
  double* m_pSrcRangeWeight2 = nullptr;
  double* m_pSrcMasterLevels = nullptr;
  double* m_pSrcRedLevels = nullptr;
  double* m_pSrcGreenLevels = nullptr;
  double* m_pSrcBlueLevels = nullptr;
  double* m_pSrcLumaLevels = nullptr;
  double* m_pSrcMasterCurve = nullptr;
  double* m_pSrcRedCurve = nullptr;
  double* m_pSrcGreenCurve = nullptr;
  double* m_pSrcBlueCurve = nullptr;
  double* m_pSrcLumaCurve = nullptr;
  double* m_pSrcAlphaCurve = nullptr;
  double* m_pPrgRangeWeight0 = nullptr;
  double* m_pPrgRangeWeight1 = nullptr;
  double* m_pPrgRangeWeight2 = nullptr;
  double* m_pPrgMasterLevels = nullptr;
  double* m_pPrgRedLevels = nullptr;
  double* m_pPrgGreenLevels = nullptr;
  double* m_pPrgBlueLevels = nullptr;
  double* m_pPrgLumaLevels = nullptr;
  double* m_pPrgMasterCurve = nullptr;
  double* m_pPrgRedCurve = nullptr;
  double* m_pPrgGreenCurve = nullptr;
  double* m_pPrgBlueCurve = nullptr;
  double* m_pPrgLumaCurve = nullptr;
  double* m_pPrgAlphaCurve = nullptr;

  // ---- Outputs
  double m_dAlphaGain = 1;
  double m_dAlphaOffset = 0;                                    ///< A fraction of full scale.
  double m_dLumaClipLow = -32768, m_dLumaClipHigh = 32767;      ///< Fractions of full scale.
  double m_dChromaClipLow = -32768, m_dChromaClipHigh = 32767;  ///< About 0.
  double m_dMasterCbOffset = 0, m_dMasterCrOffset = 0;
  int32_t m_bLumaLutSet = 0, m_bRedLutSet = 0, m_bGreenLutSet = 0, m_bBlueLutSet = 0, m_bAlphaLutSet = 0;
  int32_t m_bChromaOffsetsSet = 0, m_bAlphaOffsetsSet = 0, m_bHueSatMatricesSet = 0;
  int32_t m_bChromaMatrixSet = 0, m_bChannelMatrixSet = 0, m_bAuxMatrix0Set = 0, m_bAuxMatrix1Set = 0;
  uint16_t* m_pRedLut = nullptr;  ///< The host's extended tables, m_nRgbLutSize entries each.
  uint16_t* m_pGreenLut = nullptr;
  uint16_t* m_pBlueLut = nullptr;
  uint16_t* m_pLumaLut = nullptr;       ///< N levels.
  uint16_t* m_pAlphaLut = nullptr;      ///< N levels.
  double* m_pChromaOffsets = nullptr;   ///< N pairs (Cb, Cr).
  double* m_pdAlphaOffsets = nullptr;   ///< N alpha offsets in levels,
  int16_t* m_psAlphaOffsets = nullptr;  ///< and the same rounded, which koJXAdvancedColorCorrectionImg takes.
  double* m_pHueSatMatrices = nullptr;  ///< N matrices of 16 doubles on (Y, Cb, Cr, 1), column after column.
  double* m_pChromaMatrix = nullptr;    ///< 16 doubles on (Y, Cb, Cr, 1).
  double* m_pChannelMatrix = nullptr;   ///< 16 doubles on (R, G, B, 1).
  double* m_pAuxMatrix0 = nullptr;      ///< Reset to the identity; no stage writes them.
  double* m_pAuxMatrix1 = nullptr;
  int32_t m_bCorrectionModeSet = 0;
  int32_t m_bCorrectionMode2 = 0;

  // ---- Levels of the layout
  int32_t m_nMinLevel = 0;
  uint32_t m_uBlackLevel = 16;
  uint32_t m_uMidLevel = 126;  ///< The middle of luma, (black + white + 1) / 2.
  uint32_t m_uWhiteLevel = 235;
  int32_t m_nMaxLevel = 255;
  int32_t m_nRgbLevelOffset = 256;
  uint32_t m_uRgbBlackIndex = 288;
  uint32_t m_uRgbWhiteIndex = 726;
  int32_t m_nRgbMaxIndex = 766;
  oxelMatrix3D m_oYccToRgb;  ///< Of the input model.
  oxelMatrix3D m_oRgbToYcc;  ///< Of the output model.

  // ---- Scratch curves of the stages, null between calls
  std::unique_ptr<double[]> m_pHslRangeCurve0, m_pHslRangeCurve1, m_pHslRangeCurve2, m_pHslMasterCurve;
  std::unique_ptr<double[]> m_pRangeGammaCurve0, m_pRangeGammaCurve1, m_pRangeGammaCurve2;
  std::unique_ptr<double[]> m_pRedSetupCurve, m_pGreenSetupCurve, m_pBlueSetupCurve, m_pMasterSetupCurve;

 private:
  JX_LOCAL void CrunchFull();
  JX_LOCAL void WritePreview(int type, SRC_PRG side);
  JX_LOCAL bool IsOn(CAdvCCParams* params, PropertyVal_t id) { return IsParameterEnabled(params, id) != 0; }
  JX_LOCAL void ChromaMatrixStage();
  JX_LOCAL void ChannelMatrixStage();
};
