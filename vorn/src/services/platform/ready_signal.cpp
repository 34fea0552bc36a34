/*
 * Writes a one-line JSON marker on the first call of `ready` and removes it at exit. A
 * mutex-guarded State holds the phase and path: `ready` leaves NotAttempted before it tries
 * anything and reaches Written only once the file is in place, so a failed try is not repeated.
 * The first successful write registers `clear` for both normal and abrupt exits.
 */
#include "vorn/src/services/platform/ready_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/src/exit_cleanup.h"
#include "base/src/utf8.h"
#include "vorn/src/core/diagnostics/launch.h"

namespace vorn::platform::ready_signal {
namespace {

enum class Phase { NotAttempted, NoFile, Written };

struct State {
  std::mutex mutex;
  Phase phase = Phase::NotAttempted;
  // Non-empty only while `phase` is Written.
  std::string path;
};

State& state() {
  static State s;
  return s;
}

std::once_flag run_once;
std::optional<std::chrono::steady_clock::time_point> run_start;
std::once_flag handler_once;

// Whole milliseconds, rounded down: 1,234,567,890 ns gives 1234. With neither a process age nor a
// run start the answer is 0.
unsigned long long ready_ms() {
  std::chrono::nanoseconds age{0};
  if (auto process = diagnostics::perf_warn::launch::process_age()) {
    age = *process;
  } else if (run_start) {
    age = std::chrono::steady_clock::now() - *run_start;
  }
  return static_cast<unsigned long long>(age.count() / 1'000'000);
}

// Like `mkdir -p`, each created folder private to the user.
bool make_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST above may also have meant a plain file, so the complete path is checked to be a folder.
  struct stat st{};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The folder may be shared with other users: the temporary name is predictable, so a stale file
// or a planted link there is removed, and the new file must be created by us, without following
// a link.
bool write_marker(const std::string& temporary, const std::string& final_path, std::string_view line) {
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_all(fd, line);
  const bool closed = ::close(fd) == 0;
  // Renaming last means the final name never shows a half-written line; on a failure the temporary
  // file is removed.
  if (!written || !closed || ::rename(temporary.c_str(), final_path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

void mark_run_start() {
  std::call_once(run_once, [] { run_start = std::chrono::steady_clock::now(); });
}

// "a/b" with process 42 gives "a_b.42"; without the replacement a slash would name a subfolder.
std::string marker_name(std::string_view id, long pid) {
  std::string name(id);
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return name + "." + std::to_string(pid);
}

// The identifier goes through the JSON library for quoting and escaping. Its `dump` throws on
// invalid UTF-8, so `id` must be valid, which is why `bundle_id` repairs the file name.
std::string marker_line(long pid, std::string_view id, unsigned long long ms) {
  return "{\"pid\":" + std::to_string(pid) + ",\"bundle_id\":" + nlohmann::json(std::string(id)).dump() +
         ",\"ready_ms\":" + std::to_string(ms) + ",\"vorn\":\"0.0.1\"}\n";
}

std::string bundle_id() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !exe.filename().empty()) return utf8::repair(exe.filename().string());
  return "vorn-app";
}

void ready() {
  const char* folder = std::getenv("VORN_READY_DIR");
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.phase != Phase::NotAttempted) return;
  s.phase = Phase::NoFile;
  // An unset or empty variable uses up the one attempt too.
  if (!folder || !*folder) return;
  const unsigned long long ms = ready_ms();
  const long pid = static_cast<long>(::getpid());
  const std::string id = bundle_id();
  if (!make_folders(folder)) return;
  const std::string name = marker_name(id, pid);
  const std::string final_path = (std::filesystem::path(folder) / name).string();
  const std::string temporary = (std::filesystem::path(folder) / ("." + name + ".tmp")).string();
  if (!write_marker(temporary, final_path, marker_line(pid, id, ms))) return;
  std::call_once(handler_once, [] {
    // Registered after `state()` has built its static, so at exit `clear` runs before the State is
    // destroyed.
    std::atexit(on_exit::at_exit);
    // A fatal stop or a usage error skips the exit handlers; it runs this list instead.
    on_abrupt_exit(clear);
  });
  s.phase = Phase::Written;
  s.path = final_path;
}

void clear() {
  State& s = state();
  // Waiting for the lock could hang the exit. A call before any attempt leaves the phase alone, so
  // `ready` can still write later.
  std::unique_lock lock(s.mutex, std::try_to_lock);
  if (!lock.owns_lock() || s.phase == Phase::NotAttempted) return;
  s.phase = Phase::NoFile;
  if (!s.path.empty()) ::unlink(s.path.c_str());
  s.path.clear();
}

namespace on_exit {
extern "C" void at_exit() { clear(); }
}  // namespace on_exit

// Drops the path without removing a file already written; the exit handlers stay registered.
void reset_for_tests() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.phase = Phase::NotAttempted;
  s.path.clear();
}

}  // namespace vorn::platform::ready_signal
