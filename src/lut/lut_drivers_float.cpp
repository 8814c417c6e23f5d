// The drivers of the 1-D LUT from float sources, compiled apart from the others.
#include "lut/lut_process_image.h"

namespace kojx {

template SourceDrivers DriversFromSource<SpecFormatRGBA_FLOAT>();

}  // namespace kojx
