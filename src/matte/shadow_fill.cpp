#include "matte/shadow_fill.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace kojx::matte {
namespace {

/// The columns `left` to `right` of a row, which lie beside a filled span of `parent_row` and have yet to be examined.
struct CShadow {
  int left;
  int right;
  int row;
  int parent_row;
  bool live = true;
};

/// Each filled span casts shadows on its two neighbouring rows, less the part that it was reached from. Where two
/// fronts meet, around a hole, each cancels the shadows of the other: that is what ends the fill.
class ShadowFill {
 public:
  ShadowFill(const std::function<bool(int, int)>& inside, const std::function<void(int, int, int)>& fill)
      : inside_(inside), fill_(fill) {}

  void Run(koJXVector2l seed) {
    cast_ = {{seed.x, seed.x, seed.y, seed.y}};
    while (!cast_.empty()) {
      std::vector<CShadow> row = TakeOneRow();
      for (size_t i = 0; i < row.size(); ++i) {
        if (row[i].live) Examine(row[i], std::span(row).subspan(i + 1));
      }
    }
  }

 private:
  /// Takes the shadows of the row of the latest live one, from left to right, and drops the dead ones.
  std::vector<CShadow> TakeOneRow() {
    std::vector<CShadow> batch = std::exchange(cast_, {});
    std::ranges::reverse(batch);
    std::vector<CShadow> row;
    for (const CShadow& shadow : batch) {
      if (!shadow.live) continue;
      if (row.empty() || shadow.row == row.front().row) {
        row.insert(std::ranges::lower_bound(row, shadow.left, {}, &CShadow::left), shadow);
      } else {
        cast_.push_back(shadow);
      }
    }
    return row;
  }

  void Examine(const CShadow& shadow, std::span<CShadow> waiting) {
    const int y = shadow.row;
    for (int x = shadow.left; x <= shadow.right; ++x) {
      if (!inside_(x, y)) continue;
      int left = x;
      while (x == shadow.left && inside_(left - 1, y)) --left;
      while (inside_(x + 1, y)) ++x;
      fill_(y, left, x);
      CastFrom({left, x, y, shadow.parent_row}, shadow);
      CancelOverlaps(x, waiting);
      ++x;  // That pixel ended the span.
    }
  }

  void CastFrom(const CShadow& span, const CShadow& reached_by) {
    const int y = span.row;
    if (span.parent_row == y) {
      cast_.push_back({span.left, span.right, y + 1, y});
      cast_.push_back({span.left, span.right, y - 1, y});
      return;
    }
    cast_.push_back({span.left, span.right, y + (y - span.parent_row), y});
    CastAround(reached_by, {span.left, span.right, span.parent_row, y});
  }

  /// Casts the parts of `whole` that are not within a pixel of `gap`.
  void CastAround(const CShadow& gap, CShadow whole) {
    if (whole.left < gap.left - 1) cast_.push_back({whole.left, gap.left - 2, whole.row, whole.parent_row});
    if (gap.right + 1 < whole.right) cast_.push_back({gap.right + 2, whole.right, whole.row, whole.parent_row});
  }

  /// Settles the shadows of this row that the span up to `right` has just covered.
  void CancelOverlaps(int right, std::span<CShadow> waiting) {
    for (CShadow& shadow : waiting) {
      if (shadow.left > right) break;
      if (!shadow.live) continue;
      const auto latest = std::ranges::find(cast_.rbegin(), cast_.rend(), shadow.parent_row, &CShadow::row);
      if (latest == cast_.rend()) continue;

      const CShadow towards_parent = {latest->left, latest->right, latest->row, shadow.row};
      latest->live = false;
      CastAround(shadow, towards_parent);
      if (towards_parent.right + 1 < shadow.right) {
        shadow.left = towards_parent.right + 2;
      } else {
        shadow.live = false;
      }
    }
  }

  const std::function<bool(int, int)>& inside_;
  const std::function<void(int, int, int)>& fill_;
  std::vector<CShadow> cast_;  ///< Not yet sorted into a row. The latest is last.
};

}  // namespace

void FillByShadows(koJXVector2l seed, const std::function<bool(int x, int y)>& inside,
                   const std::function<void(int y, int left, int right)>& fill) {
  ShadowFill(inside, fill).Run(seed);
}

}  // namespace kojx::matte
