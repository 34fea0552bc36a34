#pragma once
// Writing a headless run's frames without holding up the frame loop: PNG files are encoded by a
// small pool of threads, and a video is made by streaming raw RGBA frames into an ffmpeg child
// process from a thread of its own. Bounded queues limit how far the loop runs ahead.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/src/output_file.h"
#include "vorn/src/tooling/headless/channel.h"

namespace vorn::tooling::record {

// ffmpeg's command line after the program name: the raw input, the codec and container chosen by
// the output's extension, and the file written: `into` (the output's temporary) or the output.
// The error is the unsupported-extension text.
std::expected<std::vector<std::string>, std::string> ffmpeg_args(const std::filesystem::path& output,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 double fps, const std::filesystem::path& into = {});

// A frame rate as ffmpeg reads it: the shortest text that reads back as the same value.
std::string rate_text(double fps);

// Owns the ffmpeg child: once dropped, the process is gone (killed and reaped if still running).
// A run that stops abruptly kills and reaps it too.
class Encoder {
 public:
  explicit Encoder(pid_t pid);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();
  // Waits for the child; the exit status in words ("exit status: 0") and whether it succeeded.
  struct Exit {
    std::string status;
    bool success = false;
  };
  std::expected<Exit, std::string> wait();
  // Kills the child (one that stopped reading, say); `wait` then reaps it.
  void kill();

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// A frame's pixels for one of its outputs: a copy while a later output still needs them, else
// the pixels themselves, so a frame written once holds one copy of its pixels, not two.
inline std::vector<std::uint8_t> pass_on(std::vector<std::uint8_t>& pixels, bool needed_later) {
  return needed_later ? pixels : std::move(pixels);
}

class Writer {
 public:
  // The longest a video frame may wait for ffmpeg to take it: an encoder that stops reading is
  // then stopped, as one that crashed.
  static constexpr std::chrono::milliseconds kFrameDeadline{20000};

  Writer(std::uint32_t width, std::uint32_t height, std::chrono::milliseconds frame_deadline = kFrameDeadline);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // An unfinished writer closes itself and prints an error as "vorn: " and the text.
  ~Writer();

  // Queues a PNG file; blocks while 6 wait. Starts the worker pool on first use.
  std::expected<void, std::string> png(std::filesystem::path path, std::vector<std::uint8_t> pixels);
  // Queues a video frame; blocks while 3 wait. Without a video the frame is dropped.
  std::expected<void, std::string> frame(std::vector<std::uint8_t> pixels);
  // Starts ffmpeg writing `path` at `fps` frames a second, fed by the "vorn-video" thread, through
  // a temporary beside it renamed into place when ffmpeg succeeded (an output file's rules).
  std::expected<void, std::string> video(const std::filesystem::path& path, double fps);
  // Closes everything and waits: the video's path when one was written, none when none was.
  std::expected<std::optional<std::filesystem::path>, std::string> finish();

  // How many PNG workers a machine reporting `parallelism` processors gets (0: unknown).
  static unsigned worker_count(unsigned parallelism);

 private:
  struct Job {
    std::filesystem::path path;
    std::vector<std::uint8_t> pixels;
  };
  struct Outcome;  // a thread's result: success, an error text, or a panic
  struct Worker {
    std::thread thread;
    std::shared_ptr<Outcome> outcome;
  };
  struct Video {
    std::shared_ptr<Channel<std::vector<std::uint8_t>>> frames;
    Worker thread;
    std::filesystem::path path;
    std::shared_ptr<vorn::OutputTemporary> file;  // what ffmpeg writes, until renamed to `path`
  };

  std::expected<std::optional<std::filesystem::path>, std::string> finish_inner();
  void start_pool();

  std::optional<Video> video_;
  std::shared_ptr<Channel<Job>> png_;
  std::vector<Worker> workers_;
  std::uint32_t width_, height_;
  std::chrono::milliseconds frame_deadline_;
};

}  // namespace vorn::tooling::record
