// The drivers of the 1-D LUT from S2.14 RGBA sources, compiled apart from the others.
#include "lut/lut_process_image.h"

namespace kojx {

template SourceDrivers DriversFromSource<SpecFormatRGBA_S2_14>();

}  // namespace kojx
