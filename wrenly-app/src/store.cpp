// Opening the store from its folder and writing it back.
#include "wrenly-app/src/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/src/quoted.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app::store {
namespace {

// The line quotes paths from the environment and text from stored files: control characters
// are escaped so the terminal shows them instead of obeying them.
void diagnostic(const std::string& line) {
  std::fprintf(stderr, "Wrenly: %s\n", vorn::terminal_safe(line).c_str());
}

// Moves a store file aside so that saving over it loses nothing; false when it could not.
bool set_aside(const std::filesystem::path& path, const std::string& why, const std::string& then = "started afresh") {
  const std::string aside = path.string() + ".bad-" + std::to_string(now_ms());
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    diagnostic(path.string() + " is " + why + " and could not be moved aside (" + std::strerror(errno) +
               "); it will not be written in this run");
    return false;
  }
  // Private like every store file; a link is left alone so its target's mode never changes.
  struct stat info {};
  if (::lstat(aside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(aside.c_str(), 0600);
  diagnostic(path.string() + " is " + why + "; moved it to " + aside + " and " + then);
  return true;
}

// Reads and decodes one store file. A file that exists but cannot be read or decoded is
// never overwritten silently: an undecodable or oversized one is moved aside, and one that
// cannot even be read (or moved) locks the file against saving in this run.
template <class T, class Decode>
std::optional<T> load(const std::filesystem::path& path, Decode decode, bool& locked) {
  auto bytes = read_private(path);
  if (!bytes) {
    switch (bytes.error().fault) {
      case ReadFault::Missing:
        return std::nullopt;
      case ReadFault::TooLarge:
        if (!set_aside(path, "damaged (" + read_failure_text(bytes.error()) + ")")) locked = true;
        return std::nullopt;
      case ReadFault::Unreadable:
      case ReadFault::NotAFile:
        break;
    }
    diagnostic(path.string() + " could not be read (" + read_failure_text(bytes.error()) +
               "); it will not be written in this run");
    locked = true;
    return std::nullopt;
  }
  if (std::optional<T> value = decode(*bytes)) return value;
  if (!set_aside(path, "damaged")) locked = true;
  return std::nullopt;
}

bool valid_install_id(std::string_view id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The install id stored in `dir`, when the file holds a valid one.
std::optional<std::string> stored_install_id(const std::filesystem::path& dir) {
  const auto bytes = read_private(dir / "install-id");
  if (!bytes || !vorn::utf8::valid(*bytes)) return std::nullopt;
  const std::string_view id = vorn::utf8::trim_white_space(*bytes);
  if (!valid_install_id(id)) return std::nullopt;
  return std::string(id);
}

// The stored install id, or a new one written in its place. Several processes starting at once
// on a fresh folder agree: the file is created exclusively, and those that lose read the
// winner's id. A failed write is ignored and the new id used anyway.
std::string install_id_in(const std::filesystem::path& dir) {
  if (auto id = stored_install_id(dir)) return *id;
  const std::string fresh = new_install_id();
  const std::filesystem::path path = dir / "install-id";
  const auto created = create_private(path, fresh);
  if (created) return fresh;
  if (created.error() != std::errc::file_exists) {
    // A folder that takes no hard links: the plain replacing write, as good as it gets there.
    (void)write_private(path, fresh);
    return fresh;
  }
  if (auto theirs = stored_install_id(dir)) return *theirs;
  // What is there is not a valid id: replace it, then take whatever a concurrent replacer left.
  if (!write_private(path, fresh)) return fresh;
  return stored_install_id(dir).value_or(fresh);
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
  remove_stale_temporaries(dir);

  // A history longer than a store ever keeps was not written by it; the file is kept aside whole,
  // so the next save, which holds only the newest checks, loses none of it.
  const std::filesystem::path checks_path = dir / "checks.json";
  size_t left_out = 0;
  const auto decode_checks = [&left_out](std::string_view bytes) { return decode_file(bytes, &left_out); };
  if (auto file = load<File>(checks_path, decode_checks, store.checks_locked_)) {
    store.checks = std::move(file->checks);
    store.learned = std::move(file->learned);
    store.seen = std::move(file->seen);
    const std::string kept = std::to_string(kMaxChecks);
    if (left_out > 0 &&
        !set_aside(checks_path, "longer than the " + kept + " checks kept (" + std::to_string(left_out) + " more)",
                   "kept the newest " + kept))
      store.checks_locked_ = true;
  }
  if (auto settings = load<Settings>(dir / "settings.json", decode_settings, store.settings_locked_))
    store.settings = std::move(*settings);
  // Written texts that an earlier run left on disk against a "keep checks" off are not brought
  // back into view; the next save leaves them out of the file.
  if (!store.settings.keep_checks) store.checks.clear();

  store.install_id = install_id_in(dir);

  std::stable_sort(store.checks.begin(), store.checks.end(),
                   [](const Check& a, const Check& b) { return a.id > b.id; });
  return store;
}

Store Store::open_for_command_line(const std::filesystem::path& dir) {
  if (dir.empty()) return open(dir);  // the in-memory store, said once
  Store store;
  store.dir = dir;
  // checks.json is neither read nor ever written from here: saving this store would empty it.
  store.checks_locked_ = true;
  if (auto settings = load<Settings>(dir / "settings.json", decode_settings, store.settings_locked_))
    store.settings = std::move(*settings);
  store.install_id = install_id_in(dir);
  return store;
}

std::optional<Settings> peek_settings(const std::filesystem::path& dir) {
  if (dir.empty()) return std::nullopt;
  auto bytes = read_private(dir / "settings.json");
  if (!bytes) return std::nullopt;
  return decode_settings(*bytes);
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
