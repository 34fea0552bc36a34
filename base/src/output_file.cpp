#include "base/src/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

std::string system_error(int err) { return std::strerror(err); }

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// A fresh name in the target's folder for each write, so two writers never share a temporary.
fs::path temporary_name(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + path.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return folder_of(path) / name;
}

}  // namespace

std::expected<void, std::string> check_output_path(const fs::path& path) {
  if (path.empty()) return std::unexpected("the output path is empty");
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(quoted(path) + " names a folder, not a file");
  const fs::path folder = folder_of(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return std::unexpected("cannot write " + quoted(path) + ": the folder " + quoted(folder) + " does not exist (" +
                           system_error(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected("cannot write " + quoted(path) + ": " + quoted(folder) + " is not a folder");
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(quoted(path) + " exists and is not a regular file");
  } else if (errno != ENOENT) {
    return std::unexpected("cannot write " + quoted(path) + ": " + system_error(errno));
  }
  return {};
}

std::expected<void, std::string> write_output_file(const fs::path& path, const WriteContents& write) {
  if (auto ok = check_output_path(path); !ok) return ok;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = temporary_name(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected("cannot write " + quoted(path) + ": " + system_error(errno));
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected("cannot write " + quoted(path) + ": " + system_error(err));
  }
  std::string failure = write(file);
  int err = 0;
  if (std::fflush(file) != 0 || std::ferror(file)) err = errno ? errno : EIO;
  if (!err && failure.empty() && ::fsync(::fileno(file)) != 0) err = errno;
  if (std::fclose(file) != 0 && !err) err = errno;
  if (failure.empty() && err) failure = system_error(err);
  if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0) failure = system_error(errno);
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return std::unexpected("cannot write " + quoted(path) + ": " + failure);
  }
  return {};
}

}  // namespace vorn
