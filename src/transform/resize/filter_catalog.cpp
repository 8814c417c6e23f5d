/*
 * Holds a table of resampling filters that callers look up by name, extend and print, together
 * with the filter functions themselves. Each function takes a position and a data pointer, and the
 * Mitchell and Kaiser rows point at shared coefficient blocks that their functions read.
 * InitializeCatalog sets the row count and fills these blocks; filt_find and filt_catalog run it
 * first, and filt_insert reaches it through filt_find. Code that takes a row straight from the
 * table must have gone through one of these before.
 */
#include "jx/transform/resize/filter_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Serves both as the support of the sinc row and as the default half-width of its window, so the
// window reaches its first zero where the support ends.
constexpr float kSincSupport = 4;

struct MitchellData {
  float p0, p2, p3;
  float q0, q1, q2, q3;
};

struct KaiserData {
  float a;
  float i0a;  ///< 1 / I0(a).
};

// What mitchell_init yields for b = c = 1/3: p0 is (6 - 2/3) / 6 = 0.8889, and q0 is (8/3 + 8) / 6
// = 1.7778.
constexpr MitchellData kMitchellThirds = {0.8888889f, -2, 1.1666666f, 1.7777778f, -3.3333333f, 2, -0.38888887f};
constexpr float kKaiserShape = 6.5f;

// Shared by all users of the catalogue's row: running mitchell_init on this block changes the
// filter for each of them.
MitchellData md;
KaiserData kd;

void mitchell_init(float b, float c, void* data) {
  *static_cast<MitchellData*>(data) = {.p0 = (6 - b - b) / 6,
                                       .p2 = (12 * b - 18 + 6 * c) / 6,
                                       .p3 = (12 - 9 * b - 6 * c) / 6,
                                       .q0 = (8 * b + 24 * c) / 6,
                                       .q1 = (-12 * b - 48 * c) / 6,
                                       .q2 = (6 * b + 30 * c) / 6,
                                       .q3 = -(b + 6 * c) / 6};
}

void mitchell_print(void* data) {
  const auto& [p0, p2, p3, q0, q1, q2, q3] = *static_cast<const MitchellData*>(data);
  std::fprintf(stderr, "mitchell: p0=%g p2=%g p3=%g q0=%g q1=%g q2=%g q3=%g\n", p0, p2, p3, q0, q1, q2, q3);
}

// Keeps the reciprocal, so that filt_kaiser sums the Bessel series once per call instead of twice.
void kaiser_init(float a, float /*unused*/, void* data) { *static_cast<KaiserData*>(data) = {a, 1 / bessel_i0(a)}; }

void kaiser_print(void* data) {
  const auto& [a, i0a] = *static_cast<const KaiserData*>(data);
  std::fprintf(stderr, "kaiser: a=%g i0a=%g\n", a, i0a);
}

float Square(float x) { return x * x; }
float Cube(float x) { return x * x * x; }
float Cosine(double radians) { return static_cast<float>(std::cos(radians)); }

void InitializeCatalog() {
  // A nonzero count doubles as the mark that the setup has run, so later insertions and changed
  // coefficients are not reset.
  if (nfilt != 0) return;
  // The unused rows are zeroed, so the first null name ends the list, here after 14 rows.
  nfilt = static_cast<int>(std::ranges::find(filt, nullptr, &Filt::name) - filt);
  md = kMitchellThirds;
  kaiser_init(kKaiserShape, 0, &kd);
}

}  // namespace

constinit Filt filt[kojx::kFilterCatalogCapacity] = {
    {"point", filt_box, 0.0f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"box", filt_box, 0.5f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"triangle", filt_triangle, 1.0f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"quadratic", filt_quadratic, 1.5f, 1, false, false, true, nullptr, nullptr, nullptr},
    {"cubic", filt_cubic, 2.0f, 1, false, false, true, nullptr, nullptr, nullptr},
    {"catrom", filt_catrom, 2.0f, 1, false, true, false, nullptr, nullptr, nullptr},
    {"mitchell", filt_mitchell, 2.0f, 1, false, false, false, mitchell_init, mitchell_print, &md},
    {"gaussian", filt_gaussian, 1.25f, 1, false, false, true, nullptr, nullptr, nullptr},
    {"sinc", filt_sinc, kSincSupport, 1, true, true, false, nullptr, nullptr, nullptr},
    {"bessel", filt_bessel, 3.2383f, 1, true, false, false, nullptr, nullptr, nullptr},
    {"hanning", filt_hanning, 1.0f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"hamming", filt_hamming, 1.0f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"blackman", filt_blackman, 1.0f, 1, false, true, true, nullptr, nullptr, nullptr},
    {"kaiser", filt_kaiser, 1.0f, 1, false, true, true, kaiser_init, kaiser_print, &kd},
};

constinit int nfilt = 0;

// Returns a pointer into the table itself, so a change made through it shows in later lookups. The
// match is exact, case included, and null means no match.
Filt* filt_find(const char* name) {
  InitializeCatalog();
  for (int row = 0; row < nfilt; ++row) {
    if (std::strcmp(name, filt[row].name) == 0) return &filt[row];
  }
  return nullptr;
}

// A duplicate name or a full table is only reported on stderr, and the table stays as it was.
void filt_insert(Filt* filter) {
  if (filt_find(filter->name)) {
    std::fprintf(stderr, "filt_insert: there's already a filter called %s\n", filter->name);
  } else if (nfilt >= kojx::kFilterCatalogCapacity) {
    std::fprintf(stderr, "filt_insert: too many filters: %d\n", nfilt + 1);
  } else {
    // The copy is shallow: the name and the function data must live as long as the row is used.
    filt[nfilt++] = *filter;
  }
}

void filt_catalog() {
  InitializeCatalog();
  for (int row = 0; row < nfilt; ++row) filt_print(&filt[row]);
}

void filt_print(const Filt* filter) {
  std::fprintf(stderr, "%-9s\t%4.2f%s", filter->name, filter->support,
               filter->windowed ? " (windowed by default)" : "");
  if (filter->print_func) {
    std::fputs("\n    ", stderr);
    filter->print_func(filter->func_data);
  }
  std::fputc('\n', stderr);
}

// Half-open, so that of two pixels at exactly -0.5 and 0.5 just one counts.
float filt_box(float x, void*) { return x >= -0.5f && x < 0.5f ? 1 : 0; }

float filt_triangle(float x, void*) { return std::abs(x) < 1 ? 1 - std::abs(x) : 0; }

// The pieces join without a jump: at 0.5 the inner one gives 0.75 - 0.25 and the outer one 0.5 *
// 1, both 0.5.
float filt_quadratic(float x, void*) {
  if (x < -1.5f) return 0;
  if (x < -0.5f) return 0.5f * Square(x + 1.5f);
  if (x < 0.5f) return 0.75f - x * x;
  return x < 1.5f ? 0.5f * Square(x - 1.5f) : 0;
}

// Where the pieces of the cubics meet, a negative x belongs to the inner one and a positive x to the outer one.

float filt_cubic(float x, void*) {
  const float distance = std::abs(x);
  if (x >= -1 && x < 1) return (x * x * (3 * distance - 6) + 4) / 6;
  return x >= -2 && x < 2 ? Cube(2 - distance) / 6 : 0;
}

// It is 1 at 0 and 0 at the other whole positions, so samples taken there are kept. At 1.5 it is
// -0.0625, so results can overshoot the input's range.
float filt_catrom(float x, void*) {
  const float distance = std::abs(x);
  if (x >= -1 && x < 1) return 0.5f * (x * x * (3 * distance - 5) + 2);
  return x >= -2 && x < 2 ? 0.5f * (distance * ((5 - distance) * distance - 8) + 4) : 0;
}

// `data` must point at a MitchellData. With the thirds, both pieces give 1/18 at a distance of 1,
// and the outer one falls to 0 at 2.
float filt_mitchell(float x, void* data) {
  const auto& [p0, p2, p3, q0, q1, q2, q3] = *static_cast<const MitchellData*>(data);
  const float distance = std::abs(x);
  if (x >= -1 && x < 1) return p0 + x * x * (p2 + distance * p3);
  return x >= -2 && x < 2 ? q0 + distance * (q1 + distance * (q2 + distance * q3)) : 0;
}

float filt_gaussian(float x, void*) {
  constexpr double kRootOfTwoOverPi = 0.7978845608028654;
  return static_cast<float>(std::exp(double{-2 * x * x}) * kRootOfTwoOverPi);
}

float filt_normal(float x, void*) {
  constexpr double kRootOfTwoPi = 2.5066282746310002;
  return static_cast<float>(std::exp(-(x * x) * 0.5) / kRootOfTwoPi);
}

float filt_sinc(float x, void* data) {
  // The limit at 0, where the quotients below would be 0 / 0.
  if (x == 0) return 1;
  const double angle = kPi * x;
  // `data`, if given, points at a double that holds the window's half-width.
  const double window_angle = angle / (data ? *static_cast<const double*>(data) : kSincSupport);
  return static_cast<float>((std::sin(angle) / angle) * (std::sin(window_angle) / window_angle));
}

float filt_bessel(float, void*) { return 0; }

float filt_hanning(float x, void*) { return 0.5f + 0.5f * Cosine(kPi * x); }

// Unlike the Hanning window, which falls to 0 at -1 and 1, this one ends at 0.54 - 0.46 = 0.08.
float filt_hamming(float x, void*) { return 0.54f + 0.46f * Cosine(kPi * x); }

float filt_blackman(float x, void*) { return 0.42f + 0.5f * Cosine(kPi * x) + 0.08f * Cosine(2 * kPi * x); }

// Gives 1 at the centre, where I0(a) meets its reciprocal, and i0a at -1 and 1, where the argument
// is 0 and I0(0) is 1.
float filt_kaiser(float x, void* data) {
  const auto& [a, i0a] = *static_cast<const KaiserData*>(data);
  return bessel_i0(std::sqrt(1 - x * x) * a) * i0a;
}

// Sums the power series of I0, whose k-th term is the previous one times (x * x / 4) / (k * k).
// For x = 2 the terms are 1, 1, 1/4, 1/36 and so on, about 2.2796 in all.
float bessel_i0(float x) {
  constexpr double kSmallestTerm = 1e-7;
  const float quarter_square = 0.25f * x * x;
  float sum = 1;
  float term = quarter_square;
  // A term that has overflowed would never shrink again.
  for (int k = 2; term > kSmallestTerm && std::isfinite(sum); ++k) {
    sum += term;
    term *= quarter_square / static_cast<float>(k * k);
  }
  return sum;
}
