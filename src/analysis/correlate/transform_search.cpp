#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "error_bounds.h"
#include "jx/analysis/correlate.h"
#include "measure.h"
#include "min_max_pyramid.h"
#include "target_mapping.h"

using namespace kojx::correlate;

namespace {

/// A box of parameter points, with the bounds of its error.
struct SearchRegion {
  SearchParams low;
  SearchParams high;
  float lowerBound = 0;
  float upperBound = 0;
};
static_assert(sizeof(SearchRegion) == (2 * SearchParams::kCount + 2) * sizeof(float), "compared bit for bit");

/// The greater-than of the queue: by lower bound, then by upper bound, so that the top has the least of both. The
/// bounds are sums of finite weights times saturated integer sums, never NaN, so this is a strict weak order.
struct CompareStl {
  bool operator()(const SearchRegion& a, const SearchRegion& b) const {
    if (a.lowerBound > b.lowerBound) return true;
    if (a.lowerBound < b.lowerBound) return false;
    return a.upperBound > b.upperBound;
  }
};

/// The queue of regions: a heap under CompareStl, pushed and popped with the standard heap algorithms exactly as a
/// priority queue does, so that the regions come off it in the same order; the array stays readable for the check of
/// a search whose best can no longer change.
class RegionQueue {
 public:
  bool empty() const { return heap_.empty(); }
  const SearchRegion& top() const { return heap_.front(); }
  void push(const SearchRegion& region) {
    heap_.push_back(region);
    std::push_heap(heap_.begin(), heap_.end(), CompareStl{});
  }
  void pop() {
    std::pop_heap(heap_.begin(), heap_.end(), CompareStl{});
    heap_.pop_back();
  }
  static bool Same(const SearchRegion& a, const SearchRegion& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  /// The regions, in the order of the heap.
  const std::vector<SearchRegion>& Regions() const { return heap_; }

 private:
  std::vector<SearchRegion> heap_;
};

/// Whether the search comes back to where it was at the head of an earlier step: the same queue in the same order of
/// the heap, the same best error and point, a best found or not, and as many steps since the last improvement. These
/// decide every later step and every end but an interrupt, so a search that comes back goes round for ever. The search
/// is recorded at steps 1, 2, 4, 8 and so on and compared with the record at each step between, so that a round of
/// any length is found within about twice the steps taken before it ends or its length, whichever is larger.
class RoundWatch {
 public:
  bool CameBack(int64_t step, const RegionQueue& queue, float best, const SearchParams& point, bool found,
                int64_t since) {
    const std::vector<SearchRegion>& regions = queue.Regions();
    if (step == next_record_) {
      regions_ = regions, best_ = best, point_ = point, found_ = found, since_ = since;
      next_record_ *= 2;
      return false;
    }
    return regions.size() == regions_.size() && best == best_ && found == found_ && since == since_ &&
           std::memcmp(point.values, point_.values, sizeof point.values) == 0 &&
           std::memcmp(regions.data(), regions_.data(), regions.size() * sizeof(SearchRegion)) == 0;
  }

 private:
  int64_t next_record_ = 1;
  std::vector<SearchRegion> regions_;
  float best_ = 0;
  SearchParams point_;
  bool found_ = false;
  int64_t since_ = 0;
};

/// The bounds of the boxes that come back, by their points alone. A box whose middle rounds onto one of its ends (an
/// infinite side, or a side one float wide) gives itself back as a half, so that the search takes it, its other half
/// and the boxes under that half again and again: of 200,000 halves of one search over a far gain range, 183,000 had
/// been bounded before. A box's bounds are a function of the box, so such boxes are answered from here when they come
/// back. Past kMostBoxes the boxes are dropped and gathered anew: which are kept decides only the time.
class BoundsMemo {
 public:
  struct Bounds {
    bool bounded = false;  ///< ComputeErrorLimits gave 1; the bounds are written only then
    int valid = 0;
    float lower = 0;
    float upper = 0;
  };

  static bool SamePoints(const SearchRegion& a, const SearchRegion& b) { return Key(a) == Key(b); }
  /// The bounds of `region`'s points as they were found, or null.
  const Bounds* Find(const SearchRegion& region) const {
    const auto found = boxes_.find(Key(region));
    return found == boxes_.end() ? nullptr : &found->second;
  }
  void Keep(const SearchRegion& region, const Bounds& bounds) {
    if (boxes_.size() >= kMostBoxes) boxes_.clear();
    boxes_.emplace(Key(region), bounds);
  }

 private:
  static constexpr size_t kMostBoxes = size_t{1} << 15;
  struct Box {
    float values[2 * SearchParams::kCount];
    bool operator==(const Box& other) const { return std::memcmp(values, other.values, sizeof values) == 0; }
  };
  /// Over the bits of the points, as the box is compared bit for bit (0 and -0 are other boxes).
  struct BoxHash {
    size_t operator()(const Box& box) const {
      uint32_t words[std::size(box.values)];
      std::memcpy(words, box.values, sizeof words);
      uint64_t hash = 1469598103934665603ull;
      for (const uint32_t word : words) hash = (hash ^ word) * 1099511628211ull;
      return size_t(hash ^ (hash >> 29));
    }
  };
  static Box Key(const SearchRegion& region) {
    Box box;
    std::memcpy(box.values, region.low.values, sizeof region.low.values);
    std::memcpy(box.values + SearchParams::kCount, region.high.values, sizeof region.high.values);
    return box;
  }

  std::unordered_map<Box, Bounds, BoxHash> boxes_;
};

SearchParams Centre(const SearchRegion& region) {
  SearchParams centre;
  for (int k = 0; k < SearchParams::kCount; ++k) centre[k] = (region.low[k] + region.high[k]) * 0.5f;
  return centre;
}

/// The normalised cross-correlation of the target with the search image under `point` (gain and offset are not
/// read): each target pixel is mapped, held within the image and sampled at 14 bits. kNoMatch when no channel varies.
int ComputeCorrelationForTransform(const double* point, double cx, double cy, const oxelMatrix& matrix,
                                   const Samples8& search, int width, int height, const TransformTarget& target,
                                   const ChannelSums* target_sums, double* coefficient) {
  *coefficient = kNoMatch;
  const TargetMapping mapping = TargetMapping::Degrees(
      point[SearchParams::kAngle], point[SearchParams::kScaleX], point[SearchParams::kScaleY],
      point[SearchParams::kSkew], point[SearchParams::kX], point[SearchParams::kY], cx, cy, matrix(1, 1));
  const double x_most = (double(width) - 1) - 0.0001, y_most = (double(height) - 1) - 0.0001;
  ChannelSums sums[4];
  for (int c = 0; c < target.channels; ++c) sums[c].t = target_sums[c].t, sums[c].tt = target_sums[c].tt;
  for (int row = 0; row < target.height; ++row) {
    for (int column = 0; column < target.width; ++column) {
      double x, y;
      mapping.Map(column, row, x, y);
      // Held within the image; a position that is not a number (from an infinite range) counts as 0.
      x = x > 0 ? std::min(x, x_most) : 0;
      y = y > 0 ? std::min(y, y_most) : 0;
      const uint8_t* t = target.pixels + (std::ptrdiff_t{row} * target.width + column) * target.stride;
      for (int c = 0; c < target.channels; ++c) {
        const Samples8 plane{search.base + c, search.stride, search.pitch};
        const double s = plane.Sample(x, y);
        sums[c].s += s;
        sums[c].ss += s * s;
        sums[c].st += s * t[c];
      }
    }
  }
  *coefficient = Coefficient(sums, target.channels, target.weights, double(target.width * target.height));
  return 1;
}

}  // namespace

// A best-first branch and bound over boxes of parameter points: the queue holds boxes by the bounds of their error
// (ComputeErrorLimits, through a pyramid of block minima and maxima of the search image), the best box is split in two
// along its widest parameter, counted in search pixels, and a half is kept while it can still do better and is larger
// than the precision. The winner is then scored by the coefficient on bilinear samples.
int koJXCorrelateImg::FindMaximumCoefficientWithRotation(int first, int channels, const double* weights,
                                                         const uint8_t* search, const uint8_t* target, double precision,
                                                         const double* low, const double* high, oxelMatrix& matrix,
                                                         double reference_x, double reference_y, double* result,
                                                         double& coefficient) {
  (void)first;  // the buffers already start at the first channel
  const int tw = m_oTargetRect.width, th = m_oTargetRect.masked_height;
  const int sw = m_oSearchRect.width, sh = m_oSearchRect.masked_height;
  // The bilinear sample and the range query need a cell of 2 x 2 pixels.
  if (sw < 2 || sh < 2) {
    coefficient = kNoMatch;
    return oxelFailure;
  }
  const TransformTarget patch{target, tw, th, m_nPixelSize, channels, weights};
  ChannelSums target_sums[4];
  for (int row = 0; row < th; ++row) {
    for (int column = 0; column < tw; ++column) {
      const uint8_t* t = target + (std::ptrdiff_t{row} * tw + column) * m_nPixelSize;
      for (int c = 0; c < channels; ++c) target_sums[c].t += t[c], target_sums[c].tt += double(t[c]) * t[c];
    }
  }

  const double cx = reference_x, cy = reference_y;
  const TransformWeights transform_weights = TransformWeights::For(tw, th, cx, cy, low, high);
  const float* size_weights = transform_weights.size;
  const float* split_weights = transform_weights.split;
  const bool separate_y = m_bSeparateScaleY != 0;
  const auto takes_part = [&](const SearchRegion& region, int k) {
    const double extent = region.high[k] - region.low[k];
    if (k == SearchParams::kScaleY) return separate_y;
    if (k == SearchParams::kGain) return extent > 1.0 / 255;
    if (k == SearchParams::kOffset) return extent > 1.0;
    return true;
  };
  const auto tie_scales = [&](SearchRegion& region) {
    if (separate_y) return;
    region.low[SearchParams::kScaleY] = region.low[SearchParams::kScaleX];
    region.high[SearchParams::kScaleY] = region.high[SearchParams::kScaleX];
  };

  SearchRegion start;
  for (int k = 0; k < SearchParams::kCount; ++k) start.low[k] = float(low[k]), start.high[k] = float(high[k]);
  tie_scales(start);

  const koJXImageMinMax pyramid(search, sw, sh, m_nPixelSize, sw * m_nPixelSize, channels);
  const Samples8 plane{search, m_nPixelSize, sw * m_nPixelSize};
  const unsigned threshold = m_nMaxErrorThreshold;
  const kojx::RunSettings threads = ScoringThreads(*this);
  // The work of the search so far, in units of about 2 to 5 ns of one core here: a pass over the target's pixels, to
  // bound a box afresh or to score a point, costs 24 units a pixel and 8 more a channel, each value that the range
  // queries of a box look at a unit a channel, each step the upkeep of the queue and of the records, and each region
  // by which the queue grows past the most it held the memory that it and the records take, so that the queue holds
  // at most 2^23 regions. It is a function of the search alone, never of the time or the threads. A search whose work
  // would pass the most it may take is refused at the head of the step where it has: one that ends before has done
  // less, so it ends as it did. That is kMostWork, or kMostPasses passes over the target where those come to more: a
  // step of a larger target or of more channels costs more in proportion, and a search over the usual ranges takes as
  // many steps as one of a small target (a target of 128 x 128 in RGB over them on a 1080p frame ended in 9 s, and
  // was refused at kMostWork 41 steps in). The steps and the queue, whose memory does not grow with the target, keep
  // kMostWork as their own limit.
  //
  // A unit is 2 to 5 ns of one core on the machines of 2026, so a search refused at kMostWork has run for about 4 to
  // 11 s of processor time (less of the clock's on several threads), and one that ends within about 4 s of one core
  // is not refused. Past 2^18 units a pass (some 90 x 90 pixels of luminance, 74 x 74 in RGB) kMostPasses rules: at
  // 128 x 128 in RGB, 8,192 passes are 6.4 billion units, and a search over the usual ranges on a 1080p frame with a
  // search area of 256 x 256 took 2.5 billion. A search whose boxes come back can take a step in a third of a
  // microsecond and add a box at almost every step: one that ended by itself after 7 million steps and 4 s held
  // 0.8 GB, and kRegionWork holds any to about 1.5 GB.
  constexpr int64_t kMostWork = int64_t{1} << 31, kMostPasses = int64_t{1} << 13, kStepWork = 64, kRegionWork = 256;
  size_t most_queued = 0;
  const int64_t pass_work = int64_t{tw} * th * (24 + 8 * channels);
  const int64_t most_work = std::max(kMostWork, kMostPasses * pass_work);
  int64_t work = 0, upkeep = 0;
  BoundsMemo memo;
  const auto bound = [&](SearchRegion& region, int& valid, bool keep = false) {
    if (const BoundsMemo::Bounds* known = memo.Find(region)) {
      valid = known->valid;
      if (known->bounded) region.lowerBound = known->lower, region.upperBound = known->upper;
      return known->bounded ? 1 : 0;
    }
    int64_t offers = 0;
    const int bounded = ComputeErrorLimits(region.low, region.high, cx, cy, matrix, pyramid, patch, threshold, &valid,
                                           &region.lowerBound, &region.upperBound, threads, &offers);
    work += pass_work + offers * channels;
    if (keep) memo.Keep(region, {bounded != 0, valid, region.lowerBound, region.upperBound});
    return bounded;
  };
  const auto score = [&](const SearchParams& point) {
    work += pass_work;
    for (int k = 0; k < SearchParams::kCount; ++k) result[k] = point[k];
    ComputeCorrelationForTransform(result, cx, cy, matrix, plane, sw, sh, patch, target_sums, &coefficient);
  };

  // The steps are what makes a search long. Each bounds the two halves of a box, at a cost that goes with the target's
  // pixels and with how far the box moves each of them: about 0.1 to 0.2 us a target pixel where it moves them a few
  // pixels (a step of a 64 x 64 target turned by up to 10 degrees, 1.5 ms), and up to 0.9 where the ranges reach
  // across a search image of 1000 x 1000. The steps go with the boxes larger than the precision whose lower bound lies
  // below the best error. Where the ranges are wide enough that few lower bounds rise above it (an offset of -0.2 to
  // 0.2 lets each level of the search image move by 51 either way, so that most lower bounds are 0), the search takes
  // nearly every box down to the precision, up to twice as many for each halving of it along each parameter searched,
  // and each tie with the best keeps it going past the stop 200 steps after an improvement. Measured: that offset at a
  // precision of 0.0001 ran past a million steps; a scale of 0.8 to 1.2 with it at 0.25 took 520,000 steps for a
  // target of 6 x 18 in a search image of 23 x 55; and a gain range to 1e6 has some 40 million boxes down to 0.25.
  int valid = 0;
  if (!bound(start, valid)) {
    coefficient = kNoMatch;
    return oxelFailure;
  }
  RegionQueue queue;
  queue.push(start);
  SearchParams best_point = Centre(start);
  float best = start.upperBound;
  bool found = valid != 0;
  int iteration = 0, improved = 0;

  // Splits a region in two along its widest parameter and bounds each half, which may take the place of the best error
  // and point (`error`, `point`) and is passed to `keep` while it can still do better and is larger than the precision.
  // Whether some half took the place of the best, or tied it.
  const auto expand = [&](const SearchRegion& current, float& error, SearchParams& point, auto&& keep) {
    int split = 0;
    float widest = -1;
    for (int k = 0; k < SearchParams::kCount; ++k) {
      if (!takes_part(current, k)) continue;
      const float extent = (current.high[k] - current.low[k]) * split_weights[k];
      if (extent > widest) widest = extent, split = k;
    }
    const float mid = (current.low[split] + current.high[split]) * 0.5f;
    SearchRegion halves[2] = {current, current};
    halves[0].high[split] = mid;
    halves[1].low[split] = mid;
    for (SearchRegion& half : halves) tie_scales(half);
    // A box whose middle rounds onto one of its ends gives itself back as a half, and is taken and split again, and
    // the other half with it, so that the boxes under it come back too: their bounds are kept.
    const bool comes_back =
        BoundsMemo::SamePoints(halves[0], current) || BoundsMemo::SamePoints(halves[1], current) || memo.Find(current);
    bool improves = false;
    for (SearchRegion& half : halves) {
      int half_valid = 0;
      if (!bound(half, half_valid, comes_back)) continue;
      if (error <= half.lowerBound) continue;
      if (half_valid && half.upperBound <= error) {
        point = Centre(half);
        error = half.upperBound;
        improves = true;
      }
      float size = -1;
      for (int k = 0; k < SearchParams::kCount; ++k) {
        if (takes_part(half, k)) size = std::max(size, (half.high[k] - half.low[k]) * size_weights[k]);
      }
      if (double{size} > precision) {
        half.upperBound = std::min(half.upperBound, current.upperBound);
        keep(half);
      }
    }
    return improves;
  };
  const auto same_point = [](const SearchParams& a, const SearchParams& b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
  };
  // Whether the best error and point can no longer change, however the search goes on, after a step that popped
  // `popped`, pushed it back bit for bit and left the best error and point as they were. A step is a function of the
  // region that it pops and of the best error and point, as the bounds of a box are a function of the box; it can end
  // the search before it pops, on the interrupt or on the coefficient, and after it, 200 steps after an improvement,
  // but never with another best. Say that every region lies strictly above `popped` or ties it, of the same bounds;
  // that those that tie it are at most kMostTies apart from copies; and that the step of each of them, redone from
  // the best as it is, leaves the best error and point as they are and keeps no half that is neither strictly above
  // them nor one of them bit for bit (the step of `popped` did so, as every half it kept is in the queue). Then the
  // queue always holds a copy of `popped`, since a step that takes one pushes one back; so the least regions are
  // copies of those that tie, and the heap's top is one of them, whichever its layout makes it, and each step leaves
  // the best as it is and the queue as it was said to be. So the search gives what it gives now whether it stops 200
  // steps after an improvement, on the coefficient, on an interrupt or never.
  constexpr size_t kMostTies = 8;
  const auto best_stays = [&](const SearchRegion& popped, float error, const SearchParams& point) {
    std::vector<SearchRegion> ties;
    const auto is_a_tie = [&](const SearchRegion& region) {
      return std::any_of(ties.begin(), ties.end(),
                         [&](const SearchRegion& tie) { return RegionQueue::Same(tie, region); });
    };
    for (const SearchRegion& region : queue.Regions()) {
      if (CompareStl{}(region, popped) || is_a_tie(region)) continue;
      if (region.lowerBound != popped.lowerBound || region.upperBound != popped.upperBound) return false;
      if (ties.size() == kMostTies) return false;
      ties.push_back(region);
    }
    for (const SearchRegion& tie : ties) {
      if (RegionQueue::Same(tie, popped)) continue;
      float next_error = error;
      SearchParams next_point = point;
      bool keeps_another = false;
      expand(tie, next_error, next_point, [&](const SearchRegion& half) {
        keeps_another = keeps_another || !(CompareStl{}(half, popped) || is_a_tie(half));
      });
      if (keeps_another || next_error != error || !same_point(next_point, point)) return false;
    }
    return true;
  };

  // Whether only an interrupt can end the search from the head of this step, where the queue's least regions have
  // the same bounds and one of them splits into itself with the best error as it is (`reproduced`). Take those regions
  // and, over and over, the halves of their bounds that their steps keep, redoing each step from the best error as it
  // is (at most `most` regions). Say that no step changes the best error or keeps a half that ranks before them, that
  // every step moves the best point (a half ties the best, so that the step counts as an improvement), and that each
  // region that splits into itself keeps another half whose step moves the best point elsewhere. The bounds of a
  // region are a function of the region, and a step of the region and the best error; so the queue always holds a copy
  // of the region that splits into itself, its least regions are all of those taken, and each step pops one of them,
  // leaves the best error as it is and improves. Then the steps since an improvement never reach 50 or 200, and the
  // check after a step whose region split into itself (best_stays) never passes: the other half that its step keeps
  // is in the queue and moves the best point elsewhere. The queue may grow without end, as the halves that rank with
  // the least are not all taken in turn.
  const auto only_an_interrupt_ends = [&](float error, const SearchParams& point, int64_t most) {
    struct BytesBefore {
      bool operator()(const SearchRegion& a, const SearchRegion& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
    };
    const SearchRegion least = queue.top();
    const auto ranks_with_least = [&](const SearchRegion& region) {
      return region.lowerBound == least.lowerBound && region.upperBound == least.upperBound;
    };
    std::vector<SearchRegion> taken;
    std::map<SearchRegion, size_t, BytesBefore> index;
    const auto take = [&](const SearchRegion& region) {
      const auto [at, added] = index.emplace(region, taken.size());
      if (added) taken.push_back(region);
      return at->second;
    };
    for (const SearchRegion& region : queue.Regions()) {
      if (!ranks_with_least(region)) continue;
      take(region);
      if (int64_t(taken.size()) > most) return false;
    }
    const size_t queued = taken.size();
    struct Step {
      SearchParams point;  // where it moves the best point
      bool splits_into_itself = false;
      std::vector<size_t> others;  // the halves of the least bounds that it keeps, other than its region
    };
    std::vector<Step> steps;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (int64_t(taken.size()) > most) return false;
      const SearchRegion region = taken[i];
      Step step;
      float next_error = error;
      step.point = point;
      std::vector<SearchRegion> kept;
      if (!expand(region, next_error, step.point, [&](const SearchRegion& half) { kept.push_back(half); }) ||
          next_error != error) {
        return false;
      }
      for (const SearchRegion& half : kept) {
        if (RegionQueue::Same(half, region)) {
          step.splits_into_itself = true;
        } else if (ranks_with_least(half)) {
          step.others.push_back(take(half));
        } else if (!CompareStl{}(half, least)) {
          return false;
        }
      }
      steps.push_back(std::move(step));
    }
    bool queued_splits_into_itself = false;
    for (size_t i = 0; i < queued; ++i)
      queued_splits_into_itself = queued_splits_into_itself || steps[i].splits_into_itself;
    if (!queued_splits_into_itself) return false;
    for (const Step& step : steps) {
      if (!step.splits_into_itself) continue;
      if (std::none_of(step.others.begin(), step.others.end(),
                       [&](size_t other) { return !same_point(steps[other].point, step.point); })) {
        return false;
      }
    }
    return true;
  };

  int64_t next_round_check = 0;  // twice a step count, which an int may not hold
  // A search that only an interrupt can end ends at a poll, as an interrupt there would, with the best that a host
  // whose interrupt answered at that poll gets: where it came back to a state it was in, or where its least regions
  // are shown to keep it going (tried at polls ever further apart, at step counts of the search's own).
  RoundWatch rounds;
  bool came_back = false, reproduced = false;
  int64_t next_interrupt_check = 0;
  while (!queue.empty() && !(best < queue.top().lowerBound)) {
    int64_t step_upkeep = kStepWork;
    if (queue.Regions().size() > most_queued) {
      step_upkeep += int64_t(queue.Regions().size() - most_queued) * kRegionWork;
      most_queued = queue.Regions().size();
    }
    work += step_upkeep;
    upkeep += step_upkeep;
    if (work > most_work || upkeep > kMostWork) return 0;
    ++iteration;
    came_back = came_back || rounds.CameBack(iteration, queue, best, best_point, found, iteration - improved);
    if (iteration % 10 == 0) {
      if (IsInterrupted() || came_back) break;
      if (found && reproduced && iteration >= next_interrupt_check) {
        if (only_an_interrupt_ends(best, best_point, std::max(64, iteration / 16))) break;
        next_interrupt_check = 2 * int64_t{iteration};
      }
    }
    if (iteration == improved + 50) {
      score(best_point);
      if (coefficient > 0.9) break;
    }
    const SearchRegion current = queue.top();
    queue.pop();
    const float best_before = best;
    const SearchParams point_before = best_point;
    bool pushed_itself = false;
    if (expand(current, best, best_point, [&](const SearchRegion& half) {
          pushed_itself = pushed_itself || RegionQueue::Same(half, current);
          queue.push(half);
        })) {
      found = true;
      improved = iteration;
    }
    if (best != best_before) reproduced = false;
    if (pushed_itself && best == best_before) reproduced = true;
    if (iteration >= improved + 200) break;
    // A search can stop moving and never end: the middle of a box can round onto one of its ends (an infinite side,
    // or a side one float wide), so that one half is the box itself, and an upper bound that ties the best counts as
    // an improvement; boxes of the same bounds can then take turns on top in the order of the heap's layout, so that
    // no state repeats. Where a best was found (a tie found later would turn a failure into a success) and can no
    // longer change, the search stops with it, as an interrupt would. The test reads the queue and may redo the steps
    // of a few boxes, so it is tried at steps ever further apart. A search among many boxes of the same bounds that
    // neither this test nor the two at the polls can show can still take steps without end: the work count ends it.
    if (found && pushed_itself && iteration >= next_round_check && best == best_before &&
        same_point(best_point, point_before)) {
      if (best_stays(current, best, best_point)) break;
      next_round_check = 2 * int64_t{iteration};
    }
  }
  if (!found) return oxelFailure;
  score(best_point);
  return oxelSuccess;
}
