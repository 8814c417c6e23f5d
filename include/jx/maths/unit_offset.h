// Vectors, matrices and three-dimensional arrays whose indices start at any integer, on the C heap, for the single
// precision decompositions of float_decompositions.h.
//
//     float* v = nrvector(1, 3);      // v[1] .. v[3]
//     float** m = matrix(1, 2, 1, 3);  // m[1][1] .. m[2][3], rows contiguous and in order
//     free_matrix(m, 1, 2, 1, 3);
//     free_vector(v, 1, 3);
//
// A vector of first .. last is one block of last - first + 2 elements; the pointer handed out is the block's address
// moved back by first - 1 elements, and the release functions take that pointer and the first index. A matrix is a
// block of row pointers and, except for the views, one data block; a view points into the caller's memory, which its
// release leaves alone. When memory cannot be had, the failure is reported by nrerror and the result is null.
#pragma once

#include "jx/base/api.h"

JX_API float* nrvector(long first, long last);
JX_API int* ivector(long first, long last);
JX_API unsigned char* cvector(long first, long last);
JX_API unsigned long* lvector(long first, long last);
JX_API double* dvector(long first, long last);

JX_API void free_vector(float* vector, long first, long last);
JX_API void free_ivector(int* vector, long first, long last);
JX_API void free_cvector(unsigned char* vector, long first, long last);
JX_API void free_lvector(unsigned long* vector, long first, long last);
JX_API void free_dvector(double* vector, long first, long last);

/// Rows first_row .. last_row and columns first_column .. last_column in one data block.
JX_API float** matrix(long first_row, long last_row, long first_column, long last_column);
JX_API double** dmatrix(long first_row, long last_row, long first_column, long last_column);
JX_API int** imatrix(long first_row, long last_row, long first_column, long last_column);
/// Frees the data block, then the row pointers.
JX_API void free_matrix(float** m, long first_row, long last_row, long first_column, long last_column);
JX_API void free_dmatrix(double** m, long first_row, long last_row, long first_column, long last_column);
JX_API void free_imatrix(int** m, long first_row, long last_row, long first_column, long last_column);

/// Rows old_first_row .. old_last_row of `m`, addressed from new_first_row and new_first_column on. The old last
/// column is not used.
JX_API float** submatrix(float** m, long old_first_row, long old_last_row, long old_first_column, long old_last_column,
                         long new_first_row, long new_first_column);
JX_API void free_submatrix(float** m, long first_row, long last_row, long first_column, long last_column);

/// A row-major array of (last_row - first_row + 1) x (last_column - first_column + 1) elements, addressed as
/// m[first_row .. last_row][first_column .. last_column]. Its release frees only the row pointers.
JX_API float** convert_matrix(float* array, long first_row, long last_row, long first_column, long last_column);
JX_API double** dconvert_matrix(double* array, long first_row, long last_row, long first_column, long last_column);
JX_API void free_convert_matrix(float** m, long first_row, long last_row, long first_column, long last_column);
JX_API void free_dconvert_matrix(double** m, long first_row, long last_row, long first_column, long last_column);

/// t[first_row .. last_row][first_column .. last_column][first_depth .. last_depth], in three blocks: the row pointers,
/// the column pointers and the data, each in order.
JX_API float*** f3tensor(long first_row, long last_row, long first_column, long last_column, long first_depth,
                         long last_depth);
/// Frees the data, then the column pointers, then the row pointers.
JX_API void free_f3tensor(float*** t, long first_row, long last_row, long first_column, long last_column,
                          long first_depth, long last_depth);
