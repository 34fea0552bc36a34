#pragma once
// The system player of a media element in a window: it opens the source off the main thread
// and keeps its own clock (a media time that runs at its rate from the moment it was set).
// For a video, a decode thread ("vorn-video-dec") fills pool buffers a few frames ahead of that
// clock: '420v' or '420f' as the stream's range says, or 'BGRA' when the stored sides are odd;
// its sound goes on a thread of its own ("vorn-video-snd"). An audio-only player has no video
// stream and no frames: one thread ("vorn-audio") opens the source and writes its sound. The
// sound goes to the ALSA device VORN_AUDIO_DEVICE names (else "default"), no further than a
// tenth of a second ahead of the clock, and only at rate 1; with no device the clock runs
// silent. Every call is safe from any thread, and dropping the player never waits for its
// threads (an open over the network may take its time).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sys/media/media.h"
#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

using PlayerClock = std::chrono::steady_clock;

// The clock the players and their turns read: the monotonic clock, or a test's.
PlayerClock::time_point player_now();
void set_player_clock(std::function<PlayerClock::time_point()> clock);  // empty: the monotonic one

class MediaPlayer {
 public:
  enum class Kind : uint8_t { Video, Audio };
  enum class Status : uint8_t { Loading, Ready, Failed };
  struct Facts {  // known once ready
    double duration = 0;
    double frame = 1.0 / 30;
    std::optional<Size> size;  // displayed, after the turn; none for audio
    native_surface::Orient orient;
  };
  struct Frame {
    pixel_buffer::Ref buffer;
    double time = 0;  // the media time the frame starts at
    native_surface::Orient orient;  // identity for 'BGRA' buffers, decoded already turned
  };

  explicit MediaPlayer(media::Source source, Kind kind = Kind::Video);
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  Status status() const;
  std::string error() const;  // for Status::Failed
  std::optional<Facts> facts() const;

  // The media time at clock time `at`, within the duration.
  double time_at(PlayerClock::time_point at) const;
  double current_time() const { return time_at(player_now()); }
  // The rate the clock runs at: 0 while paused or at the end.
  float rate() const;
  void set_rate(float rate);  // 0 pauses
  void seek(double t);        // drops the frames decoded ahead
  void set_muted(bool muted);

  // Whether a frame not taken yet covers media time `t`; `take_frame` hands out the newest such
  // frame and drops the older ones.
  bool has_new_frame(double t) const;
  std::optional<Frame> take_frame(double t);

  struct State;  // shared with the threads

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vorn::video::system_media
