#pragma once
// Recorder elements: sound from the microphone recorded into a WAV file, with the input level
// shown while it records. One shared record per element holds the recording's state; it is
// advanced by whatever records for it: a simulated session that makes a synthetic signal on
// the frame clock (headless runs at virtual time record deterministically and still write a
// real WAV), or a native session capturing from the system.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/core/live_values/live.h"

namespace vorn::recorder {

enum class State : uint8_t { Idle = 0, Starting = 1, Recording = 2, Paused = 3, Stopped = 4, Interrupted = 5, Failed = 6 };

namespace fake {

// The synthetic input; sample i is taken at t = i / rate seconds.
struct Signal {
  enum class Kind : uint8_t { Tone = 0, Silence = 1, Sine = 2, Samples = 3 };
  Kind kind = Kind::Tone;
  double frequency = 0, amplitude = 0;                 // Sine
  std::shared_ptr<const std::vector<float>> samples;   // Samples, repeated
  uint32_t rate = 48000;
  double sample(uint64_t i) const;
};

// A mono 16-bit WAV of the signal's first `count` samples.
std::expected<void, std::string> write_wav(const std::string& path, const Signal& signal, uint64_t count);

}  // namespace fake

namespace meter {

// The input level: a smoothed mean square (fast attack, slow release) and a held, falling peak.
struct Meter {
  double peak_db = -160;
  double power = 0;
  void push_samples(std::span<const float> samples, uint32_t rate);
};

}  // namespace meter

struct FakeSession {
  std::optional<double> limit;  // recorded seconds after which the simulated microphone goes away
  fake::Signal signal;
  std::string path;
  meter::Meter meter;
  uint64_t cursor = 0;  // the next sample the meter has not seen
};

// Every field is read and written with the control mutex held.
struct Control {
  std::optional<std::pair<double, double>> anchor;  // (clock seconds, recorded seconds)
  std::optional<FakeSession> session;
  State state = State::Idle;
  std::string text;  // for Interrupted and Failed
  std::optional<std::string> file;
  double duration = 0;
  uint64_t version = 0;
  double elapsed = 0;
  bool headless = false;
};

// The native session's hook: stops it and answers the recorded seconds or an error text.
struct NativeSession {
  virtual ~NativeSession() = default;
  virtual std::expected<double, std::string> stop() = 0;
  virtual bool on_own_thread() const = 0;  // dropping there must not wait for itself
};

class Shared {
 public:
  Shared();
  ~Shared();  // the last holder lets go: a simulated file is written, a native session stopped
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  std::shared_ptr<live::Source> live = live::Source::make();  // the normalised input level
  mutable std::mutex control_mutex;
  Control control;
  std::atomic<uint64_t> levels;  // low half: level dB, high half: peak dB (two f32)
  std::mutex listener_mutex;
  std::pair<std::shared_ptr<const std::function<void()>>, uint64_t> listener;
  std::mutex native_mutex;
  std::unique_ptr<NativeSession> native;

  void follow();
  void settle();
  void set_listener(std::function<void()> call);
  std::pair<float, float> level_and_peak() const;
  // Moves `elapsed` on with the recorder's clock while recording; control mutex held.
  void advance_clock();
};

// Starts a simulated recording that follows the headless clock (virtual time) or the wall
// clock, and lists it for the frame loop.
void start_simulated(const std::shared_ptr<Shared>& recorder, FakeSession session, bool headless);

// Stops a simulated recording: its WAV holds what was recorded (no more than its limit), and the
// recorder is Stopped with that file and duration (Failed with the writer's text). Answers the
// recorded seconds; "the recording already ended" when there is no simulated session.
std::expected<double, std::string> stop_simulated(const std::shared_ptr<Shared>& recorder);

// The frame step at virtual time, right after the video clock was set.
void headless_frame();
// A new runtime: the virtual clock starts at 0 again and recorders go on from their time.
void headless_reset();
// Monotonic seconds since the first call in the process.
double wall_now();

}  // namespace vorn::recorder
