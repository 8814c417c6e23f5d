// A wavelet decomposition of an image: the transform and its inverse, its packed form, and the denoising, editing and
// mixing by levels that the wavelet effects do with it.
//
// There is one wavelet, the Haar, done by lifting whatever filter type is asked for: each level turns pairs of samples
// a, b into (a + b) / sqrt 2 and (b - a) / sqrt 2, along the rows and then along the columns of what the level before
// left in its low band. That is orthonormal on lines of even length. A line of odd length repeats its last sample,
// whose difference is then 0 and is not kept, so every low sample has the gain sqrt 2. The filter type and the
// normalisation are kept and reported, and change nothing.
//
// The packed form is the transform laid out as an image: after each level the low band takes the lower left quadrant,
// the horizontal details (high along x) the lower right one, the vertical details the upper left one and the diagonal
// details the upper right one; the next level divides the low band again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jx/base/api.h"

/// The filter of a decomposition. Every value gives the Haar wavelet.
enum xnWaveletType : int32_t {
  xnWaveletHaar = 0,
};

/// How coefficients are scaled. Every value gives the orthonormal scale.
enum xnWaveletNormalization : int32_t {
  xnWaveletOrthonormal = 0,
};

/// How details are shrunk towards 0 by a threshold t: soft takes t off their size, hard keeps those above t whole.
enum xnWaveletDenoising : int32_t {
  xnWaveletDenoisingDirect = 0,  ///< Soft, the way ReduceNoiseDirectly does it.
  xnWaveletDenoisingSoft = 1,
  xnWaveletDenoisingHard = 2,
};

/// Which channels a transform takes. Every value transforms them all.
enum xnChannelType : int32_t {
  xnChannelTypeAll = 3,
};

/// One of the three detail bands of a level.
enum xnSubChannelType : int32_t {
  xnSubChannelHorizontal = 0,  ///< High along x.
  xnSubChannelVertical = 1,    ///< High along y.
  xnSubChannelDiagonal = 2,
};

/// An image, or its transform over some levels, of interleaved channels of Real.
///
/// A decomposition can be bound to the pixels of an image: while it holds an image of their size and channels it reads
/// them whenever it is transformed, cloned or copied, and an assignment of such an image writes them back. Assigning
/// anything else leaves the pixels alone but not the binding, so a later image of their shape is written again.
/// Everything else happens on its own copy. Levels count from 1, the finest.
///
/// The denoising and editing functions take arrays by level: entry l - 1 is for level l, and the last entry of a
/// four-entry denoising array serves the deeper levels too. A function that does not suit what it is called on (a
/// transform where an image is wanted, or the other way round) leaves it as it is, or gives an empty decomposition.
template <class Real>
class JX_API CXNWaveletDecomposition {
 public:
  CXNWaveletDecomposition() = default;
  CXNWaveletDecomposition(const CXNWaveletDecomposition& other);
  /// Takes the other's samples and shape, and writes them to the bound pixels when the shape fits them.
  CXNWaveletDecomposition& operator=(const CXNWaveletDecomposition& other);

  /// Binds `channels` interleaved samples a pixel, rows `pitch` bytes apart (0: packed). Null unbinds.
  void SetImage(int width, int height, int channels, Real* samples, ptrdiff_t pitch = 0);
  /// The same over bytes, which count as 0 to 255 and are rounded and saturated when written back.
  void Set8BitsImage(int width, int height, int channels, uint8_t* samples, ptrdiff_t pitch = 0);

  void SetFilter(xnWaveletType type) { filter_ = type; }
  xnWaveletType GetFilter() const { return filter_; }
  void SetTypeOfNormalization(xnWaveletNormalization normalization) { normalization_ = normalization; }
  xnWaveletNormalization GetTypeOfNormalization() const { return normalization_; }

  /// The transform of an image over `levels` levels, fewer where the image runs out of pairs.
  CXNWaveletDecomposition FWT(int levels, xnChannelType channels) const;
  /// The image of a transform.
  CXNWaveletDecomposition IFWT() const;
  /// An unbound copy.
  CXNWaveletDecomposition CloneDecomposition() const;
  /// The transform as an image, laid out as above.
  CXNWaveletDecomposition GetImageInPackedForm() const;
  /// The transform over `levels` levels of an image in packed form.
  CXNWaveletDecomposition UnpackDecomposedImage(xnWaveletType type, int levels,
                                                xnWaveletNormalization normalization) const;

  /// Soft thresholds, `count` times, on the details of a transform: level l by thresholds[l - 1], and what is left
  /// times factors[l - 1]. The samples are in the image's unit.
  void ReduceNoiseDirectly(const Real* thresholds, const Real* factors, int count);
  void ReduceNoise(const Real* thresholds, const Real* factors, int count, xnWaveletDenoising method);
  /// ReduceNoise on the transforms of `shifts` copies of an image, each moved one more pixel right and up in a circle,
  /// moved back and averaged.
  void ReduceNoiseByCircularShifts(const Real* thresholds, const Real* factors, int shifts, int levels, int count,
                                   xnWaveletDenoising method);

  /// Multiplies the details of a transform by `factor`: all of them, those of the finest `levels` levels, or those of
  /// levels `first` to `last`.
  void EnhanceSharpFeatures(Real factor);
  void EnhanceSharpFeatures(Real factor, int levels);
  void EnhanceSharpFeatures(Real factor, int first, int last);
  /// Multiplies the details of level l by gains[l - 1], for every level of the transform.
  void EditByLevels(const Real* gains);
  /// Two transforms of one shape mixed level by level: details of level l as (1 - w) this + w other with w =
  /// weights[l - 1], and the low band by weights[levels]. Another shape gives a copy of this one.
  CXNWaveletDecomposition MixByLevels(const CXNWaveletDecomposition& other, const Real* weights) const;

  /// The low band of a transform, divided by its gain 2^levels, as an image of its size.
  CXNWaveletDecomposition GetScaledLowImage() const;
  /// A detail band of a transform, divided by 2^level, as an image of its size.
  CXNWaveletDecomposition GetScaledHighImage(int level, xnSubChannelType band) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }
  /// 0 for an image.
  int Levels() const { return levels_; }
  bool IsEmpty() const { return samples_.empty(); }
  /// Of the image or of the packed transform. Reads the bound pixels.
  Real Sample(int x, int y, int channel) const;

 private:
  struct Binding {
    void* samples = nullptr;
    bool bytes = false;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
  };

  /// The sizes of what a level transforms: the whole image, then each low band in turn.
  struct LevelSize {
    int width;
    int height;
  };

  void Bind(int width, int height, int channels, void* samples, bool bytes, ptrdiff_t pitch);
  /// Takes the other's samples and shape, not its binding.
  void CopyFrom(const CXNWaveletDecomposition& other);
  /// The low band after the last level.
  LevelSize LowBand() const;
  /// Whether the decomposition holds an image of the bound pixels' shape.
  bool FitsBinding() const;
  /// Reads the bound pixels into the samples, when they fit.
  void Load() const;
  void Store() const;
  size_t Index(int x, int y, int channel) const;
  void Shape(int width, int height, int channels);
  /// Calls visit(level, band, x0, y0, width, height) for each detail band.
  template <class Visit>
  void ForEachBand(Visit visit) const;

  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
  int levels_ = 0;
  xnWaveletType filter_ = xnWaveletHaar;
  xnWaveletNormalization normalization_ = xnWaveletOrthonormal;
  mutable std::vector<Real> samples_;
  Binding binding_;
};

extern template class CXNWaveletDecomposition<float>;
