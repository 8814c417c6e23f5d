// The drivers of the 1-D LUT from 8-bit RGBA sources, compiled apart from the others.
#include "lut/lut_process_image.h"

namespace kojx {

template SourceDrivers DriversFromSource<SpecFormatRGBA_RAW_32>();

}  // namespace kojx
