#pragma once
// A media element's player in windows, and the turn that keeps it in step with the element's
// controls: made when the element plays, watched while it loads (at most 30 s), told of seeks,
// rate and mute, followed for the time shown and the end (or the loop), and parked once paused
// and settled. A video's turn runs in its pull, an audio element's in the audio drive's step. At most four parked players stay alive; an older one is let go and its element
// shows its last frame, or posters. Everything here runs on the main thread with the element's
// native lock held, and the control lock where a function takes the control.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "vorn/src/media/video_linux/media_player.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

struct Native;

struct Player {
  std::unique_ptr<MediaPlayer> media;
  std::optional<double> shown;   // media time of the last frame pushed to the surface
  std::optional<double> target;  // a paused seek inside the frame already shown
  PlayerClock::time_point created;
  std::optional<std::pair<PlayerClock::time_point, double>> seeking;  // a seek in flight
  float applied_rate = 0;
  native_surface::Orient orient;
  bool applied_muted = false;
  bool ready = false;
};

inline constexpr double LOADING_LIMIT = 30;  // seconds a player may take to get ready
inline constexpr double SEEK_LIMIT = 2;      // seconds a seek counts as in flight at most
inline constexpr size_t PARKED_PLAYERS = 4;

// Makes the player of a playing element (resuming at its time); false when there is none: an
// audio element without metadata asks for its probe first.
bool ensure_player(Shared& element, Native& native, Control& control, PlayerClock::time_point now);
// Watches the player while it loads; false once it failed or timed out (the player is gone).
bool check_item(Native& native, Control& control, PlayerClock::time_point now);
// Gives the player the element's mute, seek and rate.
void reconcile(Native& native, Control& control, PlayerClock::time_point now);
// Takes the player's time into the element's, with the end or the loop: a video's frame time
// (`output_time`, the media time at the frame's due time), or for audio (none) the player's.
void follow(Native& native, Control& control, PlayerClock::time_point now, std::optional<double> output_time);
// Ends the turn: releases `control`, parks a settled player; whether the element needs frames.
bool finish(Shared& element, Native& native, std::unique_lock<std::mutex>& control, PlayerClock::time_point now);
// Takes the element out of the parked list.
void unpark(const Shared& element);
// How many live elements have their players parked (for tests).
size_t parked_count();

}  // namespace vorn::video::system_media
