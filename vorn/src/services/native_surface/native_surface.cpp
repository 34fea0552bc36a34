/*
 * Checks pushed pictures, keeps the last accepted one in the state that copies of a surface share,
 * and passes timing reports on. Both push paths validate first and end in replace, which swaps the
 * frame in under the state's mutex. Frame and timing callbacks, and the attached video's pull, run
 * with that mutex released, so they may call back into the surface.
 */
#include "vorn/src/services/native_surface/native_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vorn/src/services/native_surface/pixel_buffer_info.h"

namespace vorn::native_surface {

// Rounds each entry and accepts only a diagonal or an anti-diagonal pattern: (0, 1, -1, 0) is kept
// as a quarter turn, while (1, 1, 0, 1) falls back to the identity.
Orient Orient::from_transform(double a, double b, double c, double d) {
  const double in[4] = {a, b, c, d};
  int8_t out[4];
  for (int i = 0; i < 4; ++i) {
    const double r = std::round(in[i]);
    // The negated comparisons also reject NaN, and the bound on r keeps the narrowing to int8_t in
    // range.
    if (!(std::fabs(r) <= 1) || !(std::fabs(in[i] - r) < 0.001)) return {};
    out[i] = int8_t(r);
  }
  const bool straight = out[0] != 0 && out[3] != 0 && out[1] == 0 && out[2] == 0;
  const bool turned = out[0] == 0 && out[3] == 0 && out[1] != 0 && out[2] != 0;
  if (!straight && !turned) return {};
  return {out[0], out[1], out[2], out[3]};
}

std::expected<void, std::string> NativeSurface::push_bytes(ByteFrame frame, uint64_t sequence) const {
  if (frame.width < 1 || frame.width > 16384 || frame.height < 1 || frame.height > 16384)
    return std::unexpected("video size must be 1..16384");
  const uint64_t area = uint64_t(frame.width) * frame.height;
  // Lengths must match exactly, so rows carry no padding. A 4 × 2 picture needs 32 bytes as BGRA,
  // or 8 bytes of luma and 4 of chroma as NV12.
  uint64_t want0 = area * 4, want1 = 0;
  if (frame.kind != PixelKind::Bgra) {
    if (frame.width % 2 != 0 || frame.height % 2 != 0) return std::unexpected("NV12 requires even dimensions");
    want0 = area;
    want1 = area / 2;
  }
  if (frame.plane0.size() != want0 || frame.plane1.size() != want1)
    return std::unexpected("video plane length does not match dimensions");
  Frame f;
  f.sequence = sequence;
  f.width = frame.width;
  f.height = frame.height;
  f.bt709 = frame.bt709;
  f.transfer709 = frame.transfer709;
  f.kind = frame.kind;
  // The move comes last because the lines above still read from `frame`.
  f.pixels = std::move(frame);
  replace(std::move(f));
  return {};
}

std::expected<void, std::string> NativeSurface::push_oriented(pixel_buffer::Ref buffer, uint64_t sequence,
                                                              Orient orient) const {
  const auto info = PixelBuffer::info(*buffer);
  if (!info) return std::unexpected(info.error());  // `buffer` is released on return
  Frame f;
  f.sequence = sequence;
  f.orient = orient;
  f.width = info->width;
  f.height = info->height;
  f.kind = info->kind;
  f.bt709 = info->bt709;
  f.transfer709 = info->transfer709;
  f.pixels = std::move(buffer);
  replace(std::move(f));
  return {};
}

// The last call wins: sequence numbers are stored but not compared. The callback runs on the
// pushing thread, and the local shared_ptr keeps it alive even if another thread replaces it
// meanwhile.
void NativeSurface::replace(Frame frame) const {
  auto fresh = std::make_shared<const Frame>(std::move(frame));
  std::shared_ptr<const std::function<void()>> callback;
  {
    std::lock_guard lock(shared_->mutex);
    // After the swap `fresh` holds the previous frame, whose release may free a large buffer.
    fresh.swap(shared_->latest_frame);
    callback = shared_->on_frame;
  }
  fresh.reset();  // the previous frame, dropped outside the lock
  if (callback) (*callback)();
}

// Frame and mirroring are read under one lock, so they belong to the same moment.
std::optional<std::pair<std::shared_ptr<const Frame>, bool>> NativeSurface::latest_mirrored() const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->latest_frame) return std::nullopt;
  return std::pair{shared_->latest_frame, shared_->mirrored};
}

std::shared_ptr<VideoLink> NativeSurface::video() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->video;
}

std::optional<std::pair<uint64_t, bool>> NativeSurface::pull_video(const FrameClock& clock,
                                                                   const std::shared_ptr<live::Wake>& wake) const {
  // The link is copied out and the lock released first, since pull pushes a frame and replace
  // takes the same mutex, which is not recursive.
  const auto link = video();
  if (!link) return std::nullopt;
  return link->pull(*this, clock, wake);
}

void NativeSurface::report(const FrameTiming& timing) const {
  std::shared_ptr<const std::function<void(const FrameTiming&)>> callback;
  {
    std::lock_guard lock(shared_->mutex);
    if (timing.completed) ++shared_->completed_reports;
    else ++shared_->submitted_reports;
    // Completions may arrive late: a report for an older submission is counted but does not
    // displace a newer one. Equality passes, so that a frame's completed report replaces its own
    // submitted one, which carries the same time.
    if (!shared_->latest_timing || timing.submitted >= shared_->latest_timing->submitted) shared_->latest_timing = timing;
    callback = shared_->on_timing;
  }
  if (callback) (*callback)(timing);
}

void NativeSurface::attach_video(std::shared_ptr<VideoLink> video) const {
  std::lock_guard lock(shared_->mutex);
  shared_->video = std::move(video);
}

void NativeSurface::set_on_frame(std::function<void()> callback) const {
  // An empty function becomes a null pointer, which is what replace tests before calling.
  auto shared = callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
  std::lock_guard lock(shared_->mutex);
  shared_->on_frame = std::move(shared);
}

void NativeSurface::set_on_timing(std::function<void(const FrameTiming&)> callback) const {
  auto shared = callback ? std::make_shared<const std::function<void(const FrameTiming&)>>(std::move(callback)) : nullptr;
  std::lock_guard lock(shared_->mutex);
  shared_->on_timing = std::move(shared);
}

void NativeSurface::set_mirrored(bool mirrored) const {
  std::lock_guard lock(shared_->mutex);
  shared_->mirrored = mirrored;
}

// Fill with both alignments centred packs to 2 + 0x100 + 0x10000 = 0x10102.
uint64_t Presentation::pack() const {
  return uint64_t(placement.natural ? 1 : 0) | uint64_t(fill ? 2 : 0) | uint64_t(placement.align_x) << 8 |
         uint64_t(placement.align_y) << 16;
}

Presentation Presentation::unpack(uint64_t word) {
  Presentation p;
  p.placement.natural = (word & 1) != 0;
  p.fill = (word & 2) != 0;
  // An index byte above 2 is clamped to 2 (end), so a stray word still gives a valid alignment.
  p.placement.align_x = uint8_t(std::min<uint64_t>((word >> 8) & 0xFF, 2));
  p.placement.align_y = uint8_t(std::min<uint64_t>((word >> 16) & 0xFF, 2));
  return p;
}

uint64_t signature_term(uint64_t identity, uint64_t generation) {
  // The first rotation swaps the identity's halves, so that a small generation is not mixed
  // straight into the address's low bits.
  return std::rotl((std::rotl(identity, 32) ^ generation) * 0x9E3779B97F4A7C15ull, 31);
}

}  // namespace vorn::native_surface
