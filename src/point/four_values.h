// A setting of one value for each of four channels, as the setters of the point effects take it and their getters give
// it back.
#pragma once

namespace kojx::point {

template <class T>
void SetFour(T (&values)[4], T first, T second, T third, T fourth) {
  values[0] = first;
  values[1] = second;
  values[2] = third;
  values[3] = fourth;
}

/// Writes through each pointer that is not null.
template <class T>
void GetFour(const T (&values)[4], T* first, T* second, T* third, T* fourth) {
  if (first) *first = values[0];
  if (second) *second = values[1];
  if (third) *third = values[2];
  if (fourth) *fourth = values[3];
}

}  // namespace kojx::point
