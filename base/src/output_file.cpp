/*
 * Output goes to a hidden temporary beside the target and takes the target's name by rename, so a
 * failed write leaves an existing file as it was. OutputTemporary owns the temporary: create
 * checks the path, prepares signals, sweeps the folder and opens the file; commit syncs, closes
 * and renames; any other end deletes it. write_output_file wraps these steps around a callback
 * that fills a stdio stream. Live temporaries are also listed in a fixed table that the signal
 * handler and the exit cleanups read, and leftovers of dead processes are recognised by the pid in
 * their names.
 */
#include "base/src/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "base/src/exit_cleanup.h"
#include "base/src/quoted.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string quoted_path(const fs::path& p) { return vorn::quoted(p.string()); }

std::string system_error(int err) { return std::strerror(err); }

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

constexpr std::string_view kPart = ".part-";

// A fresh name in the target's folder for each write, so two writers never share a temporary.
fs::path temporary_name(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  // Process 1234 writing `out.png` first gets `.out.png.part-1234-0`, then `.out.png.part-1234-1`.
  // temporary_owner parses this form, so the two must change together.
  std::string name = "." + path.filename().string() + std::string(kPart) + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return folder_of(path) / name;
}

// ---- temporaries removed on a signal ----------------------------------------------------------
// The live temporaries, in fixed storage: a signal handler may only read memory that is never
// reallocated and call functions that are safe there (unlink). A write beyond the slots is not
// listed; the next run into its folder still removes it.

constexpr int kFree = 0, kFilling = 1, kListed = 2;
// A slot goes from kFree to kFilling to kListed and back to kFree. Its path may be read only while
// it is kListed.
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
std::array<Slot, 64> slots;

// Returns the slot taken, or -1 when the path does not fit or all slots are in use; the write goes
// on either way.
int list_temporary(const fs::path& temporary) {
  const std::string& text = temporary.native();
  if (text.size() >= PATH_MAX) return -1;
  for (int i = 0; i < int(slots.size()); ++i) {
    int expected = kFree;
    // The exchange claims the slot, so two threads cannot fill the same one.
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    // Stored only after the path and its terminating zero are complete: a signal arriving earlier
    // sees kFilling and skips the slot.
    slots[i].state.store(kListed);
    return i;
  }
  return -1;
}

void unlist_temporary(int slot) {
  // Accepts the -1 of an unlisted temporary, so callers need not test for it.
  if (slot >= 0) slots[slot].state.store(kFree);
}

void remove_listed_temporaries() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kListed) ::unlink(slot.path);
  }
}

void on_stop_signal(int signal) {
  remove_listed_temporaries();
  // The handler was reset on entry and the signal is not held back: this ends the process as
  // the signal would have.
  ::raise(signal);
}

// Once a process writes outputs: catchable stops remove its temporaries first (where nobody
// else handles them), and a file-size limit makes writes fail with EFBIG instead of killing it.
void prepare_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Covers stops that go through run_exit_cleanups, such as fatal, which the handlers below
    // would not see.
    on_abrupt_exit(remove_listed_temporaries);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction current {};
      // A signal the program handles itself, or was started with ignored (SIGHUP under nohup),
      // keeps that setting.
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = on_stop_signal;
      sigemptyset(&handler.sa_mask);
      handler.sa_flags = SA_RESETHAND | SA_NODEFER;
      ::sigaction(signal, &handler, nullptr);
    }
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
  });
}

// ---- dead runs' temporaries ---------------------------------------------------------------------

bool process_gone(long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Each folder is swept once per process, before its first write (a folder named two ways may be
// swept twice, which removes nothing more).
void sweep_once(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  std::error_code error;
  // Normalising makes `out` and `./out` one entry in the set; if the absolute path cannot be had,
  // the folder is recorded as given.
  const fs::path absolute = fs::absolute(folder, error).lexically_normal();
  {
    std::lock_guard lock(mutex);
    // The lock covers only the set, so the slow directory scan does not hold up writers to other
    // folders.
    if (!swept.insert(error ? folder.string() : absolute.string()).second) return;
  }
  remove_dead_temporaries(folder);
}

}  // namespace

// Reads the pid back out of a name made by temporary_name: `.out.png.part-1234-0` gives 1234,
// while `out.png` and `.part-1234-0`, which has no target name, give nothing. Deletion rests on
// this match, so it has to stay strict.
std::optional<long> temporary_owner(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  // The last marker counts, because the target's own name may contain `.part-` too.
  const std::size_t part = name.rfind(kPart);
  if (part == std::string_view::npos || part == 0) return std::nullopt;
  const std::string_view rest = name.substr(part + kPart.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = rest.substr(0, dash), count_text = rest.substr(dash + 1);
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(pid_text) || !digits(count_text)) return std::nullopt;
  long pid = 0;
  std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // pid stays 0 when the number does not fit, so this also catches a failed conversion; kill would
  // take 0 as the caller's process group.
  if (pid <= 0) return std::nullopt;
  return pid;
}

// Returns how many files it removed. Errors are passed over, since a leftover that cannot be
// removed must not stop the new write.
std::size_t remove_dead_temporaries(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // From here the stream owns fd, and closedir closes it; the calls relative to fd stay within the
  // folder that was opened.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<long> pid = temporary_owner(entry->d_name);
    // This process's own temporaries may still be in use by another thread. A process that exists
    // but may not be signalled counts as alive.
    if (!pid || *pid == ::getpid() || !process_gone(*pid)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A matching name is not enough: only a regular file owned by this process's effective user is
    // removed, and a symbolic link is not followed.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::expected<void, std::string> check_output_path(const fs::path& path) {
  if (path.empty()) return std::unexpected("the output path is empty");
  const fs::path name = path.filename();
  // `out/` has an empty filename, so it is refused here as a folder.
  if (name.empty() || name == "." || name == "..") return std::unexpected(quoted_path(path) + " names a folder, not a file");
  const fs::path folder = folder_of(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return std::unexpected("cannot write " + quoted_path(path) + ": the folder " + quoted_path(folder) +
                           " does not exist (" + system_error(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) {
    return std::unexpected("cannot write " + quoted_path(path) + ": " + quoted_path(folder) + " is not a folder");
  }
  // lstat looks at a symbolic link itself, so a link at the path is refused rather than replaced
  // by the later rename. A missing file is the normal case.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(quoted_path(path) + " exists and is not a regular file");
  } else if (errno != ENOENT) {
    return std::unexpected("cannot write " + quoted_path(path) + ": " + system_error(errno));
  }
  return {};
}

std::expected<void, std::string> check_output_folder(const fs::path& folder) {
  if (folder.empty()) return std::unexpected("the output folder is empty");
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    return std::unexpected("cannot write into " + quoted_path(folder) + ": " + system_error(errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(quoted_path(folder) + " is not a folder");
  return {};
}

// ---- OutputTemporary ----------------------------------------------------------------------------

OutputTemporary::OutputTemporary(fs::path target, fs::path temporary, int fd, int slot)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), slot_(slot) {}

// The source is left without descriptor, temporary or slot, so its destructor neither closes nor
// deletes what now belongs here.
OutputTemporary::OutputTemporary(OutputTemporary&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)) {}

OutputTemporary& OutputTemporary::operator=(OutputTemporary&& other) noexcept {
  if (this != &other) {
    // The temporary held so far is deleted first; otherwise its file and slot would be left
    // without an owner.
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    fd_ = std::exchange(other.fd_, -1);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

OutputTemporary::~OutputTemporary() { discard(); }

// Can be called repeatedly: each member is reset as it is released. The slot is freed after the
// unlink, so a signal in between still finds the path.
void OutputTemporary::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  unlist_temporary(std::exchange(slot_, -1));
}

// The caller must close the descriptor from now on; the temporary's name and its removal stay with
// this object.
int OutputTemporary::take_fd() { return std::exchange(fd_, -1); }

std::expected<OutputTemporary, std::string> OutputTemporary::create(const fs::path& path) {
  if (auto ok = check_output_path(path); !ok) return std::unexpected(ok.error());
  prepare_signals();
  sweep_once(folder_of(path));
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = temporary_name(path);
    // O_EXCL refuses a name that already exists, even as a link, and the loop then tries the next
    // counter value. The umask narrows 0666 to the usual permissions.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected("cannot write " + quoted_path(path) + ": " + system_error(errno));
  const int slot = list_temporary(temp);
  return OutputTemporary(path, std::move(temp), fd, slot);
}

std::expected<void, std::string> OutputTemporary::commit() {
  int err = 0;
  // After take_fd there is nothing to sync or close here, so whoever took the descriptor must have
  // done both.
  if (fd_ >= 0) {
    // Synced before the rename, so the target's name does not come to stand for data that has not
    // reached the disk.
    if (::fsync(fd_) != 0) err = errno;
    if (::close(std::exchange(fd_, -1)) != 0 && !err) err = errno;
  }
  if (!err && ::rename(temporary_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) {
    discard();
    return std::unexpected("cannot write " + quoted_path(target_) + ": " + system_error(err));
  }
  // The name now belongs to nobody; clearing it keeps the destructor from unlinking it.
  temporary_.clear();
  unlist_temporary(std::exchange(slot_, -1));
  return {};
}

std::expected<void, std::string> write_output_file(const fs::path& path, const WriteContents& write) {
  auto temp = OutputTemporary::create(path);
  if (!temp) return std::unexpected(temp.error());
  const int fd = temp->take_fd();
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    // `temp` still owns the name, so this and the later error returns delete the file through its
    // destructor.
    return std::unexpected("cannot write " + quoted_path(path) + ": " + system_error(err));
  }
  // Cleared so that an error left over from earlier work is not reported as this write's; a stream
  // error that sets no errno becomes EIO below.
  errno = 0;
  std::string failure = write(file);
  int err = 0;
  if (std::fflush(file) != 0 || std::ferror(file)) err = errno ? errno : EIO;
  // Done here because commit no longer has the descriptor; skipped when the write has already
  // failed.
  if (!err && failure.empty() && ::fsync(::fileno(file)) != 0) err = errno;
  // Closes the stream in every case, but keeps the first error, which is nearer the cause.
  if (std::fclose(file) != 0 && !err) err = errno;
  // The callback's own message takes precedence over the system's error.
  if (failure.empty() && err) failure = system_error(err);
  if (!failure.empty()) return std::unexpected("cannot write " + quoted_path(path) + ": " + failure);
  return temp->commit();
}

}  // namespace vorn
