#include "vorn/src/media/video_linux/decoded_audio_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace vorn::video::foreign {

namespace {

std::string cant_write(const std::string& why) { return "can't write decoded audio: " + why; }

// The process id of a file named "{pid}-{n}.wav"; none for any other name.
std::optional<pid_t> decoded_file_owner(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || !name.ends_with(".wav")) return std::nullopt;
  const std::string_view number = name.substr(dash + 1, name.size() - dash - 1 - 4);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::expected<DecodedAudioFolder, std::string> DecodedAudioFolder::open() {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
  if (ec) parent = "/tmp";
  std::filesystem::create_directories(parent, ec);  // a missing parent is the mkdir's error below
  const std::string path = (parent / ("vorn-audio-" + std::to_string(::geteuid()))).string();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(cant_write(std::strerror(errno)));
  // Whatever is there must be our own folder, closed to others: a link, a file or a folder that
  // someone else made could hand our files to them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(cant_write(path + " is not a private folder of this user"));
    return std::unexpected(cant_write(std::strerror(errno)));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return std::unexpected(cant_write(path + " is not a private folder of this user"));
  }
  return DecodedAudioFolder(fd, path);
}

DecodedAudioFolder::DecodedAudioFolder(DecodedAudioFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DecodedAudioFolder::~DecodedAudioFolder() {
  if (fd_ >= 0) ::close(fd_);
}

void DecodedAudioFolder::remove_files_of_dead_processes() const {
  const int listing = ::dup(fd_);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const auto pid = decoded_file_owner(entry->d_name);
    if (!pid) continue;
    struct stat st;
    if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now == time_t(-1) || !(st.st_mtime < now - 86400)) continue;
    // A live process may still play its file, however old; only a process that is gone has
    // none left to play.
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(fd_, entry->d_name, 0);
  }
  ::closedir(dir);
}

std::expected<DecodedAudioFolder::NewFile, std::string> DecodedAudioFolder::create(std::atomic<uint64_t>& next) const {
  while (true) {
    const std::string name = std::to_string(::getpid()) + "-" + std::to_string(next.fetch_add(1)) + ".wav";
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return NewFile{fd, path_ + "/" + name};
    // A file of an earlier process with our id: leave it and take the next number.
    if (errno != EEXIST) return std::unexpected(cant_write(std::strerror(errno)));
  }
}

}  // namespace vorn::video::foreign
