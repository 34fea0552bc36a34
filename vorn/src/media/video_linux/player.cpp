/*
 * Runs one turn of an element's window player. A turn goes ensure_player, check_item, reconcile,
 * follow and finish in that order: the later steps dereference native.player, so a turn must stop
 * once check_item returns false. Wishes flow from Control to the player in reconcile, and the time
 * reached flows back in follow. What was last sent is remembered in Player, so an unchanged turn
 * sends nothing. finish then keeps the element active or parks it in a process-wide list that has
 * its own lock.
 */
#include "vorn/src/media/video_linux/player.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/posters.h"
#include "vorn/src/media/video_linux/system_platform.h"

namespace vorn::video::system_media {

namespace {

constexpr double END_TOLERANCE = 0.001;     // seconds before the duration that count as the end
constexpr double TARGET_TOLERANCE = 0.001;  // a paused target reached
constexpr double AUDIO_SEEK_TOLERANCE = 0.25;

// Weak references to elements with a paused, settled player, oldest first. Never destroyed: an
// element may be let go while the process exits.
struct ParkedList {
  std::mutex mutex;
  std::vector<std::weak_ptr<Shared>> elements;
};
ParkedList& PARKED = *new ParkedList;

double seconds_between(PlayerClock::time_point from, PlayerClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Lets an evicted element's player go; one that never showed a frame fetches posters again.
void tear_down(Shared& element) {
  // Declared before the lock so that it is destroyed after it: the player goes once the native
  // lock is free.
  std::optional<Player> gone;
  std::lock_guard lock(element.native_mutex);
  Native& native = native_of(element);
  gone.swap(native.player);
  // ensure_player had set the flag; clearing it lets the next paused pull ask for a poster again.
  if (gone && !gone->shown && !element.audio) native.poster_requested = false;
}

// An element already listed keeps its place, and a new one goes last. Every call leaves at most
// four, so eviction happens only when a fifth is added: the oldest goes, never the caller, whose
// native lock tear_down would otherwise take twice.
void park(Shared& element) {
  std::vector<std::shared_ptr<Shared>> evicted;
  {
    std::lock_guard lock(PARKED.mutex);
    std::vector<std::shared_ptr<Shared>> kept;
    bool listed = false;
    for (const auto& weak : PARKED.elements) {
      auto other = weak.lock();
      if (!other) continue;
      if (other.get() == &element) {
        listed = true;
        kept.push_back(std::move(other));
        continue;
      }
      // A busy element is dropped from the list, not torn down.
      std::unique_lock control(other->control_mutex, std::try_to_lock);
      // The lock is only tried, so the list's lock is never held while waiting for another
      // element; a failed try counts as busy.
      if (control.owns_lock() && !other->control.playing) kept.push_back(std::move(other));
    }
    if (!listed) kept.push_back(element.shared_from_this());
    if (kept.size() > PARKED_PLAYERS) {
      evicted.assign(kept.begin(), kept.end() - PARKED_PLAYERS);
      kept.erase(kept.begin(), kept.end() - PARKED_PLAYERS);
    }
    PARKED.elements.assign(kept.begin(), kept.end());
  }
  // Runs after the list's lock is released, because tear_down waits for each evicted element's
  // native lock.
  for (const auto& e : evicted) tear_down(*e);
}

}  // namespace

bool ensure_player(Shared& element, Native& native, Control& control, PlayerClock::time_point now) {
  if (native.player) return true;
  if (element.audio && !control.meta) {  // an audio element plays once its probe has told what it is
    if (!control.error && !native.poster_requested) request_poster(element, native, 0);
    return false;
  }
  // Foreign audio plays from the WAV file it was decoded into.
  const auto wav = element.audio ? native.wav->wav_path() : std::nullopt;
  Player player;
  player.media = std::make_unique<MediaPlayer>(wav ? media::Source{false, *wav, {}} : source_of(element),
                                               element.audio ? MediaPlayer::Kind::Audio : MediaPlayer::Kind::Video);
  player.created = now;
  // The element's time becomes an ordinary seek that reconcile hands over once the player is
  // ready. A seek already waiting wins.
  if (control.time > 0 && !control.seek) control.seek = control.time;  // resume where the element was
  native.player = std::move(player);
  native.poster_requested = true;
  native.poster_wanted = false;
  return true;
}

bool check_item(Native& native, Control& control, PlayerClock::time_point now) {
  Player& p = *native.player;
  switch (p.media->status()) {
    case MediaPlayer::Status::Ready: {
      if (p.ready) return true;
      p.ready = true;
      const auto facts = *p.media->facts();
      p.orient = facts.orient;
      if (!control.meta && !control.error) control.learn(Meta{facts.duration, facts.frame, facts.size});
      return true;
    }
    case MediaPlayer::Status::Failed: {
      // Copied out before the reset below, which destroys the player that p refers to.
      const std::string error = p.media->error();
      Control::fail(control, error.empty() ? "playback failed" : error);
      native.player.reset();
      return false;
    }
    case MediaPlayer::Status::Loading:
      // Exactly 30 s still counts as loading; the first turn after that fails the element.
      if (seconds_between(p.created, now) <= LOADING_LIMIT) return true;
      Control::fail(control, "timed out loading after 30 s");
      native.player.reset();
      return false;
  }
  return true;
}

void reconcile(Native& native, Control& control, PlayerClock::time_point now) {
  Player& p = *native.player;
  if (control.muted != p.applied_muted) {
    p.media->set_muted(control.muted);
    p.applied_muted = control.muted;
  }
  // Mute is passed on even while loading; a seek or rate stays in the control until the player is
  // ready.
  if (!p.ready) return;
  if (const auto seek = std::exchange(control.seek, std::nullopt)) {
    p.media->seek(*seek);
    const auto& meta = control.meta;
    if (!control.playing && meta && p.shown &&
        frame_index(*p.shown, meta->frame, meta->duration) == frame_index(*seek, meta->frame, meta->duration)) {
      p.target = *seek;  // no new picture will come for it
    } else {
      // The start time lets finish give up on the seek, and the target lets follow see when audio
      // has arrived.
      p.seeking = std::pair{now, *seek};
      p.target.reset();
    }
  }
  if (control.playing) {
    if (control.rate != p.applied_rate) {
      p.media->set_rate(control.rate > 0 ? control.rate : 0);
      // The element's own rate is recorded, even where a negative one was sent as 0, so the
      // comparison above doesn't send it again each turn.
      p.applied_rate = control.rate;
    }
  } else if (p.applied_rate != 0) {
    p.media->set_rate(0);
    p.applied_rate = 0;
  }
}

void follow(Native& native, Control& control, PlayerClock::time_point now, std::optional<double> output_time) {
  Player& p = *native.player;
  const double c = p.media->time_at(now);
  // Without frames, a seek is over once the player's time is near its target.
  if (!output_time && p.seeking && std::abs(c - p.seeking->second) < AUDIO_SEEK_TOLERANCE) p.seeking.reset();
  if (control.playing) {
    p.target.reset();
  } else if (p.target && std::abs(*p.target - c) <= TARGET_TOLERANCE) {
    p.target.reset();
  }
  // The player's rate drops to 0 at its end, so a running rate that reads 0 means the media ran
  // out, even when the duration is unknown or too long.
  const bool stalled = p.applied_rate > 0 && p.media->rate() == 0;
  double t = c;
  bool at_end = false;
  if (p.seeking || p.target) {
    // The player's clock may not have reached the target yet, so the element's time stays where it
    // is until the seek settles.
    t = control.time;
  } else if (control.duration && c >= *control.duration - END_TOLERANCE) {
    // With a duration of 10 s, a time of 9.999 s is the end. A paused element there just takes the
    // time and doesn't end.
    at_end = control.playing;
  } else if (control.playing && stalled) {
    at_end = true;
  } else if (control.playing) {
    t = std::max(output_time.value_or(c), 0.0);
  }
  if (control.duration) t = std::clamp(t, 0.0, std::max(*control.duration, 0.0));
  control.time = t;
  if (at_end && control.looping) {
    control.time = 0;
    p.media->seek(0);
    // The rate is sent again even if unchanged, since the player may have stopped itself at the
    // end.
    p.media->set_rate(control.rate);
    p.applied_rate = control.rate;
    // While this is set the end can't be detected again, so one pass of the loop counts once.
    p.seeking = std::pair{now, 0.0};
    ++control.generation;
  } else if (at_end) {
    control.playing = false;
    control.ended = true;
    ++control.generation;
    // A later replay then differs from the applied rate, so reconcile sends the rate again.
    p.applied_rate = 0;
  } else if (!control.playing) {
    p.applied_rate = 0;
  }
}

bool finish(Shared& element, Native& native, std::unique_lock<std::mutex>& control, PlayerClock::time_point now) {
  Player& p = *native.player;
  // A seek that brings no frame would otherwise keep the element busy and out of the parked list
  // for good.
  if (p.seeking && seconds_between(p.seeking->first, now) > SEEK_LIMIT) p.seeking.reset();
  const bool busy = element.control.playing || p.seeking || !p.ready;
  // busy is read before this, while the control is still guarded. Parking may wait for the list
  // and for an evicted element's native lock, so the control lock isn't held through it.
  control.unlock();
  if (busy) {
    unpark(element);
    return true;
  }
  park(element);
  return false;
}

void unpark(const Shared& element) {
  std::lock_guard lock(PARKED.mutex);
  std::erase_if(PARKED.elements, [&](const std::weak_ptr<Shared>& weak) {
    const auto other = weak.lock();
    // Entries of elements already gone are swept out along the way.
    return !other || other.get() == &element;
  });
}

size_t parked_count() {
  std::lock_guard lock(PARKED.mutex);
  // Expired entries stay listed until the next park or unpark, so they are left out of the count.
  return size_t(std::count_if(PARKED.elements.begin(), PARKED.elements.end(),
                              [](const std::weak_ptr<Shared>& weak) { return !weak.expired(); }));
}

}  // namespace vorn::video::system_media
