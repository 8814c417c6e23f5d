// The converters whose own tests do not hold them to refusing in Execute only what Verify refuses, and with its code.
#include <gtest/gtest.h>

#include "convert/converter_runs.h"
#include "jx/convert/rgba_to_rgba.h"
#include "jx/convert/ycc_to_ycc.h"
#include "jx/point/extract_channel.h"

namespace jxtest {
namespace {

// Among the pairs that the YCbCr converter's IsFormatSupported takes, YCCA_RAW_32 and V210 to V210 of the other matrix
// have no rows. The converter among RGB formats and the channel's extraction refuse a pair with the code of Verify.
TEST(Converters, ExecuteRefusesOnlyWhatVerifyRefusesAndWithItsCode) {
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXYCCA2YCCA>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXRGBA2RGBA>();
  ExpectExecuteToRefuseOnlyWhatVerifyRefuses<koJXExtractChannel>();
}

}  // namespace
}  // namespace jxtest
