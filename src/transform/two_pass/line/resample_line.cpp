// The one place that knows the order of ResampleLine's arguments, on the way in and on the way out.
#include "transform/two_pass/line/resample_line.h"

namespace kojx::transform::two_pass {
namespace {

// Distances within an image fit an int, and the plan has made sure that the coordinates do.
int Narrow(int64_t value) { return Saturate<int>(value); }

}  // namespace

// Gathers the flat arguments into a Line, passes that to ResampleLineSpecificFormat and spreads
// the result over the last four references. CallResampleLine does the reverse. A change to the
// order must be made in both, since many neighbours are plain ints and a swap would still compile.
template <class T>
void LineResampler<T>::ResampleLine(int first_pass, T* in, T* in_alpha, koJXIntermediateFormats in_layout,
                                    T black_level, int luma_offset, int cb_offset, int cr_offset, int next_cb_offset,
                                    int next_cr_offset, int in_even_step, int in_odd_step, int in_alpha_step,
                                    int first_valid, int last_valid, int second_first_valid, int second_last_valid,
                                    int in_end, int first_opaque, int last_opaque, T* out, T* out_alpha,
                                    koJXIntermediateFormats out_layout, int chroma_phase, int out_even_step,
                                    int out_odd_step, int out_alpha_step, int x, int y, int count, int last_column,
                                    T* back, T* back_alpha, int back_even_step, int back_odd_step, int back_alpha_step,
                                    int every_other_pixel, int parity, double filter_scale, int& first_covered,
                                    int& last_covered, int& second_first_covered, int& second_last_covered) {
  // `in_end` is exclusive while Range includes its last pixel: 640 becomes the row 0 to 639. The
  // 64-bit one keeps that subtraction from overflowing. The single `luma_offset` serves source and
  // output, so the two must agree in a Line that comes through CallResampleLine. Chroma phase and
  // parity are reduced to 0 or 1, because they are compared with the lowest bit of an index.
  const std::optional<Coverage> coverage = ResampleLineSpecificFormat({
      .first_pass = first_pass != 0,
      .source = {.track = {in, {in_even_step, in_odd_step}, in_alpha, in_alpha_step},
                 .layout = in_layout,
                 .offsets = {luma_offset, cb_offset, cr_offset, next_cb_offset, next_cr_offset},
                 .valid = {first_valid, last_valid},
                 .row = {0, in_end - int64_t{1}}},
      .second_valid = {second_first_valid, second_last_valid},
      .opaque = {first_opaque, last_opaque},
      .output = {.track = {out, {out_even_step, out_odd_step}, out_alpha, out_alpha_step},
                 .background = {back, {back_even_step, back_odd_step}, back_alpha, back_alpha_step},
                 .layout = out_layout,
                 .luma_offset = luma_offset,
                 .chroma_phase = chroma_phase & 1,
                 .last_column = last_column,
                 .black_level = black_level},
      .x = x,
      .y = y,
      .count = count,
      .selection = {every_other_pixel != 0, parity & 1},
      .filter_scale = filter_scale,
  });
  // Without a coverage the caller's four values stay untouched; those of CallResampleLine start at
  // zero.
  if (!coverage) return;
  // Coverage is kept in 64 bits, so a value beyond the range of int is clamped to its limit
  // instead of wrapping round to the other sign.
  first_covered = Narrow(coverage->first.first);
  last_covered = Narrow(coverage->first.last);
  second_first_covered = Narrow(coverage->second.first);
  second_last_covered = Narrow(coverage->second.last);
}

// Does no resampling and stores no pixel. The empty result tells ResampleLine that there is
// nothing to report.
template <class T>
std::optional<Coverage> LineResampler<T>::ResampleLineSpecificFormat(const Line<T>&) {
  return std::nullopt;
}

template <class T>
Coverage CallResampleLine(LineResampler<T>& resampler, const Line<T>& line) {
  // These names are bound by position, so they have to follow the order of the fields in
  // SourceLine: track, layout, offsets, valid, row.
  const auto& [in, in_layout, offsets, valid, row] = line.source;
  const Track<T>& out = line.output.track;
  const Track<const T>& back = line.output.background;
  int covered[4] = {};
  // The parameters are pointers to mutable samples, hence the casts; ResampleLine puts the source
  // and the background back into tracks of const samples. `row.last + 1` restores the exclusive
  // end, and the bools arrive as 0 or 1, which the other side tests against zero.
  resampler.ResampleLine(
      line.first_pass, const_cast<T*>(in.origin), const_cast<T*>(in.alpha), in_layout, line.output.black_level,
      offsets.luma, offsets.cb, offsets.cr, offsets.next_cb, offsets.next_cr,                                    //
      Narrow(in.steps.even), Narrow(in.steps.odd), Narrow(in.alpha_step),                                        //
      Narrow(valid.first), Narrow(valid.last), Narrow(line.second_valid.first), Narrow(line.second_valid.last),  //
      Narrow(row.last + 1), Narrow(line.opaque.first), Narrow(line.opaque.last),                                 //
      out.origin, out.alpha, line.output.layout, line.output.chroma_phase,                                       //
      Narrow(out.steps.even), Narrow(out.steps.odd), Narrow(out.alpha_step),                                     //
      line.x, line.y, line.count, Narrow(line.output.last_column),                                               //
      const_cast<T*>(back.origin), const_cast<T*>(back.alpha),                                                   //
      Narrow(back.steps.even), Narrow(back.steps.odd), Narrow(back.alpha_step),                                  //
      line.selection.alternate, line.selection.parity, line.filter_scale,                                        //
      covered[0], covered[1], covered[2], covered[3]);
  // The same order as the four references: first and last pixel of the first range, then of the
  // second.
  return {{covered[0], covered[1]}, {covered[2], covered[3]}};
}

// The members are defined in this source file, so other files can link against them only for the
// sample types instantiated here. A new sample type needs a line in both groups.
template class LineResampler<uint8_t>;
template class LineResampler<int16_t>;
template class LineResampler<float>;
template Coverage CallResampleLine(LineResampler<uint8_t>&, const Line<uint8_t>&);
template Coverage CallResampleLine(LineResampler<int16_t>&, const Line<int16_t>&);
template Coverage CallResampleLine(LineResampler<float>&, const Line<float>&);

}  // namespace kojx::transform::two_pass
