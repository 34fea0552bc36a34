#include "vorn/src/services/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/src/json_strict.h"
#include "vorn/src/services/dirs/dirs.h"

namespace vorn::prefs {
namespace {

Error os_error(int code) { return Error{code, {}}; }

// The largest preference file read: far beyond what the framework stores, small enough that a
// file from outside cannot take the memory.
constexpr size_t kMaxPrefsBytes = 4u << 20;

// Reads the whole file. ENOENT is "no file yet"; every other failure is an error of its own. Only
// a regular file is read: the open does not wait (a pipe without a writer would block it for
// good), a device or pipe is refused on the open descriptor, and no more than the limit is read
// (a file may grow while it is read).
std::expected<std::string, Error> read_prefs_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return std::unexpected(folder ? os_error(EISDIR) : Error{0, "not a regular file"});
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return std::unexpected(os_error(code));
    }
    if (n == 0) break;
    if (bytes.size() + size_t(n) > kMaxPrefsBytes) {
      ::close(fd);
      return std::unexpected(Error{0, "larger than 4 MiB"});
    }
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

// Builds the document as the library's own reader would, members in the order they were read and
// a later duplicate replacing the earlier one in place, but finds each key through an index of
// its object: the library's insertion-ordered object looks every new key up among all before it,
// which makes a file of many keys quadratic.
class DocumentBuilder {
 public:
  using Sax = nlohmann::json_sax<Value>;

  bool null() { return add(Value(nullptr)); }
  bool boolean(bool v) { return add(Value(v)); }
  bool number_integer(Value::number_integer_t v) { return add(Value(v)); }
  bool number_unsigned(Value::number_unsigned_t v) { return add(Value(v)); }
  bool number_float(Value::number_float_t v, const Value::string_t&) { return add(Value(v)); }
  bool string(Value::string_t& v) { return add(Value(std::move(v))); }
  bool binary(Value::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Value::object()); }
  bool key(Value::string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep = false;
  std::optional<Value> root;

 private:
  struct Open {
    Value value;
    std::string key;  // the member being read, in an object
    std::unordered_map<std::string, std::size_t> index;  // an object's members by key
  };

  bool open(Value empty) {
    // No deeper than the shared reader allows: writing a deeper document back would recurse
    // without bound.
    if (open_.size() >= json::kMaxDepth) {
      too_deep = true;
      return false;
    }
    open_.push_back(Open{std::move(empty), {}, {}});
    return true;
  }
  bool close() {
    Value done = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(done));
  }
  bool add(Value v) {
    if (open_.empty()) {
      root = std::move(v);
      return true;
    }
    Open& into = open_.back();
    if (into.value.is_array()) {
      into.value.push_back(std::move(v));
      return true;
    }
    // The ordered object is a vector of members underneath: appended to without a search.
    auto& members = static_cast<std::vector<std::pair<const std::string, Value>>&>(*into.value.get_ptr<Value::object_t*>());
    if (const auto known = into.index.find(into.key); known != into.index.end()) {
      members[known->second].second = std::move(v);
    } else {
      into.index.emplace(into.key, members.size());
      members.emplace_back(std::move(into.key), std::move(v));
    }
    return true;
  }

  std::vector<Open> open_;
};

// One JSON object and nothing else: no byte-order mark (the library would skip one silently),
// no comments, nesting no deeper than the shared reader allows.
std::optional<Entries> parse_prefs(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  DocumentBuilder builder;
  const bool read = Value::sax_parse(bytes, &builder, Value::input_format_t::json, /*strict=*/true,
                                     /*ignore_comments=*/false);
  if (!read || builder.too_deep || !builder.root || !builder.root->is_object()) return std::nullopt;
  Entries entries;
  for (auto& [key, value] : builder.root->items()) entries.insert_or_assign(key, std::move(value));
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
  std::expected<std::string, Error> bytes = read_prefs_bytes(path);
  if (!bytes) {
    if (bytes.error().os_error == ENOENT) return {};
    return Loaded{{}, bytes.error()};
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
