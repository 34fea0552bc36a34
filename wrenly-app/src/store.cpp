// Opening the store from its folder and writing it back.
#include "wrenly-app/src/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "wrenly-app/src/text.h"

namespace wrenly_app::store {
namespace {

void diagnostic(const std::string& line) {
  std::fprintf(stderr, "Wrenly: %s\n", line.c_str());
}

// The whole file, or the errno of the failure.
std::expected<std::string, int> read_all(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads and decodes one store file. A file that exists but cannot be read or decoded is
// never overwritten silently: an undecodable one is moved aside, and one that cannot even be
// read (or moved) locks the file against saving in this run.
template <class T, class Decode>
std::optional<T> load(const std::filesystem::path& path, Decode decode, bool& locked) {
  auto bytes = read_all(path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return std::nullopt;
    diagnostic(path.string() + " could not be read (" + std::strerror(bytes.error()) +
               "); it will not be written in this run");
    locked = true;
    return std::nullopt;
  }
  if (std::optional<T> value = decode(*bytes)) return value;
  const std::string aside = path.string() + ".bad-" + std::to_string(now_ms());
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    diagnostic(path.string() + " is damaged and could not be moved aside (" + std::strerror(errno) +
               "); it will not be written in this run");
    locked = true;
    return std::nullopt;
  }
  // Private like every store file; a link is left alone so its target's mode never changes.
  struct stat info {};
  if (::lstat(aside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(aside.c_str(), 0600);
  diagnostic(path.string() + " is damaged; moved it to " + aside + " and started afresh");
  return std::nullopt;
}

bool valid_install_id(std::string_view id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

void save_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = write_private(path, bytes); !written)
    diagnostic("could not save " + path.string() + ": " + written.error().message());
}

}  // namespace

Store Store::in_memory() {
  Store store;
  store.install_id = "mac-" + std::string(32, '0');
  return store;
}

Store Store::open(const std::filesystem::path& dir) {
  if (dir.empty()) {
    diagnostic("no home folder found; nothing will be stored");
    return in_memory();
  }
  Store store;
  store.dir = dir;

  if (auto file = load<File>(dir / "checks.json", decode_file, store.checks_locked_)) {
    store.checks = std::move(file->checks);
    store.learned = std::move(file->learned);
    store.seen = std::move(file->seen);
  }
  if (auto settings = load<Settings>(dir / "settings.json", decode_settings, store.settings_locked_))
    store.settings = std::move(*settings);
  // Written texts that an earlier run left on disk against a "keep checks" off are not brought
  // back into view; the next save leaves them out of the file.
  if (!store.settings.keep_checks) store.checks.clear();

  const auto id_bytes = read_all(dir / "install-id");
  std::string_view id;
  if (id_bytes && vorn::utf8::valid(*id_bytes)) id = vorn::utf8::trim_white_space(*id_bytes);
  if (valid_install_id(id)) {
    store.install_id = std::string(id);
  } else {
    store.install_id = new_install_id();
    save_file(dir / "install-id", store.install_id);
  }

  std::stable_sort(store.checks.begin(), store.checks.end(),
                   [](const Check& a, const Check& b) { return a.id > b.id; });
  return store;
}

void Store::save() const {
  if (!dir || checks_locked_) return;
  // With keep_checks off no written text stays on disk: the file keeps only the lessons' words.
  // The checks held in memory stay until quitting, so turning the setting back on writes them again.
  const File file{settings.keep_checks ? checks : std::vector<Check>{}, learned, seen};
  save_file(*dir / "checks.json", encode_file(file));
}

void Store::save_settings() const {
  if (!dir) return;
  if (!settings_locked_) save_file(*dir / "settings.json", encode_settings(settings));
  save();
}

uint64_t Store::new_check_id(uint64_t now) const {
  uint64_t newest = 0;
  for (const Check& check : checks) newest = std::max(newest, check.id);
  if (checks.empty() || newest == UINT64_MAX) return std::max(now, newest);
  return std::max(now, newest + 1);
}

}  // namespace wrenly_app::store
