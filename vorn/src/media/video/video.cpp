/*
 * Moves each element's media time along a clock and puts the matching picture on its surface. In a
 * window, pull first offers the turn to the platform; at virtual time, or when the platform
 * declines, pull_at opens the source, applies the clock and decodes if the frame index changed.
 * Audio elements have no picture and follow either the platform's drive or the thread's headless
 * clock. State changes raise a generation, which settle compares to decide whether to call the
 * listener and wake windows. Where both are needed, native_mutex is taken before control_mutex,
 * and settle must be called with control_mutex free.
 */
#include "vorn/src/media/video/video.h"

#include <bit>
#include <cmath>
#include <limits>

#include "vorn/src/core/live_values/live.h"

namespace vorn::video {

namespace {

struct Headless {
  std::optional<double> clock;
  std::vector<std::weak_ptr<Shared>> elements;
};

// One registry per thread: an element is stepped only by headless_frame calls on the thread that
// made it.
Headless& headless_registry() {
  thread_local Headless registry;
  return registry;
}

// Goes from false to true and stays there. From then on follow_clock does nothing, so the headless
// clock does not move an element that the platform plays.
std::atomic<bool> PLAYBACK{false};

std::mutex platform_mutex;
std::shared_ptr<Platform> installed_platform;

// Saturating conversion to an index; not-a-number gives 0.
uint64_t saturate_index(double v) {
  if (!(v > 0)) return 0;
  // Converting a double that does not fit is undefined behaviour, so anything from 2^64 up is
  // caught before the cast.
  if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(v);
}

// Decoded pictures are numbered upwards from 1, so the largest value stays apart from theirs.
constexpr uint64_t PLACEHOLDER_SEQUENCE = std::numeric_limits<uint64_t>::max();

native_surface::ByteFrame grey_placeholder() {
  native_surface::ByteFrame f;
  f.width = 32;
  f.height = 18;
  f.plane0.resize(size_t(32) * 18 * 4);
  for (size_t i = 0; i < f.plane0.size(); i += 4) {
    f.plane0[i] = f.plane0[i + 1] = f.plane0[i + 2] = 0x46;
    f.plane0[i + 3] = 0xFF;
  }
  f.bt709 = true;
  f.transfer709 = false;
  f.kind = native_surface::PixelKind::Bgra;
  return f;
}

}  // namespace

// The caller holds control_mutex. Testing the error first means a later failure neither replaces
// the message nor raises the generation again.
void Control::fail(Control& control, std::string message) {
  if (control.error) return;
  control.error = std::move(message);
  control.playing = false;
  ++control.generation;
}

void Control::learn(Meta opened) {
  const double d = opened.duration;
  duration = d;
  size = opened.size;
  // The start time and a seek may have been set before the duration was known: a time of 12 in a
  // source of 10 seconds becomes 10.
  if (!std::isnan(d)) {
    time = std::min(time, d);
    if (seek) seek = std::min(*seek, d);
  }
  meta = std::move(opened);
  ++generation;
}

// The small addition keeps a division that lands just under a whole number from showing the
// previous frame: 2.9999999 counts as 3. With frames of 0.04 s and a duration of 1 s there are 25
// frames, so time 1.0 gives 25 and is cut to 24, the last index. A duration that rounds to no
// frames still yields index 0.
uint64_t frame_index(double time, double frame, double duration) {
  const uint64_t i = saturate_index(std::floor(time / frame + 0.000001));
  const uint64_t n = saturate_index(std::round(duration / frame));
  return std::min(i, std::max<uint64_t>(n, 1) - 1);
}

// The middle of the frame keeps rounding from reaching a neighbour: index 24 at 0.04 s gives 0.98.
// The cut to the duration matters for very short sources, where 0.02 would lie past an end at
// 0.01.
double frame_decode_time(uint64_t index, double frame, double duration) {
  const double at = frame * (double(index) + 0.5);
  return std::isnan(duration) ? at : std::min(at, duration);
}

void install_platform(std::shared_ptr<Platform> platform) {
  std::lock_guard lock(platform_mutex);
  installed_platform = std::move(platform);
}

// Returns a copy of the pointer, so calls on the platform run without this mutex and the object
// outlives a replacement made meanwhile.
std::shared_ptr<Platform> platform() {
  std::lock_guard lock(platform_mutex);
  return installed_platform;
}

Shared::Shared(MediaSource source_, std::vector<std::pair<std::string, std::string>> headers_, bool audio_)
    : source(std::move(source_)), headers(std::move(headers_)), audio(audio_) {}

std::shared_ptr<Shared> Shared::make(MediaSource source, std::vector<std::pair<std::string, std::string>> headers,
                                     bool audio, const Start& start) {
  auto shared = std::make_shared<Shared>(std::move(source), std::move(headers), audio);
  shared->control.rate = start.rate;
  shared->control.looping = start.looping;
  shared->control.muted = start.muted;
  shared->control.playing = start.playing;
  // Only the lower bound can be applied here; learn applies the upper one once the duration is
  // known.
  shared->control.time = std::max(start.time, 0.0);
  // The controls are filled in before the element is listed or handed to the platform, which is
  // why they need no lock above.
  headless_registry().elements.push_back(shared);
  if (audio)
    if (auto p = platform()) p->audio_created(shared);
  return shared;
}

uint64_t Shared::generation() const {
  std::lock_guard lock(control_mutex);
  return control.generation;
}

// Needs control.meta to be set as well as the lock, since it reads the duration straight away.
void Shared::apply_clock(double now) {
  Control& c = control;
  const double duration = c.meta->duration;
  // Handled before the playing test, so a paused element also moves to its new position.
  if (c.seek) {
    c.time = std::isnan(duration) ? *c.seek : std::min(*c.seek, duration);
    c.seek.reset();
    c.anchor.reset();
  }
  if (!c.playing) return;
  // A clock that went backwards, as after headless_reset, starts a new anchor at the time shown,
  // so playback goes on from there.
  if (!c.anchor || now < c.anchor->first) c.anchor = std::pair{now, c.time};
  // With the anchor at clock 10 and media time 2, rate 1.5 and now 12, this gives 1.5 * 2 + 2 = 5.
  const double t = double(c.rate) * std::max(now - c.anchor->first, 0.0) + c.anchor->second;
  if (t < duration) {
    c.time = t;
  } else if (duration > 0 && c.looping) {
    // The anchor stays, so later laps are measured from the same origin: t of 9 in a source of 4
    // seconds shows 1.
    c.time = std::fmod(t, duration);
  } else {
    c.time = duration;
    c.playing = false;
    c.ended = true;
    c.anchor.reset();
    ++c.generation;
  }
}

std::pair<uint64_t, bool> Shared::pull(const native_surface::NativeSurface& surface,
                                       const native_surface::FrameClock& clock,
                                       const std::shared_ptr<live::Wake>& wake) {
  if (wake) {
    std::lock_guard lock(windows_mutex);
    // Windows are held weakly, so entries of closed ones are dropped here before the search and
    // the list does not grow with them.
    std::erase_if(windows, [](const std::weak_ptr<live::Wake>& w) { return w.expired(); });
    const bool listed = std::any_of(windows.begin(), windows.end(),
                                    [&](const std::weak_ptr<live::Wake>& w) { return w.lock() == wake; });
    if (!listed) windows.push_back(wake);
  }
  const double* virtual_now = std::get_if<double>(&clock);
  if (audio) {
    // In windows the platform's drive opens and plays the source off this thread.
    if (auto p = virtual_now ? nullptr : platform()) p->drive(*this);
    else open_now();
    return {generation(), false};
  }
  bool animating = false;
  if (virtual_now) {
    animating = pull_at(surface, *virtual_now, false);
  } else {
    const auto due = std::get<std::chrono::steady_clock::time_point>(clock);
    std::optional<bool> played;
    if (auto p = platform()) {
      // Held only for this block: pull_at and open_now lock the same mutex, which is not
      // recursive.
      std::lock_guard native_lock(native_mutex);
      played = p->pull(*this, surface, due);
    }
    animating =
        played ? *played : pull_at(surface, std::chrono::duration<double>(due.time_since_epoch()).count(), true);
  }
  uint64_t generation_now;
  {
    std::lock_guard lock(control_mutex);
    // The flag lets the grey picture be pushed once per element, however often a failed element is
    // pulled.
    if (control.error && !control.placeholder) {
      control.placeholder = true;
      (void)surface.push_bytes(grey_placeholder(), PLACEHOLDER_SEQUENCE);
    }
    generation_now = control.generation;
    animating = animating && !control.error;
  }
  // Runs after control_mutex is released, because settle locks it again through generation. No
  // wake is needed, as this pull returns the generation to its caller.
  settle(false);
  return {generation_now, animating};
}

bool Shared::pull_at(const native_surface::NativeSurface& surface, double now, bool windowed) {
  open_now();
  std::lock_guard native_lock(native_mutex);
  std::unique_lock lock(control_mutex);
  if (!control.meta || control.error) return false;
  apply_clock(now);
  const double frame = control.meta->frame, duration = control.meta->duration;
  const uint64_t index = frame_index(control.time, frame, duration);
  // A repeated pull within the same frame skips the decoder. Otherwise control_mutex is released
  // while the picture is made, so controls and snapshots need not wait; native_mutex still keeps a
  // second pull_at out. A seek made meanwhile stays pending for the next apply_clock.
  if (control.decoded != index) {
    lock.unlock();
    const double at = frame_decode_time(index, frame, duration);
    auto p = platform();
    uint64_t sequence;
    {
      std::lock_guard counting(control_mutex);
      sequence = ++control.frames;
    }
    // An empty answer means the platform left the picture to decode below, under the same sequence
    // number.
    if (auto pushed = windowed && p ? p->push_picture(*this, surface, at, sequence) : std::nullopt) {
      lock.lock();
      control.decoded = index;
      if (!*pushed) Control::fail(control, std::move(pushed->error()));
      return control.playing;
    }
    auto picture =
        p ? p->decode(*this, at) : std::expected<native_surface::ByteFrame, std::string>(std::unexpected(NO_PLATFORM));
    lock.lock();
    control.decoded = index;
    if (!picture) {
      Control::fail(control, std::move(picture.error()));
    } else if (auto pushed = surface.push_bytes(std::move(*picture), sequence); !pushed) {
      Control::fail(control, std::move(pushed.error()));
    }
  }
  return control.playing;
}

// native_mutex is held through the probe, so a second caller waits and then finds the metadata or
// the error instead of probing again. The caller must not hold it already.
void Shared::open_now() {
  std::lock_guard native_lock(native_mutex);
  {
    std::lock_guard lock(control_mutex);
    if (control.meta || control.error) return;
  }
  auto p = platform();
  auto meta = p ? p->probe(*this) : std::expected<Meta, std::string>(std::unexpected(NO_PLATFORM));
  {
    std::lock_guard lock(control_mutex);
    if (meta) {
      control.learn(std::move(*meta));
    } else if (!control.error) {
      control.error = std::move(meta.error());
      control.playing = false;
      ++control.generation;
    }
  }
  settle(false);
}

void Shared::follow_clock() {
  if (!audio || PLAYBACK.load()) return;
  const auto clock = headless_registry().clock;
  if (!clock) return;
  bool playing;
  {
    std::lock_guard lock(control_mutex);
    playing = control.playing;
  }
  // Only a playing element is opened here, so one that stays paused does not load its source on
  // headless frames.
  if (playing) open_now();
  {
    std::lock_guard lock(control_mutex);
    if (control.meta) apply_clock(*clock);
  }
  settle(false);
}

void Shared::settle(bool wake) {
  const uint64_t g = generation();
  std::shared_ptr<const std::function<void()>> call;
  {
    std::lock_guard lock(listener_mutex);
    if (listener && listener->second != g) {
      // Stored before the call, so a listener that leads back into settle at the same generation
      // is not called again.
      listener->second = g;
      call = listener->first;
    }
  }
  // Runs on a shared copy with listener_mutex released, so the listener may replace itself or use
  // the controls.
  if (call) (*call)();
  // Recorded even when wake is false: a generation that a pull has already reported does not wake
  // the windows later.
  const uint64_t old = woken.exchange(g);
  if (wake && old != g) wake_windows();
}

void Shared::wake_windows() {
  std::vector<std::shared_ptr<live::Wake>> live_wakes;
  {
    std::lock_guard lock(windows_mutex);
    for (const auto& w : windows)
      if (auto strong = w.lock()) live_wakes.push_back(std::move(strong));
  }
  // The wakers run after windows_mutex is released. A wake still pending is not sent twice, and a
  // hidden window is marked pending without its waker being called.
  for (const auto& w : live_wakes)
    if (!w->pending.exchange(true) && w->visible.load() && w->waker) w->waker();
}

void Shared::set_listener(std::function<void()> call) {
  auto shared = std::make_shared<const std::function<void()>>(std::move(call));
  std::lock_guard lock(listener_mutex);
  // Stores the current generation, so the listener hears only of later changes. This locks
  // control_mutex inside listener_mutex; taking them the other way round elsewhere could deadlock.
  listener = std::pair{std::move(shared), generation()};
}

Snapshot Shared::snapshot() const {
  std::lock_guard lock(control_mutex);
  Snapshot s;
  s.duration = control.duration;
  s.time = control.time;
  s.size = control.size;
  s.rate = control.rate;
  s.loop = control.looping;
  s.mute = control.muted;
  s.audio = audio;
  // The order decides: an error hides every other state, and ended counts only when the element is
  // not playing.
  if (control.error) {
    s.state = Snapshot::State::Failed;
    s.error = *control.error;
  } else if (!control.meta) {
    s.state = Snapshot::State::Loading;
  } else if (control.playing) {
    s.state = Snapshot::State::Playing;
  } else if (control.ended) {
    s.state = Snapshot::State::Ended;
  } else {
    s.state = Snapshot::State::Ready;
  }
  return s;
}

void Shared::play() {
  {
    std::lock_guard lock(control_mutex);
    if (control.error) return;
    // Playing after the end starts over. A seek clears ended, so seek(3) followed by play goes on
    // from 3 instead of 0.
    if (control.ended) {
      control.ended = false;
      control.seek = 0.0;
    }
    control.playing = true;
    control.anchor.reset();
  }
  settle(true);
}

void Shared::pause() {
  {
    std::lock_guard lock(control_mutex);
    control.playing = false;
    control.anchor.reset();
  }
  settle(true);
}

void Shared::seek(double seconds) {
  {
    std::lock_guard lock(control_mutex);
    // The duration may be unknown here, so the upper bound is left to learn or to the step that
    // applies the seek.
    control.seek = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    control.ended = false;
    control.anchor.reset();
  }
  settle(true);
}

void Shared::set_rate(float rate) {
  {
    std::lock_guard lock(control_mutex);
    // The negated comparison also rejects NaN. Zero is accepted and holds the time still while the
    // element counts as playing.
    if (!(rate >= 0) || !std::isfinite(rate)) return;
    control.rate = rate;
    control.anchor.reset();
  }
  settle(true);
}

void Shared::set_looping(bool looping) {
  {
    std::lock_guard lock(control_mutex);
    control.looping = looping;
  }
  settle(true);
}

void Shared::set_muted(bool muted) {
  {
    std::lock_guard lock(control_mutex);
    control.muted = muted;
  }
  settle(true);
}

// An empty surface or one without a video link leaves the signature as it is. Terms are added, so
// the order of the surfaces does not matter.
uint64_t fold_unpulled(uint64_t signature, const native_surface::NativeSurface& surface) {
  if (!surface) return signature;
  const auto link = surface.video();
  if (!link) return signature;
  return signature + native_surface::signature_term(surface.identity(), link->generation());
}

void headless_frame(double now) {
  Headless& h = headless_registry();
  h.clock = now;
  std::erase_if(h.elements, [](const std::weak_ptr<Shared>& e) { return e.expired(); });
  // Collected before any element is stepped: a listener called from follow_clock may create
  // elements, and growing the registry's vector would break a loop over it.
  std::vector<std::shared_ptr<Shared>> strong;
  strong.reserve(h.elements.size());
  for (const auto& e : h.elements)
    if (auto s = e.lock()) strong.push_back(std::move(s));
  for (const auto& s : strong) s->follow_clock();
}

void headless_reset() { headless_registry().clock = 0.0; }

std::optional<double> headless_clock() { return headless_registry().clock; }

void enable_playback() {
  // The exchange lets one caller through, even when several threads start windows at once.
  if (PLAYBACK.exchange(true)) return;
  if (auto p = platform()) p->enable();
}

bool playback_enabled() { return PLAYBACK.load(); }

}  // namespace vorn::video
