// Small dense decompositions in single precision, on unit-offset matrices and vectors (indices from 1, as
// unit_offset.h makes them): singular values, LU with implicit partial pivoting, and the matrix inverse that the flow's
// affine warp uses. They keep no state, so calls on distinct data may run at once. A failure is reported by nrerror and
// the call stops there, its outputs unspecified.
#pragma once

#include "jx/base/api.h"

/// A = U diag(w) V^T for the m x n matrix `a`: `a` becomes U, w[1 .. n] the singular values (not negative, not
/// sorted), v[1 .. n][1 .. n] V itself. Reports "no convergence in 30 svdcmp iterations".
JX_API void svdcmp(float** a, int m, int n, float* w, float** v);
/// sqrt(a^2 + b^2) without destructive overflow or underflow, formed in double and rounded once.
JX_API float pythag(float a, float b);
/// Solves A x = b, b[1 .. m], for x[1 .. n] from the output of svdcmp; a singular value of exactly 0 is left out.
JX_API void svbksb(float** u, float* w, float** v, int m, int n, float* b, float* x);
/// Replaces the n x n `a` by the LU decomposition of a row permutation of it; indx[1 .. n] records the permutation
/// and *d is 1 or -1 for an even or odd number of interchanges. Among pivots of equal merit the last row wins, and a
/// zero pivot becomes 1.0e-20. Reports "Singular matrix in routine ludcmp" for a row of zeros.
JX_API void ludcmp(float** a, int n, int* indx, float* d);
/// Solves A x = b in place in b[1 .. n] from the output of ludcmp.
JX_API void lubksb(float** a, int n, int* indx, float* b);
/// y (n x n, row-major) becomes the inverse of a (n x n, row-major), which is overwritten by its row-permuted LU
/// factors, as ludcmp makes them.
JX_API void trackMatrixInv(float* a, float* y, int n);
/// Writes the report of a failed routine, three lines, to the standard error stream, and returns.
JX_API void nrerror(const char* message);
