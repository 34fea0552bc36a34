#include "vorn/src/media/video_linux/media_player.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/src/fatal.h"
#include "vorn/src/media/video_linux/alsa_out.h"
#include "vorn/src/media/video_linux/open_media.h"

namespace vorn::video::system_media {

namespace {

std::mutex clock_mutex;
std::function<PlayerClock::time_point()> test_clock;

constexpr size_t FRAMES_AHEAD = 3;
constexpr double SOUND_LEAD = 0.1;  // seconds of sound written ahead of the clock
constexpr size_t SOUND_BLOCK = media::AudioReader::RATE / 100;  // 10 ms

}  // namespace

PlayerClock::time_point player_now() {
  std::lock_guard lock(clock_mutex);
  return test_clock ? test_clock() : PlayerClock::now();
}

void set_player_clock(std::function<PlayerClock::time_point()> clock) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(clock);
}

struct MediaPlayer::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> running{true};
  Status status = Status::Loading;
  std::string error;
  std::optional<Facts> facts;
  // The clock: `anchor_time` at `anchor_clock`, running at `rate` once ready.
  double anchor_time = 0;
  PlayerClock::time_point anchor_clock{};
  float rate = 0;
  bool muted = false;
  uint64_t seeks = 0;  // every seek starts a new run of decoded frames
  struct Decoded {
    uint64_t index;
    pixel_buffer::Ref buffer;
  };
  std::deque<Decoded> ahead;  // in index order, of the current run
  native_surface::Orient buffer_orient;

  // The mutex is held.
  double time_at(PlayerClock::time_point at) const {
    if (status != Status::Ready || rate <= 0) return anchor_time;
    const double run = std::chrono::duration<double>(at - anchor_clock).count();
    return std::clamp(anchor_time + double(rate) * std::max(run, 0.0), 0.0, facts->duration);
  }
  uint64_t index_at(double t) const { return frame_index(t, facts->frame, facts->duration); }
  void rebase(PlayerClock::time_point now) {
    anchor_time = time_at(now);
    anchor_clock = now;
  }
};

namespace {

using State = MediaPlayer::State;
using Facts = MediaPlayer::Facts;

// Decodes frame `index` into a fresh pool buffer.
std::expected<pixel_buffer::Ref, std::string> decode_into(media::Reader& reader, pixel_buffer::Pool& pool,
                                                          const MediaPlayer::Facts& facts, uint64_t index) {
  auto buffer = pool.take();
  if (!buffer) return std::unexpected(buffer.error());
  const double at = frame_decode_time(index, facts.frame, facts.duration);
  if ((*buffer)->format() == pixel_buffer::FORMAT_BGRA) {
    auto picture = reader.picture_at(at);
    if (!picture) return std::unexpected(picture.error());
    const auto& plane = (*buffer)->plane(0);
    if (picture->width != plane.width || picture->height != plane.height)
      return std::unexpected("the video changed size");
    for (uint32_t y = 0; y < picture->height; ++y)
      std::memcpy(plane.data + size_t(y) * plane.bytes_per_row, picture->bgra.data() + size_t(y) * picture->width * 4,
                  size_t(picture->width) * 4);
    (*buffer)->set_matrix(pixel_buffer::Matrix::Bt709);
    return std::move(*buffer);
  }
  media::Nv12Target target;
  target.y = (*buffer)->plane(0).data;
  target.y_stride = (*buffer)->plane(0).bytes_per_row;
  target.uv = (*buffer)->plane(1).data;
  target.uv_stride = (*buffer)->plane(1).bytes_per_row;
  target.full_range = (*buffer)->format() == pixel_buffer::FORMAT_420_FULL;
  auto written = reader.nv12_at(at, target);
  if (!written) return std::unexpected(written.error());
  (*buffer)->set_matrix(written->bt709 ? pixel_buffer::Matrix::Bt709 : pixel_buffer::Matrix::Bt601);
  (*buffer)->set_transfer(pixel_buffer::Transfer::Bt709);
  return std::move(*buffer);
}

void fail_player(State& s, std::string text) {
  std::lock_guard lock(s.mutex);
  s.status = MediaPlayer::Status::Failed;
  s.error = std::move(text);
  s.changed.notify_all();
}

// Opens the source and learns its facts; the pool the frames are decoded into.
std::expected<std::pair<std::unique_ptr<media::Reader>, std::shared_ptr<pixel_buffer::Pool>>, std::string> open_player(
    State& s, const media::Source& source) {
  auto reader = media::Reader::open(source);
  if (!reader) return std::unexpected(reader.error());
  const auto& video = (*reader)->info().video;
  if (!video) return std::unexpected("no playable video track");
  if (video->width < 1 || video->height < 1) return std::unexpected("video track has no size");
  Facts facts;
  facts.duration = (*reader)->info().duration;
  facts.frame = video->frame;
  facts.size = Size{video->width, video->height};
  const auto& m = video->transform;
  facts.orient = native_surface::Orient::from_transform(m[0], m[1], m[2], m[3]);
  const bool even = video->coded_width % 2 == 0 && video->coded_height % 2 == 0;
  const uint32_t format = !even                  ? pixel_buffer::FORMAT_BGRA
                          : (*reader)->full_range() ? pixel_buffer::FORMAT_420_FULL
                                                    : pixel_buffer::FORMAT_420_VIDEO;
  auto pool = even ? pixel_buffer::Pool::make(format, video->coded_width, video->coded_height)
                   : pixel_buffer::Pool::make(format, video->width, video->height);
  if (!pool) return std::unexpected(pool.error());
  std::lock_guard lock(s.mutex);
  s.facts = facts;
  s.buffer_orient = even ? facts.orient : native_surface::Orient{};
  s.status = MediaPlayer::Status::Ready;
  s.anchor_clock = player_now();  // the clock starts once the item is ready
  s.changed.notify_all();
  return std::pair{std::move(*reader), std::move(*pool)};
}

void play_sound(std::shared_ptr<State> state, media::Source source);

void run_decoder(std::shared_ptr<State> state, media::Source source) {
  pthread_setname_np(pthread_self(), "vorn-video-dec");
  State& s = *state;
  auto opened = open_player(s, source);
  if (!opened) return fail_player(s, std::move(opened.error()));
  auto& [reader, pool] = *opened;
  if (reader->info().audio) {
    try {
      std::thread(play_sound, state, source).detach();
    } catch (const std::system_error&) {
      fatal("spawn video sound");
    }
  }
  const uint64_t count = std::max<uint64_t>(uint64_t(std::llround(s.facts->duration / s.facts->frame)), 1);
  uint64_t run = ~uint64_t(0), next = 0;
  std::unique_lock lock(s.mutex);
  while (s.running) {
    if (run != s.seeks) {
      run = s.seeks;
      next = s.index_at(s.anchor_time);
    }
    // Behind the clock: skip to the frame it shows.
    next = std::max(next, s.index_at(s.time_at(player_now())));
    if (s.ahead.size() >= FRAMES_AHEAD || next >= count) {
      s.changed.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    const uint64_t index = next;
    const Facts facts = *s.facts;
    lock.unlock();
    auto buffer = decode_into(*reader, *pool, facts, index);
    lock.lock();
    if (!buffer) {
      s.status = MediaPlayer::Status::Failed;
      s.error = std::move(buffer.error());
      return;
    }
    if (run != s.seeks) continue;  // a seek came meanwhile: this frame is of the old run
    s.ahead.push_back({index, std::move(*buffer)});
    next = index + 1;
  }
}

// Writes the sound of the clock's time, a little ahead of it; at another rate than 1, or
// paused, it keeps quiet (dropping what the device still holds) and picks the time up again
// when the rate comes back. When the clock reaches the end before the sound does (the thread
// fell behind), the rest is still written. A run of sound starts where the clock last started
// (a seek, a resume, the start) when it is no more than the lead behind, so that waking a
// little late loses none of its beginning. A video's sound is a bonus: when it fails the
// picture plays on in silence; an audio-only player fails with it (`fails_player`).
void write_sound(State& s, media::AudioReader& reader, bool fails_player, AlsaOut& device) {
  const auto fail = [&](std::string text) {
    if (fails_player) fail_player(s, std::move(text));
  };
  double written = 0;   // media time of the next sample
  bool synced = false;  // false: seek to the clock's time first
  uint64_t run = 0;
  while (s.running) {
    double now_time, started, duration;
    float rate;
    bool muted;
    {
      std::lock_guard lock(s.mutex);
      if (s.status == MediaPlayer::Status::Failed) return;
      now_time = s.time_at(player_now());
      started = s.anchor_time;
      duration = s.facts->duration;
      rate = s.rate;
      muted = s.muted;
      if (run != s.seeks) {
        run = s.seeks;
        synced = false;
      }
    }
    const bool at_end = now_time >= duration;
    const bool tail = at_end && synced && written < duration;
    if (rate != 1 || (at_end && !tail)) {
      if (synced && !at_end) device.drop();  // paused: quiet at once
      synced = synced && at_end;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (!synced) {
      const double from = now_time - started <= SOUND_LEAD ? started : now_time;
      if (auto sought = reader.seek(from); !sought) return fail(std::move(sought.error()));
      device.drop();
      written = from;
      synced = true;
    }
    if (!tail && written > now_time + SOUND_LEAD) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    auto block = reader.read(SOUND_BLOCK);
    if (!block) return fail(std::move(block.error()));
    if (block->empty()) {  // the end: what the device holds plays out, then quiet until a seek
      device.drain();
      written = std::max(duration, now_time) + SOUND_LEAD + 1;
      continue;
    }
    if (muted) std::fill(block->begin(), block->end(), int16_t(0));
    const size_t frames = block->size() / reader.channels();
    device.write(block->data(), frames, s.running);
    written += double(frames) / media::AudioReader::RATE;
  }
}

void play_sound(std::shared_ptr<State> state, media::Source source) {
  pthread_setname_np(pthread_self(), "vorn-video-snd");
  auto reader = media::AudioReader::open(source);
  if (!reader) return;
  if (auto device = AlsaOut::open((*reader)->channels())) write_sound(*state, **reader, false, *device);
}

// An audio-only player: its facts are the source's audio metadata; then its sound.
void run_audio(std::shared_ptr<State> state, media::Source source) {
  pthread_setname_np(pthread_self(), "vorn-audio");
  State& s = *state;
  auto meta = audio_meta(source);
  if (!meta) return fail_player(s, std::move(meta.error()));
  auto reader = media::AudioReader::open(source);
  if (!reader) return fail_player(s, std::move(reader.error()));
  // The clock starts once the device is open: opening it can take longer than a short clip
  // lasts on a loaded machine, and a clock already past the end would leave nothing to play.
  auto device = AlsaOut::open((*reader)->channels());
  {
    std::lock_guard lock(s.mutex);
    s.facts = Facts{.duration = meta->duration, .frame = meta->frame};
    s.status = MediaPlayer::Status::Ready;
    s.anchor_clock = player_now();
    s.changed.notify_all();
  }
  if (device) write_sound(s, **reader, true, *device);
}

}  // namespace

MediaPlayer::MediaPlayer(media::Source source, Kind kind) : state_(std::make_shared<State>()) {
  try {
    std::thread(kind == Kind::Audio ? run_audio : run_decoder, state_, std::move(source)).detach();
  } catch (const std::system_error&) {
    fatal(kind == Kind::Audio ? "spawn audio player" : "spawn video decoder");
  }
}

MediaPlayer::~MediaPlayer() {
  state_->running = false;
  std::lock_guard lock(state_->mutex);
  state_->ahead.clear();
  state_->changed.notify_all();
}

MediaPlayer::Status MediaPlayer::status() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

std::string MediaPlayer::error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

std::optional<MediaPlayer::Facts> MediaPlayer::facts() const {
  std::lock_guard lock(state_->mutex);
  return state_->facts;
}

double MediaPlayer::time_at(PlayerClock::time_point at) const {
  std::lock_guard lock(state_->mutex);
  return state_->time_at(at);
}

float MediaPlayer::rate() const {
  const auto now = player_now();
  std::lock_guard lock(state_->mutex);
  const State& s = *state_;
  if (s.status != Status::Ready || s.time_at(now) >= s.facts->duration) return 0;
  return s.rate;
}

void MediaPlayer::set_rate(float rate) {
  const auto now = player_now();
  std::lock_guard lock(state_->mutex);
  state_->rebase(now);
  state_->rate = std::max(rate, 0.0f);
  state_->changed.notify_all();
}

void MediaPlayer::seek(double t) {
  const auto now = player_now();
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  s.anchor_time = std::max(s.facts ? std::min(t, s.facts->duration) : t, 0.0);
  s.anchor_clock = now;
  ++s.seeks;
  s.ahead.clear();
  s.changed.notify_all();
}

void MediaPlayer::set_muted(bool muted) {
  std::lock_guard lock(state_->mutex);
  state_->muted = muted;
}

bool MediaPlayer::has_new_frame(double t) const {
  std::lock_guard lock(state_->mutex);
  const State& s = *state_;
  return !s.ahead.empty() && s.ahead.front().index <= s.index_at(t);
}

std::optional<MediaPlayer::Frame> MediaPlayer::take_frame(double t) {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (s.ahead.empty()) return std::nullopt;
  const uint64_t covering = s.index_at(t);
  std::optional<State::Decoded> newest;
  while (!s.ahead.empty() && s.ahead.front().index <= covering) {
    newest = std::move(s.ahead.front());
    s.ahead.pop_front();
  }
  if (!newest) return std::nullopt;
  s.changed.notify_all();
  return Frame{std::move(newest->buffer), double(newest->index) * s.facts->frame, s.buffer_orient};
}

}  // namespace vorn::video::system_media
