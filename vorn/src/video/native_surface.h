#pragma once
// Native surfaces: images produced outside the frame (a video, a camera) shown inside an
// element's box. The element holds a shared handle to the surface's state; the paint pass pulls
// the frame due at the frame's media time and records where the surface is composited.
//
// This is the small state the paint pass needs, over a synthetic frame source that advances
// with media time; decoding and presentation belong to the video subsystem.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vorn::video {

// What the runtime reads back about a video element: a plain copy of its playback state.
struct Snapshot {
  enum class State : uint8_t { Loading, Ready, Playing, Ended, Failed };
  std::optional<double> duration;  // seconds; none while unknown
  State state = State::Loading;
  std::string error;               // the failure's text, for State::Failed
  double time = 0;                 // seconds
  std::optional<std::pair<uint32_t, uint32_t>> size;  // pixels
  float rate = 1;
  bool audio = false;
  bool loop = false;
  bool mute = false;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

}  // namespace vorn::video

namespace vorn::native_surface {

// A source of frames at a fixed rate from a start time (media seconds).
struct FrameSource {
  double fps = 30;
  double start = 0;
};

// The surface's state, shared between the element, the paint pass and the producer.
struct State {
  std::mutex mutex;
  std::optional<FrameSource> source;  // none: no video attached (a still surface)
  uint64_t frames = 0;                // frames the source has produced so far
  uint64_t pulled = 0;                // the frame counter at the last pull
  uint8_t cover = 0;                  // 1: scale the image to cover the box

  // The producer's side: the source moves on to media time `t`.
  void advance(double t);
};

using NativeSurface = std::shared_ptr<State>;

// Per-window video context (nothing to hold yet; the video subsystem adds its players).
struct VideoContext {};

struct Pull {
  uint64_t token = 0;
  uint8_t status = 2;  // 2: no video source; else bit 0: a new frame this time
};

// Takes the frame due at media time `t`.
Pull pull_video(State& state, double t, VideoContext& context);

// The video the surface shows, when one is attached: the frame source plays at normal speed
// from its start, never ends, and stands at the time of the last frame it produced.
std::optional<video::Snapshot> video(State& state);

// A 64-bit identity of the state, stable while it lives.
uint64_t identity(const State& state);

// What a surface's frame adds to the frame's video fingerprint.
uint64_t fingerprint_term(uint64_t id, uint64_t token);

}  // namespace vorn::native_surface

namespace vorn::video {

// For a surface whose node was not painted: its frame counter still counts towards the
// fingerprint, so a change is noticed. Unchanged when the surface shows no video.
uint64_t fold_unpulled(uint64_t fingerprint, native_surface::State& state);

}  // namespace vorn::video
