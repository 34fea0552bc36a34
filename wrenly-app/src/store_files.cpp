// The data folder, the private file reader and writers, the clock and new install ids.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "wrenly-app/src/store.h"

namespace wrenly_app::store {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor on every path out of the writer.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3 of `data` under (k0, k1).
uint64_t siphash13(uint64_t k0, uint64_t k1, const unsigned char* data, size_t size) {
  uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
  uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= uint64_t{data[at + i]} << (8 * i);
    v3 ^= m; round(); v0 ^= m;
  }
  uint64_t last = uint64_t(size & 0xff) << 56;
  for (size_t i = 0; at + i < size; ++i) last |= uint64_t{data[at + i]} << (8 * i);
  v3 ^= last; round(); v0 ^= last;
  v2 ^= 0xff;
  round(); round(); round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Fallback when /dev/urandom is unusable: hash the clock and the process id under keys drawn
// from whatever randomness the process has.
void fallback_bytes(unsigned char out[16]) {
  std::random_device device;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  for (int half = 0; half < 2; ++half) {
    const uint64_t k0 = (uint64_t{device()} << 32) ^ device();
    const uint64_t k1 = (uint64_t{device()} << 32) ^ device();
    unsigned char message[24] = {};
    const unsigned __int128 time = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
    for (int i = 0; i < 16; ++i) message[i] = static_cast<unsigned char>(time >> (8 * i));
    const uint64_t pid = static_cast<uint64_t>(::getpid()) + half;
    for (int i = 0; i < 8; ++i) message[16 + i] = static_cast<unsigned char>(pid >> (8 * i));
    const uint64_t digest = siphash13(k0, k1, message, sizeof message);
    for (int i = 0; i < 8; ++i) out[half * 8 + i] = static_cast<unsigned char>(digest >> (8 * i));
  }
}

bool urandom_bytes(unsigned char out[16]) {
  Fd f{::open("/dev/urandom", O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return false;
  size_t got = 0;
  while (got < 16) {
    const ssize_t n = ::read(f.fd, out + got, 16 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path default_dir() {
  if (const char* home = std::getenv("WRENLY_HOME"); home && *home) return home;
  std::string home_dir;
  if (const char* home = std::getenv("HOME"); home && *home) {
    home_dir = home;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    // Never fall back to the working folder: the store would follow wherever the program runs.
    home_dir = entry->pw_dir;
  } else {
    return {};
  }
  return std::filesystem::path(home_dir) / "Library" / "Application Support" / "Wrenly";
}

namespace {

// A fresh private file beside `path` holding `bytes`, flushed to the storage device and closed.
// Its name is unique to this write and created exclusively (never through a link), so writers in
// several processes never touch each other's half-written files. On failure it is removed.
std::expected<std::filesystem::path, std::error_code> write_temporary(const std::filesystem::path& path,
                                                                      std::string_view bytes) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return std::unexpected(error);
  }
  std::filesystem::path name = path;
  name.replace_extension();
  std::string temporary = name.string() + ".XXXXXX.part";
  Fd file{::mkostemps(temporary.data(), 5, O_CLOEXEC)};  // O_CREAT | O_EXCL, mode 0600
  if (file.fd < 0) return std::unexpected(last_error());

  auto fail = [&temporary](std::error_code error) -> std::unexpected<std::error_code> {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  };
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(last_error());
    if (n == 0) return fail(std::make_error_code(std::errc::io_error));
    written += static_cast<size_t>(n);
  }
  if (::fsync(file.fd) != 0) return fail(last_error());
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return fail(last_error());
  return temporary;
}

// Makes a rename or link into `path`'s folder durable.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  Fd folder{::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return std::unexpected(last_error());
  if (::fsync(folder.fd) != 0 && errno != EINVAL) return std::unexpected(last_error());
  return {};
}

}  // namespace

bool is_store_temporary(std::string_view name) {
  static constexpr std::string_view kSuffix = ".part";
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  if (name.size() < 7 || name[name.size() - 7] != '.') return false;
  const std::string_view random = name.substr(name.size() - 6), stem = name.substr(0, name.size() - 7);
  const bool alphanumeric = std::all_of(random.begin(), random.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  return alphanumeric && (stem == "checks" || stem == "settings" || stem == "install-id");
}

size_t remove_stale_temporaries(const std::filesystem::path& dir) {
  Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return 0;
  DIR* listing = ::fdopendir(folder.fd);
  if (!listing) return 0;
  folder.fd = -1;  // the listing owns it now
  const auto now = std::chrono::system_clock::now();
  size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_store_temporary(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (now - modified < kStaleTemporaryAge) continue;  // perhaps another process saving right now
    if (::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

std::expected<void, std::error_code> write_private(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = write_temporary(path, bytes);
  if (!temporary) return std::unexpected(temporary.error());
  // The rename replaces the target in one step: a reader sees the old file or the new one whole,
  // and of several writers the last to finish wins.
  if (::rename(temporary->c_str(), path.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlink(temporary->c_str());
    return std::unexpected(error);
  }
  return sync_folder(path);
}

std::expected<void, std::error_code> create_private(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = write_temporary(path, bytes);
  if (!temporary) return std::unexpected(temporary.error());
  // A hard link appears whole and fails when anything (a link included) already has the name.
  const bool linked = ::link(temporary->c_str(), path.c_str()) == 0;
  const std::error_code error = linked ? std::error_code{} : last_error();
  ::unlink(temporary->c_str());
  if (!linked) return std::unexpected(error);
  return sync_folder(path);
}

std::expected<std::string, ReadFailure> read_private(const std::filesystem::path& path) {
  // Non-blocking, so a pipe or device planted under the name cannot stall start-up.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return std::unexpected(ReadFailure{errno == ENOENT ? ReadFault::Missing : ReadFault::Unreadable, errno});
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(ReadFailure{ReadFault::Unreadable, errno});
  if (!S_ISREG(info.st_mode)) return std::unexpected(ReadFailure{ReadFault::NotAFile, 0});
  if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) return std::unexpected(ReadFailure{ReadFault::TooLarge, 0});
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(ReadFailure{ReadFault::Unreadable, errno});
    if (n == 0) return bytes;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) return std::unexpected(ReadFailure{ReadFault::TooLarge, 0});
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::string read_failure_text(const ReadFailure& failure) {
  switch (failure.fault) {
    case ReadFault::Missing:
    case ReadFault::Unreadable: return std::strerror(failure.error);
    case ReadFault::NotAFile: return "not a regular file";
    case ReadFault::TooLarge: return "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
  }
  return "unreadable";
}

uint64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string new_install_id() {
  unsigned char bytes[16];
  if (!urandom_bytes(bytes)) fallback_bytes(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "mac-";
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

}  // namespace wrenly_app::store
