/*
 * Moves the encoding of frames off the caller's thread. Writer::png and Writer::frame pass pixels
 * into bounded channels; pool threads turn the first into PNG files, and one thread writes the
 * second into the pipe of an ffmpeg child owned by an Encoder. Those threads leave failures in an
 * Outcome, which finish_inner reads after joining them. A send that fails means the receiving side
 * has gone, so the caller runs finish_inner to learn why. The video reaches its final path in
 * finish_inner, and only when neither the PNG files nor ffmpeg failed.
 */
#include "vorn/src/tooling/headless/writer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <system_error>

#include "base/src/exit_cleanup.h"
#include "base/src/output_file.h"
#include "base/src/quoted.h"
#include "vorn/src/render/renderer/png.h"

extern char** environ;

namespace vorn::tooling::record {

namespace {

// yuv420p stores colour at half size both ways, so width and height must be even, and pad rounds
// them up: 1281x721 becomes 1282x722. The scale filter does the conversion with the bt709 matrix,
// while the three colour options label the stream; the two must agree or players show shifted
// colours.
const std::vector<std::string> kH264 = {
    "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-vf",
    "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-movflags", "+faststart"};
// This pixel format keeps alpha and full-size colour, so odd dimensions need no padding here.
const std::vector<std::string> kProRes = {
    "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-vf",
    "scale=out_color_matrix=bt709:out_range=tv", "-vendor", "apl0", "-colorspace", "bt709",
    "-color_primaries", "bt709", "-color_trc", "bt709"};
// A zero bitrate beside -crf makes libvpx aim at constant quality instead of treating a bitrate as
// the limit. Alpha is lost in yuv420p, and odd sizes are padded as for H.264.
const std::vector<std::string> kVp9 = {
    "-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4", "-vf",
    "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};

std::string os_error(int err) { return std::generic_category().message(err); }

// Live ffmpeg children, so an abrupt stop can kill and reap them. Lock-free: the cleanup may run
// on a thread that stopped while another held a lock.
std::array<std::atomic<pid_t>, 8> live_children{};

void kill_children() {
  for (auto& slot : live_children) {
    // The exchange takes the pid out of its slot in one step, so two cleanups cannot both signal
    // and reap the same child.
    const pid_t pid = slot.exchange(0);
    // Zero marks an empty slot, and kill with pid 0 would signal this process's whole group.
    if (pid <= 0) continue;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Puts the pid in the first empty slot. With all eight in use the pid is not recorded, and ending
// the child is left to its Encoder.
void remember_child(pid_t pid) {
  vorn::on_abrupt_exit(kill_children);
  for (auto& slot : live_children) {
    // Set afresh for each slot, because a failed compare_exchange overwrites it with the value it
    // found.
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

// Called once the child has been waited for. From then on the system may give the number to
// another process, which kill_children must not hit.
void forget_child(pid_t pid) {
  for (auto& slot : live_children) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// The first executable "ffmpeg" in a folder of PATH. An empty PATH, or an empty entry, names no
// folder: a run never picks up a program from its working folder by accident.
std::optional<std::string> find_ffmpeg() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    // For the last entry colon is npos, and substr then takes all that is left. "/a::/b" gives
    // "/a", an empty entry that is skipped, and "/b".
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      std::string candidate = std::string(folder) + "/ffmpeg";
      struct stat st{};
      // stat follows links, so a link to a program counts, while a folder named ffmpeg does not:
      // folders also pass the X_OK test, hence the check for a regular file.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    // sigabbrev_np leaves out the "SIG" and returns null for an unknown number. Signal 9 reads
    // "signal: 9 (SIGKILL)".
    const char* name = sigabbrev_np(WTERMSIG(status));
    return name ? fmt::format("signal: {} (SIG{})", WTERMSIG(status), name) : fmt::format("signal: {}", WTERMSIG(status));
  }
  return fmt::format("wait status: {}", status);
}

// Changes just A to Z, whatever the locale, so "clip.MP4" matches ".mp4".
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string rate_text(double fps) { return fmt::format("{}", fps); }

std::expected<std::vector<std::string>, std::string> ffmpeg_args(const std::filesystem::path& output,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 double fps, const std::filesystem::path& into) {
  const std::string extension = lower_ascii(output.extension().string());
  // The extension decides twice: it picks the codec options here and, without its dot, names the
  // container below. A new entry must therefore also be a container name ffmpeg knows.
  const std::vector<std::string>* codec = extension == ".mp4"    ? &kH264
                                          : extension == ".mov"  ? &kProRes
                                          : extension == ".webm" ? &kVp9
                                                                 : nullptr;
  if (!codec) return std::unexpected(fmt::format("--video {}: use a .mp4, .mov or .webm file", output.string()));
  // Options before -i describe the input, and raw video has no header to tell its size, pixel
  // format or rate. -nostdin turns off keyboard commands, not the frames read through "-". -y is
  // needed because the temporary already exists when ffmpeg opens it.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "rgba", "-s", fmt::format("{}x{}", width, height),
                                   "-r", rate_text(fps), "-i", "-"};
  args.insert(args.end(), codec->begin(), codec->end());
  // The container is named, not guessed from the file's name: the file written may be a
  // temporary whose name ends otherwise.
  args.insert(args.end(), {"-f", extension.substr(1)});
  // ffmpeg reads a leading "-" as an option and "name:" before the first "/" as a protocol
  // ("tcp:", "http:"), so such relative paths are made plainly local.
  const std::filesystem::path& file = into.empty() ? output : into;
  std::string text = file.string();
  if (file.is_relative()) {
    // "a:b.mp4" has a colon and no slash, so it becomes "./a:b.mp4"; in "dir/a:b.mp4" the slash
    // comes first and the text stays. An absolute path starts with "/" and can be neither case.
    const std::size_t colon = text.find(':');
    const bool protocol_like = colon != std::string::npos && colon < text.find('/');
    if (text.starts_with('-') || protocol_like) text = "./" + text;
  }
  args.push_back(std::move(text));
  return args;
}

namespace {

// Writes one frame into ffmpeg's input, waiting at most `deadline` for it to take any of it; the
// error, if any, in words.
std::optional<std::string> write_frame(int input, const std::vector<std::uint8_t>& frame,
                                       std::chrono::milliseconds deadline) {
  const std::uint8_t* data = frame.data();
  std::size_t left = frame.size();
  auto until = std::chrono::steady_clock::now() + deadline;
  while (left > 0) {
    // The descriptor must be non-blocking: a blocking write could sit here past the deadline.
    const ssize_t n = ::write(input, data, left);
    if (n > 0) {
      data += n, left -= std::size_t(n);
      // Progress restarts the clock, so a slow encoder that keeps reading is never cut off, even
      // when one frame takes longer than the deadline in total.
      until = std::chrono::steady_clock::now() + deadline;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full pipe (EAGAIN) falls through to the wait below; any other failure, such as EPIPE after
    // ffmpeg quit, ends the frame.
    if (n < 0 && errno != EAGAIN) return os_error(errno);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{input, POLLOUT, 0};
    // Once the time is used up, poll is skipped and counts as timed out, since a negative timeout
    // would make it wait forever.
    const int polled = wait.count() > 0 ? ::poll(&ready, 1, int(wait.count())) : 0;
    // An interrupted poll goes round the loop again with `until` unchanged, so signals cannot
    // stretch the wait.
    if (polled < 0 && errno != EINTR) return os_error(errno);
    if (polled == 0) return fmt::format("it took nothing for {} ms", deadline.count());
  }
  return std::nullopt;
}

}  // namespace

// ---- Encoder ------------------------------------------------------------------------------------

Encoder::Encoder(pid_t pid) : pid_(pid) { remember_child(pid); }

Encoder::~Encoder() {
  // After a successful wait the pid may belong to another process and must not be signalled.
  if (reaped_) return;
  int status = 0;
  // WNOHANG returns 0 just while the child still runs. One that has already ended is reaped by
  // this very call and needs no kill.
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  forget_child(pid_);
}

void Encoder::kill() {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

std::expected<Encoder::Exit, std::string> Encoder::wait() {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected("ffmpeg: " + os_error(errno));
  // Set only after waitpid succeeded, so after a failure the destructor still tries to end the
  // child.
  reaped_ = true;
  forget_child(pid_);
  // A death by signal is no success; the exit code is looked at only when the child ended by
  // itself.
  return Exit{status_text(status), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// ---- Writer -------------------------------------------------------------------------------------

struct Writer::Outcome {
  // Written by the worker thread and read after its join, which orders the two accesses, so no
  // lock is needed.
  std::optional<std::string> error;
  // Set when an exception reached the thread's outer handler.
  bool panicked = false;
};

Writer::Writer(std::uint32_t width, std::uint32_t height, std::chrono::milliseconds frame_deadline)
    : width_(width), height_(height), frame_deadline_(frame_deadline) {}

// Also joins the threads, without which destroying a joinable std::thread would end the process.
// After finish() there is nothing left to close, so no error is printed twice.
Writer::~Writer() {
  auto result = finish_inner();
  if (!result) std::fprintf(stderr, "vorn: %s\n", vorn::terminal_safe(result.error()).c_str());
}

// An unknown count (0) gives 2 workers, 1 gives 1, and 16 is capped at 4.
unsigned Writer::worker_count(unsigned parallelism) { return parallelism == 0 ? 2 : std::min(parallelism, 4u); }

void Writer::start_pool() {
  png_ = std::make_shared<Channel<Job>>(6);
  const unsigned count = worker_count(std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    auto outcome = std::make_shared<Outcome>();
    // Counted here rather than in the thread, so a send right after start_pool does not depend on
    // how soon the threads get going.
    png_->add_receiver();
    // Captures copies and shared pointers, not `this`, so a worker touches no Writer members.
    std::thread thread([jobs = png_, outcome, width = width_, height = height_] {
      try {
        while (std::optional<Job> job = jobs->receive()) {
          auto written = render::write_png(job->path, width, height, job->pixels);
          if (!written) {
            // The first failure ends this worker alone; the others keep taking jobs, and the error
            // surfaces when the writer is finished or a send fails.
            outcome->error = written.error().message;
            break;
          }
        }
      } catch (...) {
        // An exception leaving a thread function would terminate the process, so it is kept as a
        // flag, and drop_receiver below still runs.
        outcome->panicked = true;
      }
      jobs->drop_receiver();
    });
    workers_.push_back(Worker{std::move(thread), std::move(outcome)});
  }
}

std::expected<void, std::string> Writer::png(std::filesystem::path path, std::vector<std::uint8_t> pixels) {
  // finish_inner resets png_, so a call after it starts a fresh pool.
  if (!png_) start_pool();
  if (png_->send(Job{std::move(path), std::move(pixels)})) return {};
  // Closes the whole writer, a running video included, because the reason for the failure can be
  // read only after the threads are joined.
  auto closed = finish_inner();
  return std::unexpected(closed ? std::string("PNG writers disconnected") : closed.error());
}

std::expected<void, std::string> Writer::frame(std::vector<std::uint8_t> pixels) {
  if (!video_) return {};
  if (video_->frames->send(std::move(pixels))) return {};
  auto closed = finish_inner();
  return std::unexpected(closed ? std::string("video writer disconnected") : closed.error());
}

std::expected<void, std::string> Writer::video(const std::filesystem::path& path, double fps) {
  // Run first just for its check, so that an unsupported extension is refused before a temporary
  // or a process exists.
  if (auto refused = ffmpeg_args(path, width_, height_, fps); !refused) return std::unexpected(refused.error());
  const std::optional<std::string> program = find_ffmpeg();
  if (!program) {
    return std::unexpected(std::string(
        "--video needs ffmpeg on PATH (macOS: brew install ffmpeg; Debian/Ubuntu: apt install ffmpeg)"));
  }
  // ffmpeg writes a temporary beside the video that is renamed over it only once ffmpeg
  // succeeded: a failed or stopped run leaves no half video, and never writes through a link.
  auto file = vorn::OutputTemporary::create(path);
  if (!file) return std::unexpected(file.error());
  ::close(file->take_fd());
  // The descriptor was closed above because ffmpeg opens the temporary by name. The result is used
  // unchecked below: the first call has already accepted this extension.
  auto args = ffmpeg_args(path, width_, height_, fps, file->temporary());
  // An ffmpeg that quits early must surface as a failed write, not end the run with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the child. If ffmpeg held a copy, it would never see
  // the end of its own input.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected("ffmpeg: " + os_error(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made as descriptor 0 does not inherit close-on-exec, so this end alone survives into
  // ffmpeg.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // Just standard output is discarded; standard error is inherited, which is where ffmpeg's own
  // messages appear.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so ffmpeg would otherwise inherit the SIG_IGN set
  // above.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);  // this process may ignore it; ffmpeg handles its own writes
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // Holds pointers into `program` and `args`, which must stay alive and unchanged until the spawn;
  // the list ends with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program->c_str()));
  for (std::string& a : *args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[0]);
  // posix_spawn returns the error number itself and does not report through errno. The read end is
  // already closed in this process, so once ffmpeg dies a write fails with EPIPE.
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return std::unexpected("ffmpeg: " + os_error(spawned));
  }

  // Owned from here on, so each early return below ends ffmpeg. It is declared after `file` and
  // thus destroyed first: the child is gone before its temporary is dropped.
  auto encoder = std::make_shared<Encoder>(pid);
  auto frames = std::make_shared<Channel<std::vector<std::uint8_t>>>(3);
  frames->add_receiver();
  auto outcome = std::make_shared<Outcome>();
  const int input = pipe_fds[1];
  // Written without blocking, so each frame's wait for ffmpeg has a deadline.
  if (const int flags = ::fcntl(input, F_GETFL); flags < 0 || ::fcntl(input, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(input);
    return std::unexpected("ffmpeg: " + os_error(errno));
  }
  std::thread thread;
  try {
    // The lambda is mutable so that it can reset its own reference to the encoder at the end.
    thread = std::thread([frames, outcome, encoder, input, output = path, deadline = frame_deadline_]() mutable {
      ::pthread_setname_np(::pthread_self(), "vorn-video");
      try {
        std::optional<std::string> write_error;
        // Ends when the channel is closed by finish_inner, or through the break after a failed
        // write.
        while (std::optional<std::vector<std::uint8_t>> frame = frames->receive()) {
          write_error = write_frame(input, *frame, deadline);
          if (write_error) break;
        }
        // One that stopped reading may never end by itself.
        if (write_error) encoder->kill();
        frames->drop_receiver();  // later sends fail
        ::close(input);           // ends ffmpeg's input
        // Must come after the pipe is closed: ffmpeg would go on waiting for frames, and this call
        // for ffmpeg.
        auto exit = encoder->wait();
        if (!exit) outcome->error = exit.error();
        else if (write_error) {
          // Reported ahead of the exit status alone, since after a failed write the child was
          // killed and its status would hide the cause.
          outcome->error =
              fmt::format("ffmpeg stopped reading frames ({}; {}); see its message above", *write_error, exit->status);
        } else if (!exit->success) {
          outcome->error = fmt::format("ffmpeg failed writing {} ({})", output.string(), exit->status);
        }
      } catch (...) {
        outcome->panicked = true;
        frames->drop_receiver();
      }
      // Drops the thread's reference. After an exception this lets the destructor kill and reap
      // ffmpeg before finish_inner's join returns, as video() gives up its own reference on
      // return.
      encoder.reset();
    });
  } catch (const std::system_error& e) {
    ::close(input);
    return std::unexpected(std::string(e.what()));  // the encoder's drop kills and reaps ffmpeg
  }
  video_ = Video{std::move(frames), Worker{std::move(thread), std::move(outcome)}, path,
                 std::make_shared<vorn::OutputTemporary>(std::move(*file))};
  return {};
}

std::expected<std::optional<std::filesystem::path>, std::string> Writer::finish_inner() {
  if (png_) png_->close();
  png_.reset();
  // The members are emptied into locals first, so a second call, such as the destructor's after
  // finish(), finds nothing to do.
  std::vector<Worker> workers = std::move(workers_);
  workers_.clear();
  std::optional<Video> video = std::move(video_);
  video_.reset();
  // Closed before the PNG workers are joined, so both sides work off their queues at the same
  // time.
  if (video) video->frames->close();

  std::optional<std::string> png_error;
  // Each worker is joined even after an error was seen; if several failed, the last one's text is
  // kept.
  for (Worker& worker : workers) {
    worker.thread.join();
    if (worker.outcome->panicked) png_error = "PNG writer panicked";
    else if (worker.outcome->error) png_error = worker.outcome->error;
  }
  std::optional<std::string> video_error;
  if (video) {
    video->thread.thread.join();
    if (video->thread.outcome->panicked) video_error = "video writer panicked";
    else video_error = video->thread.outcome->error;
  }
  // A PNG error outranks a video error, and either one returns before commit, so the final path is
  // left untouched.
  if (png_error) return std::unexpected(*png_error);
  if (video_error) return std::unexpected(*video_error);
  if (video) {
    if (auto renamed = video->file->commit(); !renamed) return std::unexpected(renamed.error());
    return video->path;
  }
  return std::nullopt;
}

std::expected<std::optional<std::filesystem::path>, std::string> Writer::finish() { return finish_inner(); }

}  // namespace vorn::tooling::record
