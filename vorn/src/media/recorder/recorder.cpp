/*
 * Keeps a recorder's state, clock, level meter and WAV output. For a simulated session,
 * start_simulated stores the session, follow moves the clock on and feeds new samples to the
 * meter, and stop_simulated or the session's limit writes the file by computing the signal again
 * from sample 0. State changes raise a version under the control mutex, and settle then tells the
 * listener once that mutex is free. Levels travel outside the mutex, as one atomic word and a live
 * value.
 */
#include "vorn/src/media/recorder/recorder.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vorn/src/media/video/video.h"

namespace vorn::recorder {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Weak entries, so being listed keeps no recorder alive. The list is per thread: headless_frame
// and headless_reset reach only recorders started on their own thread.
std::vector<std::weak_ptr<Shared>>& headless_recorders() {
  thread_local std::vector<std::weak_ptr<Shared>> list;
  return list;
}

// floor(rate × seconds), at least 0, saturating.
uint64_t samples_in(uint32_t rate, double seconds) {
  const double n = std::floor(double(rate) * seconds);
  // Written as a negation so that NaN also gives 0.
  if (!(n > 0)) return 0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so it saturates first.
  if (n >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(n);
}

// Both floats share one word so that a reader gets a matching level and peak from a single atomic
// load.
uint64_t pack_levels(float level, float peak) {
  return uint64_t(std::bit_cast<uint32_t>(level)) | uint64_t(std::bit_cast<uint32_t>(peak)) << 32;
}

// WAV fields are little-endian whatever the host: 0x1234 goes out as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, uint16_t(v));
  put16(out, uint16_t(v >> 16));
}

// Ends a simulated session at its limit: the file, then Interrupted (or Failed).
void end_session(Control& c) {
  // The caller holds the control mutex and has checked that the session and its limit exist. The
  // session is moved out first, so a later stop finds none and can't write the file again.
  FakeSession session = std::move(*c.session);
  c.session.reset();
  c.elapsed = *session.limit;
  c.anchor.reset();
  // The added nanosecond makes up for rounding: a time a hair under 0.01 s still gives 480 samples
  // at 48000, not 479.
  const uint64_t n = samples_in(session.signal.rate, *session.limit + 1e-9);
  const auto written = fake::write_wav(session.path, session.signal, n);
  // The version rises only when the state or text really changes, since each new version can call
  // the listener.
  const auto become = [&](State state, std::string text) {
    if (c.state == state && c.text == text) return;
    c.state = state;
    c.text = std::move(text);
    ++c.version;
  };
  if (written) {
    c.file = session.path;
    c.duration = double(n) / double(session.signal.rate);
    become(State::Interrupted, "the microphone went away");
  } else {
    become(State::Failed, written.error());
  }
}

// Writes what a simulated session recorded in `elapsed` seconds (no more than its limit); the
// recorded seconds, or the writer's text.
std::expected<double, std::string> write_session(const FakeSession& session, double elapsed) {
  // A limit counts only once reached: limit 2 with 3.5 s elapsed writes 2 s, with 1.5 s elapsed it
  // writes 1.5 s. A NaN limit is ignored.
  const double t = session.limit && !std::isnan(*session.limit) && *session.limit <= elapsed ? *session.limit : elapsed;
  const uint64_t n = samples_in(session.signal.rate, t + 1e-9);
  if (auto written = fake::write_wav(session.path, session.signal, n); !written) return std::unexpected(written.error());
  return double(n) / double(session.signal.rate);
}

}  // namespace

double fake::Signal::sample(uint64_t i) const {
  const double t = double(i) / double(rate);
  switch (kind) {
    // The loudness swells and fades every 1.6 s: 0 at the start, at most 0.3 at 0.8 s, and 0 again
    // at 1.6 s.
    case Kind::Tone: return 0.3 * (0.5 - 0.5 * std::cos(TWO_PI * t / 1.6)) * std::sin(1382.300767579509 * t);
    case Kind::Silence: return 0;
    case Kind::Sine: return amplitude * std::sin(TWO_PI * frequency * t);
    case Kind::Samples:
      // An empty list must leave here, because the index below is taken modulo its size.
      if (!samples || samples->empty()) return 0;
      return (*samples)[i % samples->size()];
  }
  return 0;
}

std::expected<void, std::string> fake::write_wav(const std::string& path, const Signal& signal, uint64_t count) {
  // The RIFF size field, 36 + 2 * count, must fit 32 bits: this count gives 4294967294, and one
  // more sample would wrap it to 0.
  if (count > 2147483629ull) return std::unexpected("the recording is too long for a WAV file");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::unexpected("couldn't write " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> buffer;
  buffer.reserve(8192);
  bool ok = true;
  const auto flush = [&] {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) ok = false;
    buffer.clear();
  };
  for (const char* tag : {"RIFF"}) buffer.insert(buffer.end(), tag, tag + 4);
  put32(buffer, uint32_t(36 + 2 * count));
  for (const char* tag : {"WAVE", "fmt "}) buffer.insert(buffer.end(), tag, tag + 4);
  // The format chunk: 16 bytes long, PCM (1), one channel, the sample rate, bytes per second,
  // bytes per frame and bits per sample. The last four must agree with the 2-byte mono samples
  // written below.
  put32(buffer, 16);
  put16(buffer, 1);
  put16(buffer, 1);
  put32(buffer, signal.rate);
  put32(buffer, 2 * signal.rate);
  put16(buffer, 2);
  put16(buffer, 16);
  buffer.insert(buffer.end(), {'d', 'a', 't', 'a'});
  put32(buffer, uint32_t(2 * count));
  for (uint64_t i = 0; i < count && ok; ++i) {
    const double s = signal.sample(i);
    int16_t v = 0;
    // NaN is written as silence, since converting it to an integer is undefined. Values beyond
    // full scale are clipped: 0.5 becomes 16384, and 1.7 becomes 32767.
    if (!std::isnan(s)) v = int16_t(std::clamp(std::round(std::clamp(s, -1.0, 1.0) * 32767.0), -32768.0, 32767.0));
    put16(buffer, uint16_t(v));
    // Flushes before the next sample could pass the reserved 8192 bytes, so the buffer never
    // reallocates.
    if (buffer.size() + 2 > 8192) flush();
  }
  flush();
  // fwrite may only have filled the stream's own buffer, so a full disk can show up first here or
  // in fclose.
  if (std::fflush(file) != 0) ok = false;
  const int error = errno;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) return std::unexpected("couldn't write " + path + ": " + std::strerror(error));
  return {};
}

void meter::Meter::push_samples(std::span<const float> samples, uint32_t rate) {
  double peak = 0, sum = 0;
  for (float raw : samples) {
    // One infinite or NaN sample would otherwise stay in the smoothed power for good.
    const double s = std::isfinite(raw) ? double(raw) : 0.0;
    peak = std::max(peak, std::fabs(s));
    sum += s * s;
  }
  const double dt = double(samples.size()) / double(rate);
  // An empty block leaves the meter as it was.
  if (!(dt > 0)) return;
  double ms = sum / double(samples.size());
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const double tau = ms > power ? 0.03 : 0.3;
  // The step depends on the block's length, not on the call count. A 10 ms block closes about 28%
  // of the gap when the sound gets louder (tau 0.03) and about 3% when it gets quieter (tau 0.3).
  power += (ms - power) * (1 - std::exp(-dt / tau));
  const double instant = peak > 0 && std::isfinite(peak) ? std::max(20 * std::log10(peak), -160.0) : -160.0;
  // The held peak falls 20 dB a second, so 0.2 dB over a 10 ms block, unless this block's own peak
  // is higher.
  const double fallen = peak_db - 20 * dt;
  peak_db = std::max(std::isnan(fallen) ? instant : std::max(instant, fallen), -160.0);
}

double wall_now() {
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

Shared::Shared() : levels(pack_levels(-160, -160)) {}

Shared::~Shared() {
  std::optional<FakeSession> session;
  State state;
  double elapsed;
  {
    // Only the state is taken under the lock; the file is written after it is released.
    std::lock_guard lock(control_mutex);
    advance_clock();
    session = std::move(control.session);
    control.session.reset();
    state = control.state;
    elapsed = control.elapsed;
  }
  if (session && (state == State::Recording || state == State::Paused)) (void)write_session(*session, elapsed);
  std::unique_ptr<NativeSession> own;
  {
    std::lock_guard lock(native_mutex);
    own = std::move(native);
  }
  if (own && !own->on_own_thread()) (void)own->stop();
}

void Shared::advance_clock() {
  Control& c = control;
  if (c.state != State::Recording) return;
  double now;
  if (c.headless) {
    const auto clock = video::headless_clock();
    if (!clock) return;
    now = *clock;
  } else {
    now = wall_now();
  }
  // The anchor pairs a clock reading with the seconds recorded by then: anchor (10, 2) and clock
  // 13 give 5 s. Without an anchor, or when the clock has gone back, the current pair becomes the
  // anchor and elapsed stays, so time counts from the first call after a start.
  if (c.anchor && now >= c.anchor->first) c.elapsed = now - c.anchor->first + c.anchor->second;
  else c.anchor = std::pair{now, c.elapsed};
}

void Shared::follow() {
  std::unique_lock lock(control_mutex);
  advance_clock();
  Control& c = control;
  // Native recordings have no simulated session: their clock was moved on above, and their own
  // thread does the metering.
  if (c.state != State::Recording || !c.session) return;
  const double t = c.elapsed + 1e-9;
  if (c.session->limit && t >= *c.session->limit) {
    end_session(c);
    // settle locks the control mutex itself, so it must be released first.
    lock.unlock();
    levels.store(pack_levels(-160, -160));
    live::Live<live::Lanes>(live).set({0, 0, 0, 0});
    settle();
    return;
  }
  FakeSession& s = *c.session;
  const uint32_t rate = s.signal.rate;
  const uint64_t n = samples_in(rate, t);
  const uint64_t step = std::max<uint64_t>(rate / 100, 1);
  const uint64_t window = 10ull * rate;
  // After a long gap only the last 10 s are metered, starting on a block boundary. At 48000 with n
  // = 960100, 480100 is rounded down to 480000.
  uint64_t start = n >= window ? n - window : 0;
  start -= start % step;
  s.cursor = std::max(s.cursor, start);
  std::vector<float> block(step);
  // Only whole blocks are metered; a shorter rest waits for a later call. The cursor thus stays a
  // multiple of step, and block boundaries don't depend on when frames come.
  while (s.cursor + step <= n) {
    for (uint64_t k = 0; k < step; ++k) block[k] = float(s.signal.sample(s.cursor + k));
    s.meter.push_samples(block, rate);
    s.cursor += step;
  }
  float level = s.meter.power > 0 ? float(std::max(10 * std::log10(s.meter.power), -160.0)) : -160.0f;
  level = std::min(level, 0.0f);
  const float peak = std::clamp(float(s.meter.peak_db), -160.0f, 0.0f);
  lock.unlock();
  levels.store(pack_levels(level, peak));
  // Maps -60..0 dB to 0..1, so -30 dB shows as 0.5.
  const float normalised = std::clamp((level + 60.0f) / 60.0f, 0.0f, 1.0f);
  if (!std::isnan(normalised)) live::Live<live::Lanes>(live).set({normalised, 0, 0, 0});
}

void Shared::settle() {
  uint64_t version;
  {
    // The two mutexes are taken one after the other, never together, so no lock order arises
    // between them.
    std::lock_guard lock(control_mutex);
    version = control.version;
  }
  std::shared_ptr<const std::function<void()>> call;
  {
    std::lock_guard lock(listener_mutex);
    if (listener.first && listener.second != version) {
      // Marked as heard before the call, so a settle from inside the listener doesn't repeat it.
      // Several changes between two settles give one call.
      listener.second = version;
      call = listener.first;
    }
  }
  // Runs with no lock held, so the listener may use the recorder. The shared pointer keeps the
  // function alive if it is replaced meanwhile.
  if (call) (*call)();
}

void Shared::set_listener(std::function<void()> call) {
  uint64_t version;
  {
    std::lock_guard lock(control_mutex);
    // The current version counts as already heard: a new listener is called only for later
    // changes.
    version = control.version;
  }
  std::lock_guard lock(listener_mutex);
  listener = {std::make_shared<const std::function<void()>>(std::move(call)), version};
}

std::pair<float, float> Shared::level_and_peak() const {
  const uint64_t word = levels.load();
  return {std::bit_cast<float>(uint32_t(word)), std::bit_cast<float>(uint32_t(word >> 32))};
}

void start_simulated(const std::shared_ptr<Shared>& recorder, FakeSession session, bool headless) {
  {
    std::lock_guard lock(recorder->control_mutex);
    Control& c = recorder->control;
    c.session = std::move(session);
    c.headless = headless;
    c.anchor.reset();
    c.elapsed = 0;
    c.file.reset();
    c.text.clear();
    // Restarting while already recording raises no version, so the listener isn't called.
    if (c.state != State::Recording) {
      c.state = State::Recording;
      ++c.version;
    }
  }
  if (headless) headless_recorders().push_back(recorder);
  recorder->settle();
}

std::expected<double, std::string> stop_simulated(const std::shared_ptr<Shared>& recorder) {
  std::expected<double, std::string> seconds = std::unexpected(std::string("the recording already ended"));
  {
    std::lock_guard lock(recorder->control_mutex);
    Control& c = recorder->control;
    // Brings elapsed up to now before the state leaves Recording, as the clock moves only in that
    // state.
    recorder->advance_clock();
    if (!c.session || (c.state != State::Recording && c.state != State::Paused)) return seconds;
    FakeSession session = std::move(*c.session);
    c.session.reset();
    c.anchor.reset();
    seconds = write_session(session, c.elapsed);
    if (seconds) {
      c.state = State::Stopped;
      c.file = session.path;
      c.duration = *seconds;
    } else {
      c.state = State::Failed;
      c.text = seconds.error();
    }
    ++c.version;
  }
  recorder->levels.store(pack_levels(-160, -160));
  live::Live<live::Lanes>(recorder->live).set({0, 0, 0, 0});
  recorder->settle();
  return seconds;
}

void headless_frame() {
  auto& list = headless_recorders();
  std::erase_if(list, [](const std::weak_ptr<Shared>& r) { return r.expired(); });
  // Strong references are gathered first because follow can call a listener, which may start a
  // recorder and so change the list during the loop.
  std::vector<std::shared_ptr<Shared>> strong;
  for (const auto& r : list)
    if (auto s = r.lock()) strong.push_back(std::move(s));
  for (const auto& r : strong) r->follow();
}

void headless_reset() {
  for (const auto& weak : headless_recorders()) {
    const auto r = weak.lock();
    if (!r) continue;
    std::lock_guard lock(r->control_mutex);
    r->advance_clock();  // only while recording
    Control& c = r->control;
    // Ties the new clock's 0 to the time recorded so far: after 2.5 s, a clock of 0.4 gives 2.9 s.
    if (c.anchor) c.anchor = std::pair{0.0, c.elapsed};
  }
}

}  // namespace vorn::recorder
