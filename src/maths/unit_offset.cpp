/*
 * Allocates vectors, matrices and three-level tensors whose first index is chosen by the caller,
 * and builds matrix views over existing storage. Index ranges include both ends and are turned
 * into counts, which Block allocates; the pointer is then shifted so that the caller's first index
 * lands on the first element. A release function undoes that shift, so it must get the same first
 * indices as the allocation. Failures are reported through nrerror, and the functions return null
 * if it comes back.
 */
#include "jx/maths/unit_offset.h"

#include <cstdint>
#include <cstdlib>

#include "jx/maths/float_decompositions.h"

namespace {

/// `count` elements of T from the C heap, or null (reported) when the count is not positive, overflows or cannot be
/// had.
template <class T>
T* Block(long count, const char* failure) {
  // The byte count is worked out with an overflow check, so a huge count cannot wrap into a small
  // block.
  size_t bytes = 0;
  void* block = nullptr;
  if (count > 0 && !__builtin_mul_overflow(static_cast<size_t>(count), sizeof(T), &bytes)) block = std::malloc(bytes);
  if (!block) nrerror(failure);
  return static_cast<T*>(block);
}

/// `pointer` moved by `count` elements, which may leave the block: the unit-offset addressing asks for it.
template <class T>
T* Moved(T* pointer, long count) {
  // Going through integers avoids pointer arithmetic outside the block, which C++ leaves
  // undefined. A negative count wraps as unsigned and still moves backwards.
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) + static_cast<uintptr_t>(count) * sizeof(T));
}

/// The number of indices first .. last, or 0 when that is not a positive number that fits.
long Span(long first, long last) {
  long span = 0;
  // Indices 3 .. 7 give a difference of 4 and a count of 5. The largest long is refused because
  // adding 1 to it would overflow.
  return __builtin_sub_overflow(last, first, &span) || span < 0 || span == __LONG_MAX__ ? 0 : span + 1;
}

// Zero stands for an empty or unrepresentable product. The largest long is refused too, so callers
// can add their spare element.
long Product(long a, long b) {
  long product = 0;
  return a <= 0 || b <= 0 || __builtin_mul_overflow(a, b, &product) || product == __LONG_MAX__ ? 0 : product;
}

// The block has one spare element at its front, and the element at `first` is the one after it.
// With first = 5 the pointer is block - 4, so index 5 reaches block[1].
template <class T>
T* Vector(long first, long last, const char* failure) {
  const long count = Span(first, last);
  T* block = Block<T>(count > 0 ? count + 1 : 0, failure);
  return block ? Moved(block, 1 - first) : nullptr;
}

template <class T>
void FreeVector(T* vector, long first) {
  // Undoes the shift of 1 - first. Another `first` would hand free an address that malloc never
  // returned.
  if (vector) std::free(Moved(vector, first - 1));
}

// Two blocks: the row pointers, and all elements in one run, row after row. With rows 1 .. 2 and
// columns 1 .. 3, m[1][1] is data[1] and m[2][1] is data[4].
template <class T>
T** Matrix(long first_row, long last_row, long first_column, long last_column) {
  const long rows = Span(first_row, last_row), columns = Span(first_column, last_column);
  T** pointers = Block<T*>(rows > 0 ? rows + 1 : 0, "allocation failure 1 in matrix()");
  if (!pointers) return nullptr;
  const long elements = Product(rows, columns);
  T* data = Block<T>(elements > 0 ? elements + 1 : 0, "allocation failure 2 in matrix()");
  if (!data) {
    // Nothing is left allocated when the second block fails.
    std::free(pointers);
    return nullptr;
  }
  T** m = Moved(pointers, 1 - first_row);
  m[first_row] = Moved(data, 1 - first_column);
  for (long row = first_row + 1; row <= last_row; ++row) m[row] = Moved(m[row - 1], columns);
  return m;
}

// The element block is found through m[first_row], so that pointer must still hold its original
// value, and it has to be read before the row pointers are freed.
template <class T>
void FreeMatrix(T** m, long first_row, long first_column) {
  if (!m) return;
  std::free(Moved(m[first_row], first_column - 1));
  std::free(Moved(m, first_row - 1));
}

// Row pointers over elements that belong to the caller and lie row after row. Unlike in Matrix
// there is no spare element: m[first_row][first_column] is array[0].
template <class T>
T** View(T* array, long first_row, long last_row, long first_column, long last_column, const char* failure) {
  const long rows = Span(first_row, last_row), columns = Span(first_column, last_column);
  T** pointers = Block<T*>(rows > 0 ? rows + 1 : 0, failure);
  if (!pointers) return nullptr;
  T** m = Moved(pointers, 1 - first_row);
  m[first_row] = Moved(array, -first_column);
  for (long row = first_row + 1; row <= last_row; ++row) m[row] = Moved(m[row - 1], columns);
  return m;
}

// Releases the row pointers alone; the elements stay with their owner.
template <class T>
void FreeView(T** m, long first_row) {
  if (m) std::free(Moved(m, first_row - 1));
}

}  // namespace

float* nrvector(long first, long last) { return Vector<float>(first, last, "allocation failure in vector()"); }
int* ivector(long first, long last) { return Vector<int>(first, last, "allocation failure in ivector()"); }
unsigned char* cvector(long first, long last) {
  return Vector<unsigned char>(first, last, "allocation failure in cvector()");
}
unsigned long* lvector(long first, long last) {
  return Vector<unsigned long>(first, last, "allocation failure in lvector()");
}
double* dvector(long first, long last) { return Vector<double>(first, last, "allocation failure in dvector()"); }

// The last index is accepted but not needed, here and in the other release functions.
void free_vector(float* vector, long first, long) { FreeVector(vector, first); }
void free_ivector(int* vector, long first, long) { FreeVector(vector, first); }
void free_cvector(unsigned char* vector, long first, long) { FreeVector(vector, first); }
void free_lvector(unsigned long* vector, long first, long) { FreeVector(vector, first); }
void free_dvector(double* vector, long first, long) { FreeVector(vector, first); }

float** matrix(long first_row, long last_row, long first_column, long last_column) {
  return Matrix<float>(first_row, last_row, first_column, last_column);
}
double** dmatrix(long first_row, long last_row, long first_column, long last_column) {
  return Matrix<double>(first_row, last_row, first_column, last_column);
}
int** imatrix(long first_row, long last_row, long first_column, long last_column) {
  return Matrix<int>(first_row, last_row, first_column, last_column);
}
void free_matrix(float** m, long first_row, long, long first_column, long) { FreeMatrix(m, first_row, first_column); }
void free_dmatrix(double** m, long first_row, long, long first_column, long) { FreeMatrix(m, first_row, first_column); }
void free_imatrix(int** m, long first_row, long, long first_column, long) { FreeMatrix(m, first_row, first_column); }

// Gives part of a matrix new index ranges without copying, so the view lasts no longer than the
// elements of `m`. The old last column is not used: the caller has to keep to it.
float** submatrix(float** m, long old_first_row, long old_last_row, long old_first_column, long, long new_first_row,
                  long new_first_column) {
  const long rows = Span(old_first_row, old_last_row);
  float** pointers = Block<float*>(rows > 0 ? rows + 1 : 0, "allocation failure in submatrix()");
  if (!pointers) return nullptr;
  float** view = Moved(pointers, 1 - new_first_row);
  for (long i = old_first_row, j = new_first_row; i <= old_last_row; ++i, ++j) {
    // Makes view[j][new_first_column] the element m[i][old_first_column]. For old column 4 and new
    // column 1 the row pointer moves by 3.
    view[j] = Moved(m[i], old_first_column - new_first_column);
  }
  return view;
}
void free_submatrix(float** m, long first_row, long, long, long) { FreeView(m, first_row); }

// `array` must hold rows * columns elements and outlive the view.
float** convert_matrix(float* array, long first_row, long last_row, long first_column, long last_column) {
  return View(array, first_row, last_row, first_column, last_column, "allocation failure in convert_matrix()");
}
double** dconvert_matrix(double* array, long first_row, long last_row, long first_column, long last_column) {
  return View(array, first_row, last_row, first_column, last_column, "allocation failure in convert_matrix()");
}
void free_convert_matrix(float** m, long first_row, long, long, long) { FreeView(m, first_row); }
void free_dconvert_matrix(double** m, long first_row, long, long, long) { FreeView(m, first_row); }

// Three blocks: pointers to rows, pointers to columns, and the floats in one run with the depth
// index changing fastest.
float*** f3tensor(long first_row, long last_row, long first_column, long last_column, long first_depth,
                  long last_depth) {
  const long rows = Span(first_row, last_row), columns = Span(first_column, last_column);
  const long depth = Span(first_depth, last_depth);
  float*** top = Block<float**>(rows > 0 ? rows + 1 : 0, "allocation failure 1 in f3tensor()");
  if (!top) return nullptr;
  const long row_columns = Product(rows, columns);
  float** middle = Block<float*>(row_columns > 0 ? row_columns + 1 : 0, "allocation failure 2 in f3tensor()");
  if (!middle) {
    std::free(top);
    return nullptr;
  }
  const long elements = Product(row_columns, depth);
  float* data = Block<float>(elements > 0 ? elements + 1 : 0, "allocation failure 3 in f3tensor()");
  // From here a failure has two earlier blocks to give back.
  if (!data) {
    std::free(middle);
    std::free(top);
    return nullptr;
  }
  // The first row is set up by hand, since the loops below derive each pointer from the one before
  // it.
  float*** t = Moved(top, 1 - first_row);
  t[first_row] = Moved(middle, 1 - first_column);
  t[first_row][first_column] = Moved(data, 1 - first_depth);
  for (long column = first_column + 1; column <= last_column; ++column) {
    t[first_row][column] = Moved(t[first_row][column - 1], depth);
  }
  for (long row = first_row + 1; row <= last_row; ++row) {
    t[row] = Moved(t[row - 1], columns);
    // One row holds columns * depth floats, so in a 2 x 3 x 4 tensor the second row starts 12
    // after the first. The product fits, because the larger one for all rows already did.
    t[row][first_column] = Moved(t[row - 1][first_column], columns * depth);
    for (long column = first_column + 1; column <= last_column; ++column) {
      t[row][column] = Moved(t[row][column - 1], depth);
    }
  }
  return t;
}

// Frees from the inside out: the address of each block is read through the pointers of the next,
// so another order would read freed memory. The first pointers of both levels must be unchanged.
void free_f3tensor(float*** t, long first_row, long, long first_column, long, long first_depth, long) {
  if (!t) return;
  std::free(Moved(t[first_row][first_column], first_depth - 1));
  std::free(Moved(t[first_row], first_column - 1));
  std::free(Moved(t, first_row - 1));
}
