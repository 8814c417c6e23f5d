// The loop of the 4:2:2 kernels that compute each pair from that pair alone, with V210 on either side or on none.
#pragma once

#include <cstddef>

#include "convert/ycc/to_ycc/layout_routines.h"

namespace kojx::convert {

/// One row, as samples of two codings. V210 is unpacked into a scratch row, or packed from one by Commit.
template <class From, class To>
class PairMapper {
 public:
  using Source = typename From::Sample;
  using Destination = typename To::Sample;

  PairMapper(const Row& row, const LayoutConversion& conversion)
      : row_(row),
        in_(kIsV210<From> ? row.Scratch<Source>(kCodeScratch) : row.In<Source>()),
        out_(kIsV210<To> ? row.Scratch<Destination>(kCodeScratch) : row.Out<Destination>()),
        in_order_(conversion.InputOrder()),
        out_order_(conversion.OutputOrder()),
        image_width_(conversion.output_image_width) {
    if constexpr (kIsV210<From>) UnpackV210(row.in, row.Scratch<uint16_t>(kCodeScratch), 2 * ptrdiff_t{PairedWidth()});
  }

  /// The pixels of the row's whole pairs.
  int PairedWidth() const { return row_.width & ~1; }

  /// Converts the whole pairs. The first `vector_width` pixels go through `map` as an __m128, and round ties to even;
  /// the others as PairValues. Either way it sees Cb Y0 Cr Y1.
  template <class Map>
  void Run(const Map map, int vector_width) const {
    // A copy, which no store can alias, stays in registers.
    const PairMapper self = *this;
    int x = 0;
    for (; vector_width - x >= 8; x += 8) self.template MapBlock<16>(map, x);
    for (; x < vector_width; x += 2) self.template MapBlock<4>(map, x);
    for (const int end = PairedWidth(); x < end; x += 2) MapPair(map, x);
  }

  /// The output sample at `place` of the pair that starts at pixel `x`.
  Destination& Output(int x, int PairLayout::*place) const { return out_[2 * ptrdiff_t{x} + out_order_.*place]; }

  /// Ends the row, of which `width` pixels have been written.
  void Commit([[maybe_unused]] int width) const {
    if constexpr (kIsV210<To>) PackV210Pixels(out_, row_.out, width, TailAfter(row_.x + width, image_width_));
  }

 private:
  template <int kSamples, class Map>
  void MapBlock(const Map& map, ptrdiff_t x) const {
    auto block = sse2::LoadAsFloats<kSamples>(in_ + 2 * x);
    for (__m128& pair : block.vectors) pair = Reorder<Destination>(map(Reorder<Source>(pair, in_order_)), out_order_);
    StoreBlock(out_ + 2 * x, block);
  }

  template <class Map>
  void MapPair(const Map& map, int x) const {
    const auto input = [&](int place) { return static_cast<float>(in_[2 * ptrdiff_t{x} + place]); };
    const auto [cb, y0, cr, y1] =
        map(PairValues{input(in_order_.cb), input(in_order_.y0), input(in_order_.cr), input(in_order_.y1)});
    Output(x, &PairLayout::cb) = ToSample<Destination>(cb);
    Output(x, &PairLayout::y0) = ToSample<Destination>(y0);
    Output(x, &PairLayout::cr) = ToSample<Destination>(cr);
    Output(x, &PairLayout::y1) = ToSample<Destination>(y1);
  }

  const Row& row_;
  const Source* in_;
  Destination* out_;
  PairLayout in_order_;
  PairLayout out_order_;
  int image_width_;
};

}  // namespace kojx::convert
