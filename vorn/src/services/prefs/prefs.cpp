#include "vorn/src/services/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/src/json_strict.h"
#include "vorn/src/services/dirs/dirs.h"

namespace vorn::prefs {
namespace {

Error os_error(int code) { return Error{code, {}}; }

// Reads the whole file. ENOENT is "no file yet"; every other failure is an error of its own.
std::expected<std::string, int> read_prefs_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return std::unexpected(code);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One JSON object and nothing else: no byte-order mark (the library would skip one silently),
// no comments, nesting no deeper than the shared reader allows (writing a deeper document back
// would recurse without bound).
std::optional<Entries> parse_prefs(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool too_deep = false;
  const Value::parser_callback_t depth_check = [&too_deep](int depth, Value::parse_event_t event, Value&) {
    if ((event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start) &&
        static_cast<size_t>(depth) >= json::kMaxDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Value document = Value::parse(bytes, depth_check, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (too_deep || document.is_discarded() || !document.is_object()) return std::nullopt;
  Entries entries;
  // The parser already let a later duplicate replace the earlier one.
  for (auto& [key, value] : document.items()) entries.insert_or_assign(key, std::move(value));
  return entries;
}

// Keeps unreadable content for the user: moved aside, or copied when it cannot be moved.
void set_aside(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path bad = path;
  bad += ".bad";
  if (::rename(path.c_str(), bad.c_str()) == 0) return;
  const int fd = ::open(bad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)write_all(fd, bytes);
  ::close(fd);
}

}  // namespace

std::string Error::display() const {
  if (os_error != 0) return std::strerror(os_error);
  return message;
}

Loaded load(const std::filesystem::path& path) {
  std::expected<std::string, int> bytes = read_prefs_bytes(path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return {};
    return Loaded{{}, os_error(bytes.error())};
  }
  if (std::optional<Entries> entries = parse_prefs(*bytes)) return Loaded{std::move(*entries), std::nullopt};
  set_aside(path, *bytes);
  return {};
}

std::optional<std::filesystem::path> file_path(std::string_view app_id) {
  std::optional<std::filesystem::path> base;
  if (const char* dir = std::getenv("VORN_PREFS_DIR"); dir != nullptr && *dir != '\0') base = dir;
  else base = dirs::config_base();
  if (!base) return std::nullopt;
  return *base / sanitize(app_id) / "prefs.json";
}

std::expected<std::string, std::string> written_form(const Entries& entries) {
  Value object = Value::object();
  for (const auto& [key, value] : entries) object[key] = value;
  try {
    return object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

Prefs Prefs::open(std::string_view app_id) { return at(file_path(app_id)); }

Prefs Prefs::at(std::optional<std::filesystem::path> path) {
  Prefs prefs;
  if (path) {
    Loaded loaded = load(*path);
    prefs.entries_ = std::move(loaded.entries);
    prefs.unread_ = std::move(loaded.unread);
  }
  prefs.path_ = std::move(path);
  return prefs;
}

template <>
std::optional<float> Prefs::get<float>(std::string_view key) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  const Value& value = found->second;
  if (value.is_number_unsigned()) return static_cast<float>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<float>(value.get<int64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Beyond the largest float plus half a step, the nearest float is infinity; the plain cast
    // would be undefined there.
    if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(d);
  }
  return std::nullopt;
}

void Prefs::put(std::string_view key, float value) {
  if (!std::isfinite(value)) put(key, Value(nullptr));
  else put(key, Value(static_cast<double>(value)));
}

void Prefs::put(std::string_view key, Value value) { entries_.insert_or_assign(std::string(key), std::move(value)); }

bool Prefs::erase(std::string_view key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

Result Prefs::set(std::string_view key, float value) {
  put(key, value);
  return save();
}

Result Prefs::set(std::string_view key, Value value) {
  put(key, std::move(value));
  return save();
}

Result Prefs::remove(std::string_view key) {
  if (!erase(key)) return {};
  return save();
}

Result Prefs::save() const {
  if (!path_) return {};
  // The file exists but could not be read: writing now would replace entries never seen.
  if (unread_) return std::unexpected(*unread_);
  std::expected<std::string, std::string> text = written_form(entries_);
  if (!text) return std::unexpected(Error{0, std::move(text.error())});

  const std::filesystem::path folder_path = path_->has_parent_path() ? path_->parent_path() : ".";
  std::error_code made;
  std::filesystem::create_directories(folder_path, made);
  if (made) return std::unexpected(os_error(made.value()));

  // A fresh file of our own: never one left by someone else, never through a link.
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
    temporary = *path_;
    temporary += "." + std::to_string(::getpid()) + "." + std::to_string(NEXT_TMP.fetch_add(1)) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return std::unexpected(os_error(errno));
  }
  if (fd < 0) return std::unexpected(os_error(EEXIST));

  int failure = 0;
  if (!write_all(fd, *text) || ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path_->c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(failure));
  }
  // The rename is only lasting once the folder itself is on the device. The file is in place
  // either way, so a folder that cannot be synced does not fail the save.
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace vorn::prefs
