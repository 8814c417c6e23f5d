// Measuring how two images differ.
#pragma once

#include <cstdint>

#include "jx/base/api.h"
#include "jx/base/geometry.h"
#include "jx/base/lock.h"
#include "jx/image/image_interfaces.h"

/// The largest excess of one image over another found so far, with where it lies. Several calls of
/// koJXGetImageDifferenceStats, also on several threads, can merge into one record. The maximum only ever rises, so the
/// first of equal maxima stays.
class JX_API oxelImageDifferenceStats {
 public:
  oxelImageDifferenceStats() = default;
  /// Copies the values, not the lock; the source is not locked.
  oxelImageDifferenceStats(const oxelImageDifferenceStats& other)
      : m_fMaxDiff(other.m_fMaxDiff), m_nPosX(other.m_nPosX), m_nPosY(other.m_nPosY), m_nChannel(other.m_nChannel) {}
  oxelImageDifferenceStats& operator=(const oxelImageDifferenceStats&) = delete;

  /// In the units in which a sample's full range is 1 (luma 219 and chroma 224 codes in 8-bit 4:2:2).
  float GetMaxDiff() const { return m_fMaxDiff; }
  int GetPosXError() const { return m_nPosX; }
  int GetPosYError() const { return m_nPosY; }
  /// 0 to 3; in 4:2:2, 0 is luma and 1 and 2 chroma.
  int GetChannelError() const { return int(m_nChannel); }

  /// Takes a strictly larger difference, without locking.
  void Combine(float difference, int x, int y, unsigned channel);
  /// Takes the other's maximum if it is strictly larger, under the lock.
  void MTCombine(oxelImageDifferenceStats other);
  /// Sets all to 0, under the lock.
  void Reset();

 private:
  oxelLock m_oLock;
  float m_fMaxDiff = 0;
  int m_nPosX = 0;
  int m_nPosY = 0;
  unsigned m_nChannel = 0;
};

/// Finds the largest excess of `first` over `second` (first minus second; where the second is larger nothing counts)
/// in `roi` (null: the whole first image), merges it into `stats` when given, and returns it: the record's maximum
/// after the merge when there is one.
///
/// `flags`: 0x1 to 0x8 enable the channels (mono takes 0x1; 4:2:2 compares all); 0x100 skips the even rows and 0x200
/// the odd ones. A pixel whose `mask` byte is not 0 is skipped. A YCbCr image with an alpha plane is compared as its
/// colour and its alpha, the alpha as channel 0 of a mono image.
///
/// Formats: MONO_RAW_8(_TD), RGBA_RAW_32, CbYCrY and CbYCrYA in 8 bits; MONO_RAW_16(_TD) and MONO_S2_14, read as
/// signed, RGBA_S2_14, CbYCrY and CbYCrYA in S2.14; MONO_FLOAT, RGBA_FLOAT, CbYCrY and CbYCrYA in float; Rec. 601 and
/// 709. Masks: MONO_RAW_8(_TD).
///
/// Threads: on the calling thread, since the first of equal maxima in row order is the one kept.
///
/// Returns 42.0, with the record untouched, for a null image, a mask of another format or one that does not cover the
/// region, a second image of another size, pixel or sample size (of a YCbCr image with alpha, or of its parts; a line
/// whose samples share words has a pixel size of its own), or a region that is not inside the first image; and 42.0
/// after the merge when no row was compared: a region of no height, both field flags, another format. A region of no
/// width compares its rows and finds nothing.
JX_API double koJXGetImageDifferenceStats(IWGImage2* first, IWGImage2* second, oxelImageDifferenceStats* stats,
                                          IWGImage2* mask, const koJXBbox2l* roi, unsigned flags);

/// Compares two whole images of one size, sample by sample, first minus second, and returns the largest absolute
/// difference. Differences are in the code values of the format: when one image is the float form of the other's
/// format, the other is converted to float and the differences are scaled back (by 255 for 8-bit RGB, 219 and 224 for
/// 8-bit video luma and chroma, and so on). A difference of at most 0.0001 before scaling counts as 0.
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
///
/// Threads: on the calling thread, since the sums add in row order and the first of equal maxima is the one kept.
JX_API double koJXGetImageDifferenceStatistics(IWGImage2* first, IWGImage2* second, double* mean_absolute, double* mean,
                                               double* deviation, int* max_x, int* max_y, int* max_channel,
                                               IWGImage2* mask, unsigned channels);
