/*
 * Solves and inverts float matrices in two ways, by LU decomposition and by singular value
 * decomposition. Decompose factors a matrix in place and records its row swaps, which lubksb then
 * needs to solve for one right-hand side at a time; trackMatrixInv chains the two over the columns
 * of the identity. svdcmp factors a into U, w and V, and svbksb solves from those three. Matrices
 * and vectors are indexed from 1, so callers must pass storage laid out that way. Failures are
 * printed by nrerror.
 */
#include "jx/maths/float_decompositions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "jx/maths/unit_offset.h"

namespace {

// Stands in for a pivot that is exactly zero, so that its reciprocal stays finite, about 1e20.
constexpr float kTinyPivot = 1.0e-20f;

/// |x| with the sign of y (plus for y = 0).
float Sign(float x, float y) { return y >= 0 ? std::fabs(x) : -std::fabs(x); }
/// The square root in double, rounded to float.
float Root(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

/// Crout's decomposition with implicit partial pivoting, in place. False, reported, for a row of zeros or a lack of
/// memory.
bool Decompose(float** a, int n, int* indx, float* d) {
  float* scales = nrvector(1, n);
  if (!scales) return false;
  *d = 1.0f;
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0f) {
      nrerror("Singular matrix in routine ludcmp");
      free_vector(scales, 1, n);
      return false;
    }
    // Pivots are compared relative to the largest entry of their row, so a row multiplied through
    // by 1000 gains no advantage. A row of zeros has no such scale, hence the early exit above.
    scales[i] = 1.0f / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int pivot = j;
    for (int i = j; i <= n; ++i) {
      float sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float merit = scales[i] * std::fabs(sum);
      // A tie goes to the later row. For {{0, 2}, {1, 3}} the scales are 1/2 and 1/3, the merits
      // in column 1 are 0 and 1/3, so row 2 becomes the pivot, d turns to -1 and indx[1] is 2.
      if (merit >= big) {
        big = merit;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) std::swap(a[pivot][k], a[j][k]);
      *d = -*d;
      // Row j now lies at the pivot's place and must take its scale along. The pivot row's own
      // scale is not needed again, since later columns compare only the rows below j.
      scales[pivot] = scales[j];
    }
    indx[j] = pivot;
    if (a[j][j] == 0.0f) a[j][j] = kTinyPivot;
    if (j != n) {
      const float reciprocal = 1.0f / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= reciprocal;
    }
  }
  free_vector(scales, 1, n);
  return true;
}

/// Rotates columns p and q of rows 1 .. rows of m by (c, s).
void Rotate(float** m, int rows, int p, int q, float c, float s) {
  for (int j = 1; j <= rows; ++j) {
    // Both entries are read before either is written, since each result depends on both old
    // values.
    const float y = m[j][p], z = m[j][q];
    m[j][p] = y * c + z * s;
    m[j][q] = z * c - y * s;
  }
}

}  // namespace

// Only prints. Despite its last line of text, control comes back, so the callers here free their
// vectors and return by themselves.
void nrerror(const char* message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
}

// Factors out the larger magnitude, so that only a ratio of at most 1 is squared: 3 and 4 give 4 *
// sqrt(1 + 0.5625) = 5. Two zeros return early, before the division 0 / 0.
float pythag(float a, float b) {
  const double absa = std::fabs(static_cast<double>(a)), absb = std::fabs(static_cast<double>(b));
  if (absa > absb) {
    const double ratio = absb / absa;
    return static_cast<float>(absa * std::sqrt(1.0 + (ratio == 0.0 ? 0.0 : ratio * ratio)));
  }
  if (absb == 0.0) return 0.0f;
  const double ratio = absa / absb;
  return static_cast<float>(absb * std::sqrt(1.0 + (ratio == 0.0 ? 0.0 : ratio * ratio)));
}

// On return a holds U, w the singular values, none negative but in no sorted order, and v holds V
// itself, not its transpose. Without memory for rv1 the arguments are left untouched.
void svdcmp(float** a, int m, int n, float* w, float** v) {
  float* rv1 = nrvector(1, n);
  if (!rv1) return;
  float g = 0.0f, scale = 0.0f, anorm = 0.0f, s = 0.0f, f = 0.0f, h = 0.0f;
  int l = 1;

  // Householder reduction to bidiagonal form.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // Stores the off-diagonal element left by the row reflection of the previous pass. In the
    // first pass both factors are 0, so rv1[1] is 0, which the search for a split relies on later.
    rv1[i] = scale * g;
    g = s = scale = 0.0f;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0.0f) {
        for (int k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        f = a[i][i];
        // g takes the sign opposite to f, so that f - g adds magnitudes and loses no digits. A
        // column (3, 4) has scale 7, f = 3/7 and g = -5/7, and w[i] becomes 7 * -5/7 = -5.
        g = -Sign(Root(s), f);
        h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j <= n; ++j) {
          s = 0.0f;
          for (int k = i; k <= m; ++k) s += a[k][i] * a[k][j];
          f = s / h;
          for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
        }
        for (int k = i; k <= m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0f;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0.0f) {
        for (int k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        f = a[i][l];
        g = -Sign(Root(s), f);
        h = f * g - s;
        a[i][l] = f - g;
        for (int k = l; k <= n; ++k) rv1[k] = a[i][k] / h;
        for (int j = l; j <= m; ++j) {
          s = 0.0f;
          for (int k = l; k <= n; ++k) s += a[j][k] * a[i][k];
          for (int k = l; k <= n; ++k) a[j][k] += s * rv1[k];
        }
        for (int k = l; k <= n; ++k) a[i][k] *= scale;
      }
    }
    // The largest sum of a diagonal element and its off-diagonal neighbour is the yardstick below:
    // a value is negligible when adding it to anorm does not change the float.
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // The right-hand transformations.
  for (int i = n; i >= 1; --i) {
    // Here l is i + 1 and g is rv1[i + 1], both set at the end of the previous pass. This stage
    // reads the row reflections kept in a, so it must run before the next stage clears them.
    if (i < n) {
      if (g != 0.0f) {
        // Two divisions replace one by the product a[i][l] * g, which could underflow.
        for (int j = l; j <= n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          s = 0.0f;
          for (int k = l; k <= n; ++k) s += a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0f;
    }
    v[i][i] = 1.0f;
    g = rv1[i];
    l = i;
  }

  // The left-hand transformations.
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; ++j) a[i][j] = 0.0f;
    if (g != 0.0f) {
      g = 1.0f / g;
      for (int j = l; j <= n; ++j) {
        s = 0.0f;
        for (int k = l; k <= m; ++k) s += a[k][i] * a[k][j];
        f = (s / a[i][i]) * g;
        for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int j = i; j <= m; ++j) a[j][i] *= g;
    } else {
      for (int j = i; j <= m; ++j) a[j][i] = 0.0f;
    }
    // The reflection was accumulated without its identity part, so the 1 on the diagonal is added
    // last.
    ++a[i][i];
  }

  // Diagonalisation of the bidiagonal form by shifted QR sweeps.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // This test must come before the one on w[nm]: at l = 1, nm is 0, which is no element of
        // w, and rv1[1] = 0 ends the search first.
        if (static_cast<float>(std::fabs(rv1[l]) + anorm) == anorm) {
          cancel = false;
          break;
        }
        if (static_cast<float>(std::fabs(w[nm]) + anorm) == anorm) break;
      }
      if (cancel) {
        // w[l - 1] is negligible but rv1[l] is not, so rotations of column nm of U with columns l
        // to k chase rv1[l] out and split the block.
        float c = 0.0f;
        s = 1.0f;
        for (int i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (static_cast<float>(std::fabs(f) + anorm) == anorm) break;
          g = w[i];
          h = pythag(f, g);
          w[i] = h;
          h = 1.0f / h;
          c = g * h;
          s = -f * h;
          Rotate(a, m, nm, i, c, s);
        }
      }
      float z = w[k];
      if (l == k) {
        // The value has converged. A negative one is negated together with its column of V, which
        // leaves the product U W V^T the same.
        if (z < 0.0f) {
          w[k] = -z;
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30) {
        nrerror("no convergence in 30 svdcmp iterations");
        free_vector(rv1, 1, n);
        return;
      }
      float x = w[l];
      nm = k - 1;
      float y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      // Derives the shift from the bottom 2 by 2 corner of the block. The loop below then chases
      // the resulting bulge down the diagonal, turning columns of V and U alike.
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
      g = pythag(f, 1.0f);
      f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;
      float c = 1.0f;
      s = 1.0f;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        Rotate(v, n, j, i, c, s);
        z = pythag(f, h);
        w[j] = z;
        // With z = 0 any rotation would do, so the previous c and s are kept rather than dividing
        // by zero.
        if (z != 0.0f) {
          z = 1.0f / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        Rotate(a, m, j, i, c, s);
      }
      rv1[l] = 0.0f;
      rv1[k] = f;
      w[k] = x;
    }
  }
  free_vector(rv1, 1, n);
}

void svbksb(float** u, float* w, float** v, int m, int n, float* b, float* x) {
  float* tmp = nrvector(1, n);
  if (!tmp) return;
  for (int j = 1; j <= n; ++j) {
    float s = 0.0f;
    // Only an exact zero is skipped, so a caller who wants tiny singular values ignored must set
    // them to 0 first. With zeros skipped, the result is the least-squares solution of smallest
    // length.
    if (w[j] != 0.0f) {
      for (int i = 1; i <= m; ++i) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    float s = 0.0f;
    for (int jj = 1; jj <= n; ++jj) s += v[j][jj] * tmp[jj];
    x[j] = s;
  }
  free_vector(tmp, 1, n);
}

void ludcmp(float** a, int n, int* indx, float* d) { Decompose(a, n, indx, d); }

void lubksb(float** a, int n, int* indx, float* b) {
  int first_nonzero = 0;
  for (int i = 1; i <= n; ++i) {
    // Replays the row swaps of the decomposition on b while substituting forward. With the matrix
    // above and b = (2, 4), b becomes (4, 2) and back-substitution gives (1, 1).
    const int permuted = indx[i];
    float sum = b[permuted];
    b[permuted] = b[i];
    // Leading zeros of b contribute nothing, so the sums start at the first non-zero element. This
    // saves work on the unit columns of trackMatrixInv.
    if (first_nonzero) {
      for (int j = first_nonzero; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0f) {
      first_nonzero = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    float sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

void trackMatrixInv(float* a, float* y, int n) {
  float** lu = convert_matrix(a, 1, n, 1, n);
  float** inverse = convert_matrix(y, 1, n, 1, n);
  float* column = nrvector(1, n);
  int* permutation = ivector(1, n);
  float parity = 1.0f;
  // The inverse is filled only if all four allocations and the decomposition succeed; the function
  // returns no sign of which happened.
  if (lu && inverse && column && permutation && Decompose(lu, n, permutation, &parity)) {
    for (int j = 1; j <= n; ++j) {
      // lubksb leaves its solution in column, so the whole unit vector has to be rebuilt for each
      // j.
      for (int i = 1; i <= n; ++i) column[i] = 0.0f;
      column[j] = 1.0f;
      lubksb(lu, n, permutation, column);
      for (int i = 1; i <= n; ++i) inverse[i][j] = column[i];
    }
  }
  free_ivector(permutation, 1, n);
  free_vector(column, 1, n);
  free_convert_matrix(inverse, 1, n, 1, n);
  free_convert_matrix(lu, 1, n, 1, n);
}
