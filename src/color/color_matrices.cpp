#include "jx/color/color_matrices.h"

namespace {

using kojx::ColorMatrices;

// An inline constant gets a symbol only where its address is taken, and these are exported.
[[gnu::used]] constexpr const void* kExported[] = {
    ColorMatrices::s_dfArrayRGBAtoYCCA,
    ColorMatrices::s_dfArrayYCCAtoRGBA,
    ColorMatrices::s_dfArrayRGBAtoYCCAOffset,
    ColorMatrices::s_dfArrayYCCAOffsettoRGBA,
    ColorMatrices::s_dfArrayRGBAOffsettoYCCAOffset,
    ColorMatrices::s_dfArrayYCCAOffsettoRGBAOffset,
    ColorMatrices::s_dfArrayRGBAtoYCCA709,
    ColorMatrices::s_dfArrayYCCA709toRGBA,
    ColorMatrices::s_dfArrayRGBAtoYCCA709Offset,
    ColorMatrices::s_dfArrayYCCA709OffsettoRGBA,
    ColorMatrices::s_dfArrayRGBAOffsettoYCCA709Offset,
    ColorMatrices::s_dfArrayYCCA709OffsettoRGBAOffset,
    ColorMatrices::s_dfArrayYCCA601toYCCA709,
    ColorMatrices::s_dfArrayYCCA709toYCCA601,
    ColorMatrices::s_dfArrayYCCA601OffsettoYCCA709Offset,
    ColorMatrices::s_dfArrayYCCA709OffsettoYCCA601Offset,
    ColorMatrices::s_fArrayRGBAtoYCCA,
    ColorMatrices::s_fArrayYCCAtoRGBA,
    ColorMatrices::s_fArrayRGBAtoYCCAOffset,
    ColorMatrices::s_fArrayYCCAOffsettoRGBA,
    ColorMatrices::s_fArrayRGBAtoYCCA709,
    ColorMatrices::s_fArrayYCCA709toRGBA,
    ColorMatrices::s_fArrayRGBAtoYCCA709Offset,
    ColorMatrices::s_fArrayYCCA709OffsettoRGBA,
};

}  // namespace
