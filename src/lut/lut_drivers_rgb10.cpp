// The drivers of the 1-D LUT from packed 10-bit RGB sources, compiled apart from the others.
#include "lut/lut_process_image.h"

namespace kojx {

template SourceDrivers DriversFromSource<SpecFormatRGB_10LE>();
template SourceDrivers DriversFromSource<SpecFormatRGB_10BE>();

}  // namespace kojx
