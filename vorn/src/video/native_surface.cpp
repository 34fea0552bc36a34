/*
 * Derives a frame counter from media time and reads pulls, snapshots and fingerprints off it; the
 * counter is touched only under the state's mutex.
 */
#include "vorn/src/video/native_surface.h"

#include <bit>
#include <cmath>

namespace vorn::native_surface {

void State::advance(double t) {
  std::lock_guard lock(mutex);
  // The negated comparisons also turn away NaN.
  if (!source || !(t >= source->start) || !(source->fps > 0)) return;
  // At 30 fps from 0, t = 0.5 gives 16 frames: numbers 0 to 15.
  const double n = std::floor((t - source->start) * source->fps) + 1;
  // The counter never goes back, and the upper bound keeps the conversion within 64 bits.
  if (n > double(frames) && n < 1.8e19) frames = uint64_t(n);
}

Pull pull_video(State& state, double t, VideoContext&) {
  // Locks the mutex itself, so it must finish before the lock below.
  state.advance(t);
  std::lock_guard lock(state.mutex);
  if (!state.source) return {0, 2};
  const bool fresh = state.frames != state.pulled;
  state.pulled = state.frames;
  return {state.frames, uint8_t(fresh ? 1 : 0)};
}

std::optional<video::Snapshot> video(State& state) {
  std::lock_guard lock(state.mutex);
  if (!state.source) return std::nullopt;
  video::Snapshot s;
  s.state = video::Snapshot::State::Playing;
  s.time = state.frames == 0 ? state.source->start
                             : state.source->start + double(state.frames - 1) / state.source->fps;
  return s;
}

uint64_t identity(const State& state) { return uint64_t(reinterpret_cast<uintptr_t>(&state)); }

uint64_t fingerprint_term(uint64_t id, uint64_t token) {
  return std::rotl((std::rotl(id, 32) ^ token) * 0x9e3779b97f4a7c15ull, 31);
}

}  // namespace vorn::native_surface

namespace vorn::video {

uint64_t fold_unpulled(uint64_t fingerprint, native_surface::State& state) {
  std::lock_guard lock(state.mutex);
  if (!state.source) return fingerprint;
  // Addition makes the folding order irrelevant.
  return fingerprint + native_surface::fingerprint_term(native_surface::identity(state), state.frames);
}

}  // namespace vorn::video
