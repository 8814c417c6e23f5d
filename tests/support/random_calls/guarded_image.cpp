/*
 * Gives each image plane its own mapping, with a fixed pattern around the plane and an
 * inaccessible page after it, so a read or write that runs past the end faults and a stray write
 * short of that shows as a changed byte. An image that is no view sizes its planes from a layout,
 * fills them with seeded random bytes, marks its line padding with the pattern and then has the
 * library describe that memory. A view allocates nothing: it points into its base's planes and
 * keeps its own plane members empty, so the base must outlive it. The checks made after a run
 * compare the memory and the description with what was recorded at construction.
 */
#include "support/random_calls/guarded_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

#include "jx/format/format.h"
#include "jx/image/image_tools.h"
#include "jx/image/plane_layout.h"

namespace jxtest {
namespace {

constexpr unsigned char kPattern = 0xCD;

uint64_t PageSize() { return uint64_t(sysconf(_SC_PAGESIZE)); }

/// The layout of a plane as the image sees it; four bytes a pixel where the format gives none.
kojx::PlaneLayout LayoutOf(const kojx::Packing& packing, const GuardedImage::Shape& shape, unsigned padding) {
  const kojx::Packing used = packing.bytes != 0 ? packing : kojx::Packing{4, 1};
  return {.packing = used, .width = shape.width, .height = shape.height, .padding = padding};
}

}  // namespace

// ---- GuardedPlane

GuardedPlane::GuardedPlane(uint64_t bytes, uint64_t alignment) {
  // `alignment` must not be 0, as it divides below. With pages of 4096 bytes, 1000 bytes aligned
  // to 4 give usable = 4096 and start = 3096, so the plane ends right at the guard page. With 1002
  // bytes start is 3092, and two pattern bytes lie between the plane and the guard. The slack
  // keeps some patterned bytes before the plane even where its size is a whole number of pages.
  const uint64_t page = PageSize();
  const uint64_t slack = std::max<uint64_t>(alignment, 64);
  const uint64_t usable = (bytes + slack + page - 1) / page * page;
  mapped_ = usable + page;
  void* mapping = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  mapping_ = static_cast<unsigned char*>(mapping);
  mprotect(mapping_ + usable, page, PROT_NONE);
  std::memset(mapping_, kPattern, usable);
  const uint64_t start = (usable - bytes) / alignment * alignment;
  data_ = mapping_ + start;
  size_ = bytes;
}

// Swapping hands the old mapping to `other`, whose destructor unmaps it, so each mapping has one
// owner. The move constructor relies on the null member defaults: its source ends up empty.
GuardedPlane& GuardedPlane::operator=(GuardedPlane&& other) noexcept {
  std::swap(mapping_, other.mapping_);
  std::swap(mapped_, other.mapped_);
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

GuardedPlane::~GuardedPlane() {
  if (mapping_) munmap(mapping_, mapped_);
}

bool GuardedPlane::SurroundingsIntact() const {
  // A plane that was never mapped, such as the alpha of a format without one, counts as intact.
  if (!mapping_) return true;
  const auto is_pattern = [](unsigned char byte) { return byte == kPattern; };
  const unsigned char* start = mapping_;
  // The scan has to stop here, since reading the guard page itself would fault.
  const unsigned char* guard = mapping_ + mapped_ - PageSize();
  return std::all_of(start, static_cast<const unsigned char*>(data_), is_pattern) &&
         std::all_of(static_cast<const unsigned char*>(data_ + size_), guard, is_pattern);
}

// ---- GuardedImage

GuardedImage::GuardedImage(const Shape& shape, uint64_t seed) : shape_(shape) {
  const kojx::FormatInfo& info = kojx::FindFormat(shape.format);
  const kojx::PixelPacking packing = kojx::PixelPacking::Of(shape.format);
  const kojx::PlaneLayout video = LayoutOf(packing.video, shape, shape.video_padding);
  const kojx::PlaneLayout alpha = LayoutOf(packing.alpha, shape, shape.alpha_padding);
  const bool has_alpha_plane = info.HasAlphaPlane();
  const uint64_t sample = std::max(1, info.SampleSize());
  // The lower bound of 1 on the sample sizes keeps the alignment from being 0 where a format
  // reports no size.
  const uint64_t alignment = info.IsPacked() && shape.unaligned ? 1 : sample;
  const uint64_t alpha_sample = info.IsPacked() && shape.unaligned ? 1 : std::max<uint64_t>(1, packing.alpha.bytes);

  video_ = GuardedPlane(video.Size(), alignment);
  if (has_alpha_plane) alpha_ = GuardedPlane(alpha.Size(), alpha_sample);

  std::mt19937_64 random(seed);
  // A packed line owns the rest of its last word, and a V210 line the rest of its group of six pixels.
  const auto owned = [&](const kojx::PlaneLayout& layout) {
    // Width 6 owns 16 bytes a line, width 7 owns (7 + 5) / 6 * 16 = 32.
    if (info.kind == kojx::ChannelKind::kV210 && layout.packing.bytes == video.packing.bytes)
      return int64_t{(shape.width + 5) / 6 * 16};
    return info.IsPacked() ? kojx::RoundUpToMultiple(layout.LineSize(), kojx::kPackedWordSize) : layout.LineSize();
  };
  const auto fill = [&](const GuardedPlane& plane, const kojx::PlaneLayout& layout, std::vector<PaddingRun>& padding) {
    for (uint64_t i = 0; i < plane.Size(); ++i) plane.Data()[i] = static_cast<unsigned char>(random());
    // Rounding up to a word or group can pass the pitch. Without the minimum, the run size below
    // would be negative and wrap to a huge unsigned value.
    const int64_t line = std::min(owned(layout), layout.Pitch());
    if (line == layout.Pitch()) return;
    for (int y = 0; y < layout.height; ++y) {
      const PaddingRun run{uint64_t(y) * layout.Pitch() + line, uint64_t(layout.Pitch() - line)};
      std::memset(plane.Data() + run.offset, kPattern, run.size);
      padding.push_back(run);
    }
  };
  fill(video_, video, video_padding_);
  if (has_alpha_plane) fill(alpha_, alpha, alpha_padding_);

  Describe(video_.Data(), has_alpha_plane ? alpha_.Data() : nullptr, shape.alpha_padding);
}

GuardedImage::GuardedImage(const GuardedImage& base, int lines, int height) : shape_(base.shape_), viewed_(&base) {
  shape_.height = height < 0 ? base.shape_.height - lines : height;
  if (!base.image2_ || lines < 0 || shape_.height < 1 || lines + shape_.height > base.shape_.height) return;
  const GuardedPlane* planes[2] = {&base.video_, &base.alpha_};
  for (int plane = 0; plane < 2; ++plane) {
    // The step is the pitch that the base's image reported when it was made, so the view starts
    // exactly on a line of the base.
    const uint64_t skipped = uint64_t(base.made_pitches_[plane]) * uint64_t(lines);
    if (!planes[plane]->Data() || skipped > planes[plane]->Size()) continue;
    view_planes_[plane] = planes[plane]->Data() + skipped;
    view_room_[plane] = planes[plane]->Size() - skipped;
  }
  Describe(view_planes_[0], view_planes_[1], shape_.alpha_padding);
}

GuardedImage::GuardedImage(const GuardedImage& base, int lines, const Shape& shape) : shape_(shape), viewed_(&base) {
  const kojx::PlaneLayout video = LayoutOf(kojx::PixelPacking::Of(shape.format).video, shape, shape.video_padding);
  // Lines are counted in the base's pitch, while the size tested below uses the new shape's own.
  // The clamp keeps a negative `lines` from becoming a huge offset before the test refuses it.
  const uint64_t skipped = uint64_t(base.made_pitches_[0]) * uint64_t(std::max(lines, 0));
  if (!base.image2_ || lines < 0 || shape.width < 1 || shape.height < 1 ||
      kojx::FindFormat(shape.format).HasAlphaPlane() || !base.video_.Data() ||
      skipped + uint64_t(video.Size()) > base.video_.Size()) {
    return;
  }
  view_planes_[0] = base.video_.Data() + skipped;
  view_room_[0] = base.video_.Size() - skipped;
  Describe(view_planes_[0], nullptr, 0);
}

void GuardedImage::Describe(unsigned char* video, unsigned char* alpha, unsigned alpha_padding) {
  if (koJXCreateImage(IID_IWGImage2, image2_.Receive()) != oxelResultOk) return;
  if (image2_->SetPixelArray(shape_.width, shape_.height, shape_.format, video, alpha, shape_.video_padding,
                             alpha_padding) != oxelResultOk) {
    // After a refusal `image2_` is null, which the other methods take to mean that there is no
    // image.
    image2_->SetPixelArray(0, 0, shape_.format, nullptr, nullptr, 0, 0);
    image2_.Reset();
    return;
  }
  image_ = kojx::Query<IWGImage>(image2_.Get());
  made_format_ = image2_->GetFormat();
  made_pitches_[0] = image2_->GetVideoPitch();
  made_pitches_[1] = image2_->GetAlphaPitch();
}

bool GuardedImage::DescriptionFits() const {
  if (!image2_) return true;
  const int height = image2_->GetResY();
  // An unchanged description needs no look at the planes. A changed one still passes if its planes
  // start where they did and its lines fit.
  if (image2_->GetFormat() == made_format_ && image2_->GetResX() == shape_.width && height == shape_.height &&
      image2_->GetVideoPitch() == made_pitches_[0] && image2_->GetAlphaPitch() == made_pitches_[1]) {
    return true;
  }
  void* video = nullptr;
  void* alpha = nullptr;
  image2_->GetPixelArray(&video, &alpha);
  const auto fits = [height](void* plane, unsigned pitch, const unsigned char* start, uint64_t room) {
    // With room for 400 bytes and a pitch of 40, 10 lines fit and 11 do not. A null plane has
    // nothing to overrun.
    return !plane || (plane == start && uint64_t(pitch) * uint64_t(std::max(height, 0)) <= room);
  };
  if (viewed_) {
    return fits(video, image2_->GetVideoPitch(), view_planes_[0], view_room_[0]) &&
           fits(alpha, image2_->GetAlphaPitch(), view_planes_[1], view_room_[1]);
  }
  return fits(video, image2_->GetVideoPitch(), video_.Data(), video_.Size()) &&
         fits(alpha, image2_->GetAlphaPitch(), alpha_.Data(), alpha_.Size());
}

std::vector<unsigned char> GuardedImage::Bytes() const {
  std::vector<unsigned char> bytes(video_.Data(), video_.Data() + video_.Size());
  if (alpha_.Data()) bytes.insert(bytes.end(), alpha_.Data(), alpha_.Data() + alpha_.Size());
  return bytes;
}

// `bytes` must come from Bytes() of an image with the same plane sizes, as its length is not
// checked. On a view this copies nothing.
void GuardedImage::Restore(const std::vector<unsigned char>& bytes) {
  std::copy_n(bytes.data(), video_.Size(), video_.Data());
  if (alpha_.Data()) std::copy_n(bytes.data() + video_.Size(), alpha_.Size(), alpha_.Data());
}

std::vector<std::pair<uint64_t, uint64_t>> GuardedImage::SpansInBase() const {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  if (!viewed_ || !image2_) return spans;
  const GuardedPlane* planes[2] = {&viewed_->video_, &viewed_->alpha_};
  // The base's bytes are its video plane's, then its alpha plane's.
  uint64_t plane_start = 0;
  for (int plane = 0; plane < 2; ++plane) {
    if (view_planes_[plane]) {
      const uint64_t begin = plane_start + uint64_t(view_planes_[plane] - planes[plane]->Data());
      const uint64_t lines = uint64_t(made_pitches_[plane]) * uint64_t(shape_.height);
      spans.emplace_back(begin, begin + std::min(lines, view_room_[plane]));
    }
    // Advances even where the view has no such plane, to keep the offsets in step with the order
    // of Bytes().
    plane_start += planes[plane]->Size();
  }
  return spans;
}

bool GuardedImage::OutsideIntact() const {
  const auto intact = [](const GuardedPlane& plane, const std::vector<PaddingRun>& runs) {
    return plane.SurroundingsIntact() && std::ranges::all_of(runs, [&](const PaddingRun& run) {
             return std::all_of(plane.Data() + run.offset, plane.Data() + run.offset + run.size,
                                [](unsigned char byte) { return byte == kPattern; });
           });
  };
  // True for any view, which has neither planes nor padding runs of its own: ask the base instead.
  return intact(video_, video_padding_) && intact(alpha_, alpha_padding_);
}

}  // namespace jxtest
