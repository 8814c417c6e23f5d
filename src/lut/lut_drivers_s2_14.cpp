// The drivers of the 1-D LUT from S2.14 RGBA sources, compiled apart from the others.
#include "lut/lut_process_image.h"

namespace kojx {

template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT,
                                                  LinearInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<
    SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT,
                                                  LinearInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT,
                                                  NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT,
                                                  LinearInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_FLOAT,
                                                  NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32,
                                                  LinearInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<
    SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32,
                                                  LinearInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32,
                                                  NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32,
                                                  LinearInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_RAW_32,
                                                  NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14,
                                                  LinearInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<
    SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14,
                                                  LinearInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14,
                                                  NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14,
                                                  LinearInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGBA_S2_14,
                                                  NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10LE, LinearInterpolationStrategy,
                                                  UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<
    SpecFormatRGBA_S2_14, SpecFormatRGB_10LE, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction
    LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10LE, LinearInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10LE,
                                                  NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction
    LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10LE, LinearInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10LE,
                                                  NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10BE, LinearInterpolationStrategy,
                                                  UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<
    SpecFormatRGBA_S2_14, SpecFormatRGB_10BE, NearestNeighborInterpolationStrategy, UnitLinearExtrapolationStrategy>;
template LUTProcessDriverFunction
    LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10BE, LinearInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10BE,
                                                  NearestNeighborInterpolationStrategy, LinearExtrapolationStrategy>;
template LUTProcessDriverFunction
    LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10BE, LinearInterpolationStrategy, ClampExtrapolationStrategy>;
template LUTProcessDriverFunction LUTProcessImage<SpecFormatRGBA_S2_14, SpecFormatRGB_10BE,
                                                  NearestNeighborInterpolationStrategy, ClampExtrapolationStrategy>;

}  // namespace kojx
