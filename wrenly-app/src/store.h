#pragma once
// The local store: the timeline of checks, the fixes seen so far (from which lessons come), the
// learned lesson keys, the settings and the install id, kept as three files in one data folder.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace wrenly_app::store {

struct Fix {
  std::string before;
  std::string after;
  std::string zh;
  std::string en;

  // before and after, trimmed and lower-cased, joined by "→": the key that counts repeats.
  std::string lesson_key() const;

  friend bool operator==(const Fix&, const Fix&) = default;
};

struct Check {
  uint64_t id = 0;  // creation time in ms since the Unix epoch; also the identity and sort key
  std::string source;
  std::string original;
  std::string result;
  bool translated = false;
  uint8_t from = 0;
  uint8_t to = 0;
  std::vector<Fix> fixes;
  std::optional<std::string> style;
  std::string voice;

  friend bool operator==(const Check&, const Check&) = default;
};

struct Seen {
  Fix fix;
  uint64_t times = 1;
  int64_t last = 0;  // seconds since the Unix epoch

  friend bool operator==(const Seen&, const Seen&) = default;
};

struct Settings {
  std::string language;
  bool keep_checks = true;
  std::string theme = "system";
  std::string voice = "warm";

  static Settings defaults() { return {}; }
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The content of checks.json.
struct File {
  std::vector<Check> checks;
  std::vector<std::string> learned;
  std::vector<Seen> seen;
};

struct Lesson {
  std::string key;
  std::string before;
  std::string after;
  std::string zh;
  std::string en;
  uint64_t times = 0;
  int64_t last = 0;
  bool learned = false;

  friend bool operator==(const Lesson&, const Lesson&) = default;
};

inline constexpr size_t kMaxChecks = 2000;

class Store {
 public:
  // Reads the three files in `dir`; never fails. An empty `dir` (no data folder could be found)
  // gives a store that behaves like the in-memory one.
  // Opening also removes the store's own save temporaries that an earlier run left behind.
  static Store open(const std::filesystem::path& dir);
  // What the command line needs: settings.json and the install id, never checks.json (neither
  // read nor, from this store, written).
  static Store open_for_command_line(const std::filesystem::path& dir);
  static Store in_memory();

  // Writes checks.json; settings.json and then checks.json. Failures are reported on stderr.
  // With `settings.keep_checks` off checks.json holds no checks, only the learned keys and the
  // seen fixes; the checks in memory are kept until the store goes away.
  void save() const;
  void save_settings() const;

  // History and lessons.
  void add(Check check);
  // Counts the fixes of a new check without storing the check itself: with "keep checks" off
  // each lesson's few words are still kept. Then saves.
  void count_lessons(const Check& check);
  std::vector<Lesson> lessons() const;
  std::optional<Lesson> todays_lesson() const;
  void set_learned(std::string_view key, bool learned);
  void clear();

  // The id for a check landing at `now`: never equal to or older than the newest stored one, so
  // two checks in the same millisecond do not replace each other.
  uint64_t new_check_id(uint64_t now) const;

  std::vector<Check> checks;  // newest first
  std::vector<std::string> learned;
  std::vector<Seen> seen;
  Settings settings;
  std::string install_id;
  std::optional<std::filesystem::path> dir;

 private:
  // Counts the fixes of an unstyled check in the seen list.
  void count_fixes(const Check& check);

  // Set when a file exists but could not be read or set aside: saving over it would lose it.
  bool checks_locked_ = false;
  bool settings_locked_ = false;
};

// The data folder: WRENLY_HOME when set and not empty, else the home folder joined with
// "Library/Application Support/Wrenly". Empty when no home folder can be found.
std::filesystem::path default_dir();

// settings.json as stored in `dir`, read without changing anything in the folder (a damaged
// file stays where it is); none when missing, unreadable or damaged.
std::optional<Settings> peek_settings(const std::filesystem::path& dir);

// A save's temporary is "<name>.XXXXXX.part" beside "<name>.json" (or install-id); one older than
// this was left by a run that stopped mid-save, as no save takes this long.
inline constexpr std::chrono::seconds kStaleTemporaryAge{300};
// Removes from `dir` the store's own save temporaries (regular files of this user, named as
// above for checks, settings or install-id) older than kStaleTemporaryAge; the count removed.
size_t remove_stale_temporaries(const std::filesystem::path& dir);
// Whether `name` is a save temporary of the store's own naming.
bool is_store_temporary(std::string_view name);

// Replaces `path` with `bytes` in one step, through a temporary file of mode 0600 unique to this
// write, in the same folder and removed again when the write fails.
std::expected<void, std::error_code> write_private(const std::filesystem::path& path, std::string_view bytes);
// Like `write_private`, but only when nothing has the name yet (first writer wins): the error is
// "file exists" otherwise, and the existing file is left alone.
std::expected<void, std::error_code> create_private(const std::filesystem::path& path, std::string_view bytes);

// Reading a store file: only a regular file of at most kMaxFileBytes is read.
inline constexpr uint64_t kMaxFileBytes = uint64_t{64} << 20;
enum class ReadFault : uint8_t { Missing, Unreadable, NotAFile, TooLarge };
struct ReadFailure {
  ReadFault fault;
  int error = 0;  // the errno of a Missing or Unreadable file
};
std::expected<std::string, ReadFailure> read_private(const std::filesystem::path& path);
std::string read_failure_text(const ReadFailure& failure);

uint64_t now_ms();
std::string new_install_id();

// The day heading of the timeline for `at`, seen at `now` (seconds). Each instant is read in its
// own offset (minutes east of UTC): across a daylight-saving change the two differ.
std::string day_label(int64_t at, int64_t now, int32_t offset_at, int32_t offset_now, bool zh);

// Minutes east of UTC of the local zone at the instant `at` (seconds), truncated toward zero; 0
// when the C library cannot convert it.
int32_t local_offset(int64_t at);

// "Now" and the zone in which the screens show check times.
struct Zone {
  int64_t now = 0;
  std::optional<int32_t> fixed;  // one offset for every instant; none: each instant's local offset

  int32_t offset_at(int64_t at) const { return fixed ? *fixed : local_offset(at); }
  std::string day(int64_t at, bool zh) const { return day_label(at, now, offset_at(at), offset_at(now), zh); }
  // The 24-hour clock time of `at`: hours unpadded, minutes two digits ("9:05", "23:59").
  std::string clock(int64_t at) const;
};

// Exact file forms.
std::string encode_fix(const Fix& fix);
std::string encode_file(const File& file);
std::string encode_settings(const Settings& settings);
// Keeps the newest kMaxChecks checks, newest first; how many older ones it left out goes to
// `checks_left_out`.
std::optional<File> decode_file(std::string_view bytes, size_t* checks_left_out = nullptr);
std::optional<Settings> decode_settings(std::string_view bytes);

}  // namespace wrenly_app::store
