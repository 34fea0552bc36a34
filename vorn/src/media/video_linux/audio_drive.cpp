/*
 * Steps audio-only elements on the main thread, as no paint moves them. drive_audio steps one
 * element at once and, if it is busy, makes sure a ticker thread runs; the ticker only queues
 * tick_audio, which steps the whole list and decides whether ticking goes on. The list has its own
 * mutex, while two atomic flags keep a second ticker from starting.
 */
#include "vorn/src/media/video_linux/audio_drive.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/src/fatal.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/main_thread.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/player.h"
#include "vorn/src/media/video_linux/system_platform.h"

namespace vorn::video::system_media {

namespace {

// The audio elements, held weakly. Never destroyed: the tick thread may still run while the
// process exits.
struct AudioList {
  std::mutex mutex;
  std::vector<std::weak_ptr<Shared>> elements;
};
AudioList& AUDIO = *new AudioList;
std::atomic<bool> AUDIO_BUSY{false};  // some audio element needs the tick
std::atomic<bool> TICKING{false};     // the tick thread runs

// Returns strong pointers, so callers step the elements with the list unlocked and none is
// destroyed midway.
std::vector<std::shared_ptr<Shared>> listed_audio() {
  std::lock_guard lock(AUDIO.mutex);
  std::erase_if(AUDIO.elements, [](const std::weak_ptr<Shared>& e) { return e.expired(); });
  std::vector<std::shared_ptr<Shared>> strong;
  for (const auto& e : AUDIO.elements)
    if (auto s = e.lock()) strong.push_back(std::move(s));
  return strong;
}

void run_audio_ticks() {
  pthread_setname_np(pthread_self(), "vorn-audio-tick");
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!AUDIO_BUSY.load()) {
      TICKING.store(false);
      // A drive that found work between the two reads either sees TICKING false and starts a
      // new ticker, or this one stays.
      if (!AUDIO_BUSY.load() || TICKING.exchange(true)) return;
    }
    platform::main_queue::on_main(tick_audio);
  }
}

}  // namespace

void remember_audio(const std::shared_ptr<Shared>& element) {
  std::lock_guard lock(AUDIO.mutex);
  AUDIO.elements.push_back(element);
}

bool step_audio(Shared& element) {
  if (!platform::on_main_thread()) return false;
  const auto now = player_now();
  std::unique_lock native_lock(element.native_mutex, std::try_to_lock);
  if (!native_lock.owns_lock()) return true;
  Native& native = native_of(element);
  std::unique_lock lock(element.control_mutex);
  Control& control = element.control;
  take_poster(native, control, nullptr);
  if (control.error) {
    native.player.reset();
    return false;
  }
  if (!native.player && !control.playing) {
    // Paused without a player: a seek moves the time at once, and a player resumes there.
    if (control.seek && control.meta) {
      const double duration = control.meta->duration;
      control.time = std::isnan(duration) ? *control.seek : std::min(*control.seek, duration);
      control.seek.reset();
    }
    return false;
  }
  const bool created = !native.player;
  if (!ensure_player(element, native, control, now)) return false;
  if (created) unpark(element);
  if (!check_item(native, control, now)) return false;
  reconcile(native, control, now);
  // A player that is still loading keeps the element busy, so a later tick looks again.
  if (!native.player->ready) return true;
  follow(native, control, now, std::nullopt);
  return finish(element, native, lock, now);
}

void drive_audio(Shared& element) {
  if (step_audio(element)) {
    // Set before TICKING is tested, while the ticker clears TICKING before reading this flag
    // again. In the opposite order both sides could miss each other and the element would get no
    // ticks.
    AUDIO_BUSY.store(true);
    if (!TICKING.exchange(true)) {
      try {
        std::thread(run_audio_ticks).detach();
      } catch (const std::system_error&) {
        fatal("spawn audio tick");
      }
    }
  }
  // step_audio has released the element's locks by now, which settle needs.
  element.settle(true);
}

void tick_audio() {
  bool busy = false;
  for (const auto& element : listed_audio()) {
    // The step stands first in the condition: with busy in front, one busy element would stop the
    // rest from being stepped.
    busy = step_audio(*element) || busy;
    element->settle(true);
  }
  AUDIO_BUSY.store(busy);
}

void load_audio(Shared& element) {
  std::lock_guard native_lock(element.native_mutex);
  Native& native = native_of(element);
  if (native.poster_requested) return;
  {
    // control_mutex is released again before the request, while native_mutex stays held so that
    // two callers cannot both get past the test above.
    std::lock_guard lock(element.control_mutex);
    if (element.control.meta || element.control.error) return;
  }
  request_poster(element, native, 0);
}

void enable_audio() {
  for (const auto& element : listed_audio()) {
    load_audio(*element);
    // Queued because step_audio does nothing off the main thread. The weak pointer lets an element
    // disappear before its turn, which is then skipped.
    platform::main_queue::on_main([weak = std::weak_ptr<Shared>(element)] {
      if (auto e = weak.lock()) drive_audio(*e);
    });
  }
}

}  // namespace vorn::video::system_media
