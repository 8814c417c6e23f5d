// One-dimensional reconstruction filters, and a catalogue in which a host can find them by name and add its own.
#pragma once

#include "jx/base/api.h"

/// A row of the catalogue.
struct Filt {
  const char* name;
  float (*func)(float x, void* data);  ///< The weight at a distance of x pixels.
  float support;                       ///< The half-width of the part that is not zero, in pixels.
  float scale;                         ///< For the host. It is 1 in the built-in rows.
  char windowed;                       ///< The filter is meant to be used under a window.
  char interpolating;                  ///< Its weight at 0 is 1.
  char non_negative;
  void (*init_func)(float first, float second, void* data);  ///< Fills `func_data` from two parameters. May be null.
  void (*print_func)(void* data);                            ///< Prints `func_data`. May be null.
  void* func_data;                                           ///< What the three functions get. May be null.
};

// ---- The catalogue. It has no lock: use it from one thread at a time. It prints to the standard error stream.

namespace kojx {
inline constexpr int kFilterCatalogCapacity = 30;
}

/// The built-in rows are "point", "box", "triangle", "quadratic", "cubic", "catrom", "mitchell", "gaussian", "sinc",
/// "bessel", "hanning", "hamming", "blackman" and "kaiser".
JX_API extern Filt filt[kojx::kFilterCatalogCapacity];
/// The number of rows in use. It is 0 until the first call of filt_find, filt_insert or filt_catalog, which also sets
/// up the data of "mitchell" (B = C = 1/3) and "kaiser" (a = 6.5).
JX_API extern int nfilt;

/// The row with exactly that name, or null.
JX_API Filt* filt_find(const char* name);
/// Adds a copy of `filter`. If its name is taken or the catalogue is full, it prints a message instead.
JX_API void filt_insert(Filt* filter);
/// Prints every row.
JX_API void filt_catalog();
/// Prints the name, the support and the data of one filter.
JX_API void filt_print(const Filt* filter);

// ---- Filters. Any number of threads may call them. They ignore `data` unless they say what it points to.

/// 1 from -0.5 up to, but not at, 0.5.
JX_API float filt_box(float x, void* data);
JX_API float filt_triangle(float x, void* data);
/// The quadratic B-spline.
JX_API float filt_quadratic(float x, void* data);
/// The cubic B-spline.
JX_API float filt_cubic(float x, void* data);
/// The Catmull-Rom cubic.
JX_API float filt_catrom(float x, void* data);
/// The normal density with a standard deviation of 1/2.
JX_API float filt_gaussian(float x, void* data);
/// The normal density with a standard deviation of 1. It has no row.
JX_API float filt_normal(float x, void* data);
/// sinc(x) sinc(x / a), not cut off at a. `data` points to a as a double; null stands for 4.
JX_API float filt_sinc(float x, void* data);
/// 0 everywhere.
JX_API float filt_bessel(float x, void* data);
/// A piecewise cubic. `data` points to seven floats: the coefficients of 1, x^2 and x^3 for |x| < 1, then those of 1,
/// x, x^2 and x^3 for |x| < 2. The row's init_func makes them from B and C.
JX_API float filt_mitchell(float x, void* data);

// ---- Windows over [-1, 1]. They are not cut off outside it.

JX_API float filt_hanning(float x, void* data);
JX_API float filt_hamming(float x, void* data);
JX_API float filt_blackman(float x, void* data);
/// `data` points to two floats: the shape a, and 1 / I0(a). The row's init_func makes them from a.
JX_API float filt_kaiser(float x, void* data);

/// I0, the modified Bessel function of the first kind and order zero.
JX_API float bessel_i0(float x);
