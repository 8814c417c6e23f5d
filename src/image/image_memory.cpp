// How an image gets its memory: blocks of the pool, or the caller's.
#include <algorithm>
#include <cstring>

#include "jx/format/format.h"
#include "jx/image/image.h"
#include "jx/image/image_tools.h"

using kojx::PlaneLayout;
using kojx::RoundUpToMultiple;
using kojx::StoreIfWanted;

namespace {

constexpr uint64_t kPlaneAlignment = 32;
// Moving a plane up to the next multiple of 32 can cost up to 31 bytes, and BlockSize reserves
// them in each block it sizes.
constexpr uint64_t kAlignmentSlack = kPlaneAlignment - 1;
/// Planes of 10-bit samples packed three to a word are allocated in multiples of this.
constexpr uint64_t kPackedPlaneMultiple = 4096;
// Sizes are planned in 64 bits and held against this limit, so a sum too large for 32 bits is
// refused instead of being cut short.
constexpr uint64_t kMaxBlockSize = UINT32_MAX;

// Finds where a plane starts in its block: past the header, then up to the alignment. A null block
// gives a null plane, so callers need not test whether they have an alpha block.
unsigned char* PlaneInBlock(unsigned char* block, unsigned header_size) {
  if (!block) return nullptr;
  unsigned char* const after_header = block + header_size;
  // Unsigned negation modulo 32 is the distance up to the next multiple, and 0 if the address is
  // already one. For address 4116 it is 12, which leads to 4128.
  return after_header + (-reinterpret_cast<uintptr_t>(after_header) % kPlaneAlignment);
}

/// Adds the padding that completes a line's last word, unless the line already has some.
void CompleteLastWord(PlaneLayout& plane) {
  if (plane.padding != 0) return;
  plane.padding = static_cast<uint32_t>(RoundUpToMultiple(plane.LineSize(), kojx::kPackedWordSize) - plane.LineSize());
}

// Rounds only the planes and their slack to the packed multiple; the margins are added afterwards.
// Packed planes of 5000 bytes make a body of 5031, which becomes 8192, while an unpacked body
// stays at 5031. The pool then has the last word on the size, so that ReplaceBlocks compares sizes
// as the pool hands them out.
uint64_t BlockSize(uint64_t margins, uint64_t planes, bool packed) {
  const uint64_t body = planes + kAlignmentSlack;
  const uint64_t size = margins + (packed ? RoundUpToMultiple(body, kPackedPlaneMultiple) : body);
  return CQWImage::s_ImageMemoryPool.CeilToAllocationSize(size);
}

void ZeroPadding(unsigned char* memory, const PlaneLayout& plane) {
  if (plane.padding == 0) return;
  // Column `width` is one past the last pixel, so clearing begins there and leaves the pixels
  // alone.
  for (int y = 0; y < plane.height; ++y) std::memset(plane.Address(memory, plane.width, y), 0, plane.padding);
}

/// Takes a block unless `size` is 0 or there is one already.
bool EnsureBlock(unsigned char*& block, uint64_t& block_size, unsigned long long size) {
  if (block || size == 0) return true;
  block = static_cast<unsigned char*>(CQWImage::s_ImageMemoryPool.AllocateMemory(size));
  // The size is recorded only along with a block, so a failed request never looks like a block
  // that is held.
  if (block) block_size = size;
  return block != nullptr;
}

}  // namespace

/// What an allocation would come to.
struct CQWImage::BlockPlan {
  int result = oxelResultOk;  ///< A failure when the sizes cannot be represented.
  PlaneLayout video;
  PlaneLayout alpha;
  bool contiguous = false;
  // Includes margins and alignment slack, and the alpha plane too when that has no block of its
  // own.
  uint64_t video_block_size = 0;
  // Stays 0 when alpha needs no block, which ReplaceBlocks takes as a request to hold none.
  uint64_t alpha_block_size = 0;
};

// Works out paddings and block sizes from the image's format, padding and margins without changing
// the image. This lets callers find out that a request cannot be met before they give up the
// pixels they have.
CQWImage::BlockPlan CQWImage::PlanBlocks(int width, int height, unsigned flags) const {
  BlockPlan plan{.video = VideoPlane(), .alpha = AlphaPlane()};
  plan.video.width = plan.alpha.width = width;
  plan.video.height = plan.alpha.height = height;
  plan.contiguous = m_bSeparateAlpha && (flags & koJXAllocContigAlpha);
  const auto pitches_are_valid = [&] { return plan.video.HasValidPitch() && plan.alpha.HasValidPitch(); };
  // The pitches are tested before any rounding is done with them, and again below, because
  // completing words and V210 lines can make them longer.
  if (!pitches_are_valid()) return {.result = oxelResultInvalidArgument};

  const bool packed_video = oxelIsFormatMono10(m_Format);
  const bool packed_alpha = oxelIsFormatRGB10(m_Format) && m_bSeparateAlpha;
  if (packed_video) CompleteLastWord(plan.video);
  if (packed_alpha) CompleteLastWord(plan.alpha);
  if (oxelIsFormatV210YCC422(m_Format)) {
    // The padding asked for counts towards the rounded pitch: the whole pitch is rounded up, and
    // the padding becomes whatever the line itself does not fill.
    const int64_t pitch = RoundUpToMultiple(plan.video.Pitch(), kojx::kV210PitchMultiple);
    plan.video.padding = static_cast<uint32_t>(pitch - plan.video.LineSize());
  }
  if (!pitches_are_valid()) return {.result = oxelResultInvalidArgument};

  const bool has_alpha_block = m_bSeparateAlpha && !plan.contiguous;
  // The first margin is widened before the addition, so two large 32-bit margins cannot wrap.
  plan.video_block_size = BlockSize(uint64_t{m_VideoHeaderSize} + m_VideoFooterSize,
                                    plan.video.Size() + (has_alpha_block ? 0 : plan.alpha.Size()), packed_video);
  if (has_alpha_block) {
    plan.alpha_block_size = BlockSize(uint64_t{m_AlphaHeaderSize} + m_AlphaFooterSize, plan.alpha.Size(), packed_alpha);
  }
  if (std::max(plan.video_block_size, plan.alpha_block_size) > kMaxBlockSize) return {.result = oxelResultOutOfMemory};
  return plan;
}

// Plans first, and touches the image only once the plan holds. Memory attached by the caller is
// never replaced here; it has to be detached first through SetPixelArray with two nulls. A width
// or height of 0 is accepted and still gets a block, since margins and slack are added to the
// empty planes.
int CQWImage::Allocate(int width, int height, unsigned flags) {
  if (m_bCallerPixels) return oxelResultUnexpected;
  const bool v210 = oxelIsFormatV210YCC422(m_Format);
  if (width < 0 || height < 0 || !kojx::TakesWidth(m_Format, width)) return oxelResultInvalidArgument;
  const BlockPlan plan = PlanBlocks(width, height, flags);
  if (plan.result < 0) return plan.result;

  // The padding may have grown in the plan. It must be stored before the alpha plane is located
  // below, or that address would be worked out with another pitch than the block was sized for.
  SetLinePadding(plan.video.padding, plan.alpha.padding);
  if (const int result = ReplaceBlocks(plan.video_block_size, plan.alpha_block_size); result < 0) {
    // ReplaceBlocks has let go of both blocks by now, so the image is left with no resolution
    // rather than one without pixels behind it.
    SetRes(0, 0);
    MarkContiguous(false);
    return result;
  }
  SetRes(width, height);
  MarkContiguous(plan.contiguous);
  m_pVideo = PlaneInBlock(m_pVideoBlock, m_VideoHeaderSize);
  // Null when alpha has no block of its own; the next call then places a contiguous plane behind
  // the video plane, using the resolution and padding just set.
  m_pAlpha = PlaneInBlock(m_pAlphaBlock, m_AlphaHeaderSize);
  SetContigAlphaPtrFromVideoPtr();
  if (v210) ZeroPadding(m_pVideo, plan.video);
  return oxelResultOk;
}

// With this flag alpha never gets its own block, so the alpha margins play no part in the plan.
// They can therefore wait to be cleared until the plan has succeeded, and a refused size leaves
// them as they were.
int CQWImage::AllocateContiguous(int width, int height) {
  if (const int result = PlanBlocks(width, height, koJXAllocContigAlpha).result; result < 0) return result;
  m_AlphaHeaderSize = m_AlphaFooterSize = 0;
  return Allocate(width, height, koJXAllocContigAlpha);
}

// Tries the description on a scratch image first, so that one which cannot be planned leaves this
// image's format, padding and margins untouched.
int CQWImage::DescribeAndAllocate(const Description& description, unsigned flags, Margins video, Margins alpha) {
  const bool has_alpha_plane = oxelIsFormatWithSeparateAlpha(description.format);
  const bool has_alpha_block = has_alpha_plane && !(flags & koJXAllocContigAlpha);
  // Alpha margins above 0 need an alpha block to hold them, and alpha padding needs an alpha
  // plane. With koJXAllocContigAlpha, an alpha header of 16 is refused.
  if (std::min({video.header, video.footer, alpha.header, alpha.footer}) < koJXDefaultMargin ||
      (!has_alpha_block && (alpha.header > 0 || alpha.footer > 0)) ||
      (!has_alpha_plane && description.alpha_padding != 0)) {
    return oxelResultInvalidArgument;
  }

  const auto describe = [&](CQWImage& image) {
    image.SetFormat(description.format);
    image.SetLinePadding(description.video_padding, description.alpha_padding);
    // Explicit zeros keep a default alpha margin from turning into a real size when there is no
    // alpha block.
    image.SetMargins(video, has_alpha_block ? alpha : Margins{0, 0});
  };
  CQWImage trial;
  trial.SetPixelSize(m_PixelSize);  // The null format keeps it.
  describe(trial);
  if (const int result = trial.PlanBlocks(description.width, description.height, flags).result; result < 0) {
    return result;
  }
  describe(*this);
  return Allocate(description.width, description.height, flags);
}

// Replaces koJXDefaultMargin by the real default size and keeps other values. No plane is moved;
// the sizes count from the next time a block is sized and its plane placed.
void CQWImage::SetMargins(Margins video, Margins alpha) {
  const auto size = [](int64_t margin) {
    return margin == koJXDefaultMargin ? kDefaultMarginSize : static_cast<unsigned>(margin);
  };
  m_VideoHeaderSize = size(video.header);
  m_VideoFooterSize = size(video.footer);
  m_AlphaHeaderSize = size(alpha.header);
  m_AlphaFooterSize = size(alpha.footer);
}

// Sizes the video block by a plain byte count, whatever the resolution says, and gives up any
// alpha block. If the rounded size equals the present one, the block and its contents stay.
int CQWImage::ResizePixelArray(unsigned bytes) {
  if (m_bCallerPixels) return oxelResultUnexpected;
  const uint64_t size = BlockSize(uint64_t{m_VideoHeaderSize} + m_VideoFooterSize, bytes, false);
  if (size > kMaxBlockSize) return oxelResultOutOfMemory;

  const int result = ReplaceBlocks(size, 0);
  // Also right after a failure: the block is null then, and so is the plane.
  m_pVideo = PlaneInBlock(m_pVideoBlock, m_VideoHeaderSize);
  // An old contiguous address may no longer fit. Since the image is marked contiguous, LocateAlpha
  // can work it out again when asked.
  m_pAlpha = nullptr;
  MarkContiguous(true);
  return result;
}

// Takes the counts as whole block sizes, adding neither margins nor alignment slack.
int CQWImage::ResizeAllocatedMemory(unsigned video_bytes, unsigned alpha_bytes) {
  if (m_bCallerPixels) return oxelResultUnexpected;
  const uint64_t video_size = s_ImageMemoryPool.CeilToAllocationSize(video_bytes);
  const uint64_t alpha_size = s_ImageMemoryPool.CeilToAllocationSize(alpha_bytes);
  if (std::max(video_size, alpha_size) > kMaxBlockSize) return oxelResultOutOfMemory;
  return ReplaceBlocks(video_size, alpha_size);
}

// A block whose size stays is kept. Both old blocks go first, so that the pool can reuse their room.
int CQWImage::ReplaceBlocks(uint64_t video_size, uint64_t alpha_size) {
  if (video_size != m_VideoBlockSize) ReleaseVideoBlock();
  if (alpha_size != m_AlphaBlockSize) ReleaseAlphaBlock();
  // Alpha is not requested once video has failed. Either failure releases both blocks, so the
  // image never keeps half of its memory.
  if (EnsureBlock(m_pVideoBlock, m_VideoBlockSize, video_size) &&
      EnsureBlock(m_pAlphaBlock, m_AlphaBlockSize, alpha_size)) {
    return oxelResultOk;
  }
  ReleaseVideoBlock();
  ReleaseAlphaBlock();
  return oxelResultOutOfMemory;
}

void CQWImage::ReleaseVideoBlock() {
  s_ImageMemoryPool.ReleaseMemory(m_pVideoBlock);
  m_pVideoBlock = m_pVideo = nullptr;
  m_VideoBlockSize = 0;
  if (!m_pAlphaBlock) m_pAlpha = nullptr;  // A contiguous plane lay in this block.
}

// Also runs when there is no alpha block yet but one is wanted; what it drops then is the address
// of a contiguous plane.
void CQWImage::ReleaseAlphaBlock() {
  s_ImageMemoryPool.ReleaseMemory(m_pAlphaBlock);
  m_pAlphaBlock = m_pAlpha = nullptr;
  m_AlphaBlockSize = 0;
}

// Attaches the caller's memory, or detaches it when both pointers are null. A V210 image with an
// odd width or an unsuitable pitch is reported as invalid but stays attached, and PasteRegion
// relies on that.
int CQWImage::SetPixelArray(void* video, void* alpha) {
  const bool attaching = video || alpha;
  if (attaching && !HasValidPlanes()) return oxelResultInvalidArgument;

  // Must come before the pointers are stored, because releasing a block also clears the plane
  // pointers.
  ReplaceBlocks(0, 0);
  m_pVideo = static_cast<unsigned char*>(video);
  m_pAlpha = static_cast<unsigned char*>(alpha);
  m_bCallerPixels = attaching;
  const PlaneLayout plane = VideoPlane();
  // Contiguity is read off the addresses: alpha has to begin exactly where the video plane ends.
  if (attaching) MarkContiguous(m_bSeparateAlpha && m_pAlpha == kojx::OffsetAddress(m_pVideo, plane.Size()));

  if (!oxelIsFormatV210YCC422(m_Format)) return oxelResultOk;
  return m_ResX % 2 == 0 && plane.Pitch() % kojx::kV210PitchMultiple == 0 ? oxelResultOk : oxelResultInvalidArgument;
}

// Validates ahead of SetPixelArray, because the alpha address is computed from the plane's size
// and the margins are cleared before that call. Null pixels detach.
int CQWImage::AttachContiguous(void* pixels) {
  if (pixels && !HasValidPlanes()) return oxelResultInvalidArgument;
  m_AlphaHeaderSize = m_AlphaFooterSize = 0;
  return SetPixelArray(pixels, AlphaAfter(pixels, VideoPlane()));
}

int CQWImage::DescribeAndAttach(const Description& description, void* video, void* alpha) {
  const auto describe = [&](CQWImage& image) {
    image.SetRes(description.width, description.height);
    image.SetFormat(description.format);
    image.SetLinePadding(description.video_padding, description.alpha_padding);
  };
  CQWImage trial;
  trial.SetPixelSize(m_PixelSize);  // The null format keeps it.
  describe(trial);
  if (!trial.HasValidPlanes()) return oxelResultInvalidArgument;

  describe(*this);
  if (const int result = SetPixelArray(video, alpha); result < 0) return result;
  // Remembered for GetPixelArraySize, which reports this figure for the caller's memory. Two
  // separate buffers have no single size, hence 0.
  m_PixelArraySize = IsUsingSepAlphaBuffer() ? 0 : UnpaddedSize();
  SetMargins({0, 0}, {0, 0});
  return oxelResultOk;
}

// The layout is a parameter because the region functions ask about a buffer with other dimensions
// than the image.
unsigned char* CQWImage::AlphaAfter(void* video, const PlaneLayout& plane) const {
  if (!video || !m_bSeparateAlpha) return nullptr;
  return kojx::OffsetAddress(static_cast<unsigned char*>(video), plane.Size());
}

// Does nothing if alpha has its own block or the image is not marked contiguous, so an address set
// otherwise is not overwritten.
void CQWImage::SetContigAlphaPtrFromVideoPtr() {
  if (m_pVideo && m_bSeparateAlpha && HasAttributes(koJXImageAttrContigAlpha) && !m_pAlphaBlock) {
    m_pAlpha = AlphaAfter(m_pVideo, VideoPlane());
  }
}

// Fills in a contiguous alpha address on demand, for instance after ResizePixelArray has cleared
// it.
unsigned char* CQWImage::LocateAlpha() {
  if (!m_pAlpha) SetContigAlphaPtrFromVideoPtr();
  return m_pAlpha;
}

// One pointer cannot describe two buffers, so an image with a separate alpha buffer yields null
// and an error; the overload with two pointers serves those.
int CQWImage::GetPixelArray(void** out) const {
  if (!out) return oxelResultNullPointer;
  *out = IsUsingSepAlphaBuffer() ? nullptr : m_pVideo;
  return IsUsingSepAlphaBuffer() ? oxelResultUnexpected : oxelResultOk;
}

void CQWImage::GetPixelArray(void** video, void** alpha) {
  StoreIfWanted(video, m_pVideo);
  StoreIfWanted(alpha, LocateAlpha());
}

int CQWImage::GetPixelArraySize(unsigned* out) const {
  if (!out) return oxelResultNullPointer;
  if (IsUsingSepAlphaBuffer()) {
    *out = 0;
    return oxelResultUnexpected;
  }
  return Assign(*out, m_bCallerPixels ? m_PixelArraySize : UnpaddedSize());
}

unsigned CQWImage::UnpaddedSize() const {
  return kojx::Saturate<unsigned>(VideoPlane().UnpaddedSize() + AlphaPlane().UnpaddedSize());
}

int CQWImage::GetLinePadding(unsigned* video, unsigned* alpha) const {
  StoreIfWanted(video, m_VideoLinePadding);
  StoreIfWanted(alpha, m_AlphaLinePadding);
  return oxelResultOk;
}

// Only records the figures. Pixels already there are not moved, so a change alters where their
// lines are taken to begin.
int CQWImage::SetLinePadding(unsigned video, unsigned alpha) {
  m_VideoLinePadding = video;
  m_AlphaLinePadding = alpha;
  return oxelResultOk;
}

int CQWImage::GetLineSize(unsigned* video, unsigned* alpha) const {
  StoreIfWanted(video, static_cast<unsigned>(VideoPlane().LineSize()));
  StoreIfWanted(alpha, static_cast<unsigned>(AlphaPlane().LineSize()));
  return oxelResultOk;
}

// The pitch is the line size plus the padding: 30 bytes of pixels with 2 of padding give 32.
int CQWImage::GetPitch(unsigned* video, unsigned* alpha) const {
  StoreIfWanted(video, static_cast<unsigned>(VideoPlane().Pitch()));
  StoreIfWanted(alpha, static_cast<unsigned>(AlphaPlane().Pitch()));
  return oxelResultOk;
}
