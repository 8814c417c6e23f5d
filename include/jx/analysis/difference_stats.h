// Measuring how two images differ.
#pragma once

#include "jx/base/api.h"
#include "jx/image/image_interfaces.h"

/// Compares two whole images of one size, sample by sample, first minus second, and returns the largest absolute
/// difference. It runs on the calling thread. Differences are in the code values of the format: when one image is the
/// float form of the other's format, the other is converted to float and the differences are scaled back (by 255 for
/// 8-bit RGB, 219 and 224 for 8-bit video luma and chroma, and so on). A difference of at most 0.0001 before scaling
/// counts as 0.
///
/// Outputs, each of which may be null:
/// - `mean_absolute`, `mean`: the sums of the absolute and of the signed differences over every pixel and channel of
///   the image, counted or not (NaN for an image of no pixels).
/// - `deviation`: the sample standard deviation of the signed differences that were counted; 0 for fewer than two.
///   Only then is it accumulated.
/// - `max_x`, `max_y`, `max_channel`: where the largest lies, the first in row, column and channel order; 0, 0, 0 when
///   nothing differs.
///
/// A pixel whose `mask` pixel has a first byte other than 0 is skipped; bit k of `channels` counts channel k. Channels
/// are those of a pixel in memory, except that 4:2:2 has luma, Cb and Cr (none on odd pixels, and no Cr on an odd
/// image's last pixel), 4:4:4:4 luma, Cb, Cr and alpha, and V210 the largest signed difference of each component in
/// a group of six pixels, on its first.
///
/// Fails by its result, writing nothing: 0.0 for a null image, images of different sizes, formats of which neither is
/// the float form of the other, a conversion that fails or a mask smaller than the first image; 1e30 for a format it
/// cannot read (16-bit RGB, half floats and packed formats other than V210 and 10-bit RGB among them).
JX_API double koJXGetImageDifferenceStatistics(IWGImage2* first, IWGImage2* second, double* mean_absolute, double* mean,
                                               double* deviation, int* max_x, int* max_y, int* max_channel,
                                               IWGImage2* mask, unsigned channels);
