// The float constants that kernels share. A normalisation is a multiplication by one of these, never a division: the
// two round differently.
#pragma once

namespace kojx {

inline constexpr float s_fOne = 1.0f;
inline constexpr float s_fUByteUnity = 255.0f;
inline constexpr float s_fUByteNormalization = 1.0f / s_fUByteUnity;
inline constexpr float s_fS2_14Unity = 16384.0f;
inline constexpr float s_fS2_14Normalization = 1.0f / s_fS2_14Unity;

/// A float alpha, weight or divisor of smaller magnitude counts as zero.
inline constexpr float s_fEpsilon = 1e-7f;
/// The limits of a reciprocal in vector code.
inline constexpr float s_fOneOverEpsilon = 1e7f;
inline constexpr float s_fNegOneOverEpsilon = -1e7f;
/// What scalar float code gives for a division by zero, with the sign of the numerator.
inline constexpr float kFloatOverflow = 1e6f;

}  // namespace kojx
