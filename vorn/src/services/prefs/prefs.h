#pragma once
// The framework's own settings of an application: one small JSON object in prefs.json, read once
// when opened and written back whole at every change, through a temporary file renamed into
// place so that a reader never sees half a file. Any key, any JSON value; values this program
// never reads stay in the file unchanged.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::prefs {

// Values keep the member order they were read in; the entries themselves are kept (and written)
// in ascending byte order of the key.
using Value = nlohmann::ordered_json;
using Entries = std::map<std::string, Value, std::less<>>;

// Numbers the temporary files of this process; each save takes the next value.
inline std::atomic<uint64_t> NEXT_TMP{0};

// Why a change could not be written: the operating system's error of the step that failed, or
// the JSON writer's message.
struct Error {
  int os_error = 0;     // errno; 0 for a writer message
  std::string message;  // the writer's message when os_error is 0
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};
using Result = std::expected<void, Error>;

// What reading one file gave: its entries, and the error that kept an existing file from being
// read (none when the file was read or does not exist). A file that could not be read must not
// be replaced by a save that never saw its entries.
struct Loaded {
  Entries entries;
  std::optional<Error> unread;
};

// Reads and parses one file. A file that is not one JSON object (an array, a cut-off object, an
// empty file, a byte-order mark, comments, anything around it) is moved aside to the same path
// with ".bad" appended and reads as empty. When a key occurs twice the later member wins.
Loaded load(const std::filesystem::path& path);

// The folder name for an application id: no control characters, quotes, slashes or the other
// characters folder names cannot hold, no white space at either end, no trailing dots.
std::string sanitize(std::string_view app_id);

// Where the preference file of `app_id` lives: under VORN_PREFS_DIR when set and not empty, else
// under the standard config folder; none when neither exists.
std::optional<std::filesystem::path> file_path(std::string_view app_id);

// The JSON text a save writes: one member a line, keys in byte order, two spaces a level, no
// newline at the end; "{}" with no entries. The error is the writer's message.
std::expected<std::string, std::string> written_form(const Entries& entries);

class Prefs {
 public:
  // Opens the preference file of `app_id`; with no place for it, preferences live in memory.
  static Prefs open(std::string_view app_id);
  // Opens the file at `path` (none: memory only).
  static Prefs at(std::optional<std::filesystem::path> path);

  // The entry as T, converted as the JSON reader converts; none when missing or of another kind.
  // Only float is provided: integers and doubles convert to the nearest float.
  template <class T>
  std::optional<T> get(std::string_view key) const;

  // Stores the value (a non-finite float becomes null) and saves, even when nothing changed.
  Result set(std::string_view key, float value);
  Result set(std::string_view key, Value value);
  // Removes the key and saves; writes nothing when the key was absent.
  Result remove(std::string_view key);
  // The same changes in memory only, for several changes written by one save. `put` stores the
  // value as `set` does; `erase` answers whether the key was there.
  void put(std::string_view key, float value);
  void put(std::string_view key, Value value);
  bool erase(std::string_view key);
  // Writes every entry to the file; succeeds at once without a path.
  Result save() const;

  const std::optional<std::filesystem::path>& path() const { return path_; }
  const Entries& entries() const { return entries_; }

 private:
  std::optional<std::filesystem::path> path_;
  Entries entries_;
  std::optional<Error> unread_;
};

template <>
std::optional<float> Prefs::get<float>(std::string_view key) const;

}  // namespace vorn::prefs
