#pragma once
// Media elements (video, or audio only): all of an element's playback state in one shared
// record that the element's native surface, the platform player and the headless registry
// hold. The paint pass pulls the frame for its clock through the surface; at virtual time the
// picture is decoded frame by frame (never played), so a headless run shows the same frames
// every time. Audio-only elements follow the headless clock without being drawn.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/services/native_surface/native_surface.h"

namespace vorn::video {

struct MediaSource {
  enum class Kind : uint8_t { Url, Path };
  Kind kind = Kind::Path;
  std::string text;
  friend bool operator==(const MediaSource&, const MediaSource&) = default;
};

using Size = std::pair<uint32_t, uint32_t>;

// What opening a source tells.
struct Meta {
  double duration = 0;     // seconds; 0 when the source reports no finite duration
  double frame = 1.0 / 30;  // one frame's duration in seconds
  std::optional<Size> size;  // after the track's turn; none for audio
};

// The mutable playback state; read and written only under `Shared::control_mutex`.
struct Control {
  std::optional<double> seek;                       // a pending move, seconds
  std::optional<double> duration;                   // set with `meta`, never cleared
  std::optional<std::pair<double, double>> anchor;  // (clock, media time) playback last started at
  std::optional<uint64_t> decoded;                  // frame index last decoded at virtual time
  std::optional<std::string> error;                 // the first failure; never replaced
  std::optional<Meta> meta;
  double time = 0;
  uint64_t generation = 0;
  uint64_t frames = 0;
  std::optional<Size> size;
  float rate = 1;
  bool playing = false;
  bool looping = false;
  bool muted = false;
  bool ended = false;
  bool placeholder = false;

  // Keeps the first error only; stops playback and tells the runtime.
  static void fail(Control& control, std::string message);
  // Takes an opened source's metadata: its duration and size, the time and a pending seek kept
  // inside the duration, and a new generation.
  void learn(Meta opened);
};

// The frame shown at media time `time` (the index of the frame that covers it, the last one at
// the end), and the media time its picture is decoded at: the middle of the frame, within the
// duration.
uint64_t frame_index(double time, double frame, double duration);
double frame_decode_time(uint64_t index, double frame, double duration);

// What the runtime reads back: a plain copy.
struct Snapshot {
  enum class State : uint8_t { Loading, Ready, Playing, Ended, Failed };
  std::optional<double> duration;
  State state = State::Loading;
  std::string error;  // for State::Failed
  double time = 0;
  std::optional<Size> size;
  float rate = 1;
  bool audio = false;
  bool loop = false;
  bool mute = false;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The snapshot as the tracing tools write it: "kind", "state", "time", "duration", "size",
// "rate", "loop", "mute" and, when failed, "error". Times with four decimals.
std::string snapshot_json(const Snapshot& snapshot);

class Shared;

// The platform's media code: opening, decoding one picture, and real playback in windows.
// The `native` lock of the element is held around every call but `drive` and `audio_created`.
struct Platform {
  virtual ~Platform() = default;
  virtual std::expected<Meta, std::string> probe(Shared& element) = 0;
  // The picture at media time `t`, as premultiplied sRGB BGRA.
  virtual std::expected<native_surface::ByteFrame, std::string> decode(Shared& element, double t) = 0;
  // Windowed runs: brings the player up to the frame due at `due`; answers whether it animates,
  // or nothing when the platform has no player: the element then follows the monotonic clock
  // and decodes its pictures as at virtual time.
  virtual std::optional<bool> pull(Shared& element, const native_surface::NativeSurface& surface,
                                   std::chrono::steady_clock::time_point due) = 0;
  // Windowed runs without a player of the platform's own: pushes the picture at media time `t`
  // to the surface itself (as a pixel buffer the renderer adopts in place), with `sequence`;
  // nothing when it leaves the picture to `decode`.
  virtual std::optional<std::expected<void, std::string>> push_picture(Shared&, const native_surface::NativeSurface&,
                                                                       double, uint64_t) {
    return std::nullopt;
  }
  // Windowed runs: keeps an audio-only element's player in step with its controls. Called
  // without the element's locks.
  virtual void drive(Shared& element) = 0;
  // A new audio-only element, for the platform's audio drive.
  virtual void audio_created(const std::shared_ptr<Shared>&) {}
  // Real playback starts in this process.
  virtual void enable() = 0;
};

// The process's media platform; none installed: every source fails to open.
void install_platform(std::shared_ptr<Platform> platform);
std::shared_ptr<Platform> platform();

// The text a source fails with when no media platform is installed.
inline constexpr const char* NO_PLATFORM = "media playback is not available in this process";

class Shared final : public native_surface::VideoLink, public std::enable_shared_from_this<Shared> {
 public:
  struct Start {
    float rate = 1;
    bool looping = false, muted = false, playing = false;
    double time = 0;
  };
  // A new element, listed in this thread's headless registry.
  static std::shared_ptr<Shared> make(MediaSource source, std::vector<std::pair<std::string, std::string>> headers,
                                      bool audio, const Start& start);

  const MediaSource source;
  const std::vector<std::pair<std::string, std::string>> headers;
  mutable std::mutex control_mutex;
  Control control;
  std::mutex windows_mutex;
  std::vector<std::weak_ptr<live::Wake>> windows;
  std::mutex listener_mutex;
  std::optional<std::pair<std::shared_ptr<const std::function<void()>>, uint64_t>> listener;
  std::atomic<uint64_t> woken{0};
  std::mutex native_mutex;  // taken before `control_mutex`
  std::shared_ptr<void> native;  // the platform's state
  const bool audio;

  std::pair<uint64_t, bool> pull(const native_surface::NativeSurface& surface, const native_surface::FrameClock& clock,
                                 const std::shared_ptr<live::Wake>& wake) override;
  uint64_t generation() const override;

  void open_now();
  void follow_clock();
  void settle(bool wake);
  void wake_windows();
  Snapshot snapshot() const;
  void set_listener(std::function<void()> listener);

  // The controls a handler calls. Each change of playing, rate or position drops the anchor, so
  // the next frame restarts the clock from the time shown: a resume does not skip the pause and
  // a new rate does not rescale the time already played.
  void play();
  void pause();
  void seek(double seconds);  // below 0: 0
  void set_rate(float rate);  // negative or not finite: ignored
  void set_looping(bool looping);
  void set_muted(bool muted);

  Shared(MediaSource source, std::vector<std::pair<std::string, std::string>> headers, bool audio);

 private:
  void apply_clock(double now);  // seek, anchor, rate, loop and end rules; control lock held
  // The frame-by-frame path; a window's pull lets the platform push its own pictures.
  bool pull_at(const native_surface::NativeSurface& surface, double now, bool windowed);
};

// For a surface the paint pass does not pull: its generation still counts in the signature.
uint64_t fold_unpulled(uint64_t signature, const native_surface::NativeSurface& surface);

// The frame step at virtual time `now` (seconds): audio-only elements follow it.
void headless_frame(double now);
// A new runtime starts the headless clock at 0.
void headless_reset();
// This thread's headless clock, if a frame set it.
std::optional<double> headless_clock();
// A window starts: real playback from now on (the first call only).
void enable_playback();
bool playback_enabled();

}  // namespace vorn::video
