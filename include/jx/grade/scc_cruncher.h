// The secondary cruncher: the host's vectors in the chroma plane, rendered into a map of corrected chroma.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "jx/base/api.h"
#include "jx/grade/cc_cruncher.h"

/// Reads the secondary corrections of the host, a list of vectors per set, at a time position, and renders a map of
/// m_uGridSize by m_uGridSize cells over the chroma plane: for each cell, the chroma that a colour there becomes after
/// every vector, source set first, and a change of luma. A vector selects a hue wedge or an ellipse around a source
/// colour and moves what it selects towards a target colour, with a soft edge, a strength and a luma offset; an
/// inverted vector moves all that it does not select.
///
/// The plane's x is Cr and y is Cb, both in units of full-range chroma (a saturated colour lies about 0.51 from the
/// origin); the map covers [-0.5, 0.5) on both axes. Cell (column i, row j) stands for x = (i - N / 2) / N,
/// y = (j - N / 2) / N and is entry j * N + i of each map. A packed word holds the new Cr in bits 0 to 9 and the new
/// Cb in bits 10 to 19 (512 is no colour, one step 1/1024) and the change of luma in bits 20 to 30 (signed, in steps
/// of 1/1023 of the black-to-white span); it is what koJXAdvancedColorCorrectionImg takes as its SecondaryTable.
///
/// CrunchParams gives oxelResultOk, oxelResultInvalidArgument when neither set is given or m_pVectorMap is null, and
/// oxelResultOutOfMemory when the cruncher's own memory runs out; a vector that could not be stored is then left out
/// of the map. Nothing throws.
class JX_API SCCCruncher : public CCCruncherBase {
 public:
  static constexpr const char* m_ClassName = "SCCCruncher";

  /// What a crunch renders: nothing, only the vectors of one set (the rest of the map neutral), or all.
  enum Preview_t : int32_t { PREVIEW_NONE = 0, PREVIEW_ISOLATE = 1, PREVIEW_ALL = 3 };

  /// A hue wedge, ready to render. Points are (x, y); directions (dy, dx).
  struct WedgeVectorInfo {
    double m_dMinX, m_dMaxX, m_dMinY, m_dMaxY;  ///< The box of any weight, within the map.
    double m_dOffsetX, m_dOffsetY;              ///< The transform of chroma: an offset,
    double m_dRotCos, m_dRotSin;                ///< and a scaled rotation.
    double m_dSoftness;                         ///< The width of the soft band.
    double m_dSoftOutside;                      ///< 1 when the band lies outside the edges, else 0.
    double m_dLumaOffset;
    double m_dSourceLuma;
    double m_dMidAngle;
    double m_dHalfSpan;  ///< At most pi / 2.
    double m_dRadius;    ///< The chroma length of the inner limit.
    double m_dMinAngle, m_dMaxAngle;
    int32_t m_nWraps;  ///< Whether the wedge runs through angle 0.
    double m_dTargetAngle;
    double m_dCoreOffsetA[2], m_dCoreEndA[2], m_dCoreOffsetB[2], m_dCoreEndB[2];
    double m_dLimitOffsetA[2], m_dLimitEndA[2], m_dLimitOffsetB[2], m_dLimitEndB[2];
    double m_dCoreDirA[2], m_dCoreDirB[2], m_dLimitDirA[2], m_dLimitDirB[2];
    double m_dOuterRadiusSq;  ///< Beyond it the core lines alone decide full weight.
    double m_dInnerRadius;
    double m_dInnerCoreRadius;
    int32_t m_nInvert;
    double m_dInnerRadiusSq;
    double m_dSignedSoftness;
    double m_dWrapMidOffset;
    double m_dAmount;  ///< In [0, 1].

    /// Completes the record from its angles and softness: the core and limit lines, and the box.
    static void GetWedgeSoftBoundPoints(WedgeVectorInfo* info);
  };

  /// An ellipse, ready to render.
  struct EllipseVectorInfo {
    double m_dMinX, m_dMaxX, m_dMinY, m_dMaxY;
    double m_dFocus1[2], m_dFocus2[2];
    double m_dFocalDistance;
    double m_dSourceLuma;
    double m_dCenter[2];  ///< The source chroma.
    double m_dMajorAxis, m_dMinorAxis;
    double m_dFocalHalfDistance;
    uint8_t m_bRadialMajor;  ///< Whether the major axis runs along the source chroma.
    double m_dSourceAngle;
    double m_dSourceCos, m_dSourceSin;
    double m_dTargetAngle;
    double m_dTargetLuma;
    double m_dTarget[2];
    double m_dOffsetX, m_dOffsetY;
    double m_dRotCos, m_dRotSin;
    double m_dSoftness;
    double m_dSoftOutside;
    int32_t m_nInvert;
    double m_dMajorDiameter;
    double m_dMajorDiameterSq;
    double m_dLumaOffset;
    double m_dAmount;
  };

  using WedgeMap = std::map<unsigned short, WedgeVectorInfo>;
  using EllipseMap = std::map<unsigned short, EllipseVectorInfo>;

  SCCCruncher();
  ~SCCCruncher() override;
  SCCCruncher(const SCCCruncher&) = delete;
  SCCCruncher& operator=(const SCCCruncher&) = delete;

  int CrunchParams(double time) override;
  /// Starts the vector records and the column extents again.
  int InitializeData() override;
  const char* GetActualClassName() const override { return m_ClassName; }
  const char* GetJxClassName() const { return m_ClassName; }

  /// What a set asks to be rendered.
  Preview_t GetSCCPreviewType(SRC_PRG side);
  /// Sets the bounding rectangle of the vectors, in map columns and rows.
  void FindGlobalBoundingRect(Preview_t preview);
  /// Renders the map from the vector records. m_pVectorMap and the column extents must be there.
  void RenderVectors(Preview_t preview);
  /// Makes a record of each enabled vector of a set.
  void CrunchSecondaryVectors(SRC_PRG side);
  void CrunchWedgeVector(SRC_PRG side, unsigned short index);
  void CrunchEllipseVector(SRC_PRG side, unsigned short index);

  /// The studio Y, and the Cb and Cr without their offset, of a colour given as hue in turns, lightness and saturation.
  /// oxelColorModelYCC selects Rec. 601, anything else Rec. 709.
  static void ConvertHLStoYCbCr(const double* hue, const double* lightness, const double* saturation, double* y,
                                double* cb, double* cr, oxelColorModel model);

  uint32_t m_uGridSize = 128;  ///< N, the side of the map.
  uint32_t m_uReserved = 0;
  uint32_t* m_pVectorMap = nullptr;  ///< The host's N * N packed words.
  float* m_pCbMap = nullptr;         ///< Optional, the host's: new Cb, normalised.
  float* m_pCrMap = nullptr;         ///< Optional: new Cr.
  /// Optional: the change of luma, normalised. Set to null by a rendering in which no cell changes luma.
  float* m_pLumaMap = nullptr;
  std::unique_ptr<uint32_t[]> m_pColumnFirstRow;  ///< For each column, the first and the last row that a vector
  std::unique_ptr<uint32_t[]> m_pColumnLastRow;   ///< touched; N and 0 while none has.
  int32_t m_nFirstColumn = 0, m_nLastColumn = 0, m_nFirstRow = 0, m_nLastRow = 0;
  std::unique_ptr<WedgeMap> m_pSourceWedges, m_pProgramWedges;
  std::unique_ptr<EllipseMap> m_pSourceEllipses, m_pProgramEllipses;

 private:
  JX_LOCAL WedgeMap* WedgesOf(SRC_PRG side) const;
  JX_LOCAL EllipseMap* EllipsesOf(SRC_PRG side) const;

  bool out_of_memory_ = false;  ///< A record could not be stored since InitializeData.
};
