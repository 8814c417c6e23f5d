/*
 * Stores a cruncher's data type and color models, replacing values it does not accept with a
 * default.
 */
#include "jx/grade/cc_cruncher.h"

void CCCruncherBase::SetImageDataType(oxelChannelType type) {
  m_eImageDataType = type == OXEL_CHANNEL_8BIT || type == OXEL_CHANNEL_16BIT ? type : OXEL_CHANNEL_8BIT;
}

void CCCruncherBase::SetColorModel(oxelColorModel input, oxelColorModel output) {
  // Anything but YCC becomes YCC709.
  const auto model = [](oxelColorModel m) { return m == oxelColorModelYCC ? oxelColorModelYCC : oxelColorModelYCC709; };
  m_eInputColorModel = model(input);
  // An output of -1 follows the input, so (YCC, -1) gives YCC twice.
  m_eOutputColorModel = model(output == oxelColorModel(-1) ? input : output);
}

void CCCruncherBase::SetColorModel(int input, int output) {
  SetColorModel(static_cast<oxelColorModel>(input), static_cast<oxelColorModel>(output));
}
