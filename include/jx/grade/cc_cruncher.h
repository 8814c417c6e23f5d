// The base of the parameter crunchers, which turn the host's colour-correction controls into tables and matrices.
#pragma once

#include "jx/base/api.h"
#include "jx/format/format_enums.h"
#include "jx/grade/cc_params.h"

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
