/*
 * Records the microphone through ALSA on a thread of its own. start opens the device, sets the
 * recorder's state and hands the device to a Session, whose thread gathers samples in memory and
 * publishes levels as it goes. stop takes the session out of the recorder, joins the thread, and
 * only then is the WAV written from the gathered samples. Control state and the session pointer
 * have separate mutexes, and neither is held while the file is written.
 */
#include "vorn/src/media/recorder_alsa/microphone.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vorn::recorder::alsa {

namespace {

constexpr uint32_t RATE = 48000;
constexpr snd_pcm_uframes_t BLOCK = RATE / 100;  // 10 ms

// Set at the top of run(), so on_own_thread() answers for whichever thread asks.
thread_local bool ON_RECORDER_THREAD = false;

class Session final : public NativeSession {
 public:
  // Takes over the open device, which the destructor closes. The reference back is weak because
  // the recorder owns the session, and a strong one would keep both alive.
  Session(std::weak_ptr<Shared> recorder, snd_pcm_t* pcm, std::string path)
      : recorder_(std::move(recorder)), pcm_(pcm), path_(std::move(path)) {
    // Started in the body, when the members that run() uses are already initialised.
    thread_ = std::thread([this] { run(); });
  }
  ~Session() override {
    // The thread reads from the device, so it has to end before the device is closed.
    halt();
    if (pcm_) snd_pcm_close(pcm_);
  }

  std::expected<double, std::string> stop() override {
    // After the join nothing else touches captured_, so it is read without a lock.
    halt();
    fake::Signal signal;
    signal.kind = fake::Signal::Kind::Samples;
    signal.rate = RATE;
    auto samples = std::make_shared<std::vector<float>>();
    samples->reserve(captured_.size());
    // Divides by the factor write_wav multiplies with, so samples come back unchanged: 16384 is
    // written as 16384. Only -32768 is clipped, to -32767.
    for (int16_t v : captured_) samples->push_back(float(v) / 32767.0f);
    const uint64_t count = samples->size();
    signal.samples = std::move(samples);
    if (auto written = fake::write_wav(path_, signal, count); !written) return std::unexpected(written.error());
    return double(count) / RATE;
  }
  bool on_own_thread() const override { return ON_RECORDER_THREAD; }
  const std::string& path() const { return path_; }

 private:
  // The loop looks at the flag between reads, so the join waits for the read in progress.
  void halt() {
    running_ = false;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  void run() {
    ON_RECORDER_THREAD = true;
    pthread_setname_np(pthread_self(), "vorn-recorder");
    std::vector<int16_t> block(BLOCK);
    std::vector<float> floats(BLOCK);
    meter::Meter meter;
    while (running_) {
      // Blocks until a whole block has come or the stream fails. With one channel, a frame is one
      // int16_t.
      snd_pcm_sframes_t got = snd_pcm_readi(pcm_, block.data(), BLOCK);
      // An overrun, a suspend or an interrupted call is recovered from, and capture goes on. Sound
      // lost meanwhile leaves no gap of silence in the file.
      if (got == -EPIPE || got == -ESTRPIPE || got == -EINTR) {
        snd_pcm_recover(pcm_, int(got), 1);
        continue;
      }
      if (got <= 0) break;  // the device went away or ran dry
      captured_.insert(captured_.end(), block.begin(), block.begin() + got);
      // Dividing by 32768 keeps the lowest sample, -32768, at exactly -1.
      for (snd_pcm_sframes_t i = 0; i < got; ++i) floats[size_t(i)] = float(block[size_t(i)]) / 32768.0f;
      meter.push_samples({floats.data(), size_t(got)}, RATE);
      if (auto r = recorder_.lock()) {
        const float level = meter.power > 0 ? std::min(float(std::max(10 * std::log10(meter.power), -160.0)), 0.0f)
                                            : -160.0f;
        const float peak = std::clamp(float(meter.peak_db), -160.0f, 0.0f);
        // The layout must match level_and_peak(): level in the low half, peak in the high half.
        r->levels.store(uint64_t(std::bit_cast<uint32_t>(level)) | uint64_t(std::bit_cast<uint32_t>(peak)) << 32);
        live::Live<live::Lanes>(r->live).set({std::clamp((level + 60.0f) / 60.0f, 0.0f, 1.0f), 0, 0, 0});
      }
    }
    running_ = false;
  }

  std::weak_ptr<Shared> recorder_;
  snd_pcm_t* pcm_;
  std::string path_;
  // The whole recording stays in memory until stop(), at 96000 bytes for each second.
  std::vector<int16_t> captured_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// The library prints its own complaints to standard error; ours is the recorder's text.
void quiet(const char*, int, const char*, int, const char*, ...) {}

std::expected<snd_pcm_t*, std::string> open_microphone() {
  snd_lib_error_set_handler(quiet);
  // A variable that is set but empty also means "default".
  const char* name = std::getenv("VORN_MICROPHONE");
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name && *name ? name : "default", SND_PCM_STREAM_CAPTURE, 0) < 0)
    return std::unexpected("no microphone");
  // One interleaved channel at RATE, with ALSA's resampling allowed for devices that lack that
  // rate, and a latency of 100000 microseconds (0.1 s).
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, RATE, 1, 100000) < 0) {
    snd_pcm_close(pcm);
    return std::unexpected("no microphone");
  }
  return pcm;
}

}  // namespace

void start(const std::shared_ptr<Shared>& recorder, std::string path) {
  // Opened before the control mutex is taken, so a slow device doesn't hold up readers of the
  // state.
  auto pcm = open_microphone();
  {
    std::lock_guard lock(recorder->control_mutex);
    Control& c = recorder->control;
    c.anchor.reset();
    c.elapsed = 0;
    c.file.reset();
    c.headless = false;
    if (!pcm) {
      c.state = State::Failed;
      c.text = pcm.error();
    } else {
      c.state = State::Recording;
      c.text.clear();
    }
    ++c.version;
  }
  if (pcm) {
    std::lock_guard lock(recorder->native_mutex);
    recorder->native = std::make_unique<Session>(recorder, *pcm, std::move(path));
  }
  recorder->settle();
}

std::expected<double, std::string> stop(const std::shared_ptr<Shared>& recorder) {
  std::unique_ptr<NativeSession> session;
  {
    std::lock_guard lock(recorder->native_mutex);
    // Taking the session out under the lock means that a second stop finds none and gets the error
    // below.
    session = std::move(recorder->native);
  }
  if (!session) return std::unexpected("the recording already ended");
  // The cast relies on start() above being what fills native.
  const std::string path = static_cast<Session&>(*session).path();
  auto seconds = session->stop();
  {
    std::lock_guard lock(recorder->control_mutex);
    Control& c = recorder->control;
    // Must come before the state changes, as the clock moves only while Recording. The duration
    // itself comes from the sample count.
    recorder->advance_clock();
    c.anchor.reset();
    if (seconds) {
      c.state = State::Stopped;
      c.file = path;
      c.duration = *seconds;
    } else {
      c.state = State::Failed;
      c.text = seconds.error();
    }
    ++c.version;
  }
  recorder->settle();
  return seconds;
}

}  // namespace vorn::recorder::alsa
