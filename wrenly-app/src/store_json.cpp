// The exact forms of settings.json and checks.json, and their readers.
#include <algorithm>

#include "wrenly-app/src/json_in.h"
#include "wrenly-app/src/json_out.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app::store {
namespace {

using json_in::Json;
namespace out = json_out;

// Appends to `s` rather than returning a string, so `write_check` and `encode_file` can nest the
// object inside larger text. Commas are written by hand: the last member has none.
void write_fix(std::string& s, const Fix& fix) {
  s += '{';
  out::key(s, "before"); out::string(s, fix.before); s += ',';
  out::key(s, "after"); out::string(s, fix.after); s += ',';
  out::key(s, "zh"); out::string(s, fix.zh); s += ',';
  out::key(s, "en"); out::string(s, fix.en);
  s += '}';
}

// Member order and names are fixed here, and `read_check` looks each one up by the same name, so a
// renamed key must change in both.
void write_check(std::string& s, const Check& check) {
  s += '{';
  out::key(s, "id"); out::number(s, check.id); s += ',';
  out::key(s, "source"); out::string(s, check.source); s += ',';
  out::key(s, "original"); out::string(s, check.original); s += ',';
  out::key(s, "result"); out::string(s, check.result); s += ',';
  out::key(s, "translated"); out::boolean(s, check.translated); s += ',';
  // Widened from one byte to `uint64_t`, so `number` is given a plain integer type.
  out::key(s, "from"); out::number(s, uint64_t{check.from}); s += ',';
  out::key(s, "to"); out::number(s, uint64_t{check.to}); s += ',';
  out::key(s, "fixes"); s += '[';
  for (size_t i = 0; i < check.fixes.size(); ++i) {
    if (i) s += ',';
    write_fix(s, check.fixes[i]);
  }
  s += "],";
  out::key(s, "style");
  // A check without a style still writes the key, as null, which `read_check` takes the same way
  // as an absent one.
  if (check.style) out::string(s, *check.style); else s += "null";
  s += ',';
  out::key(s, "voice"); out::string(s, check.voice);
  s += '}';
}

// `before` and `after` are required and dereferenced without a test; the two explanations may be
// absent.
Fix read_fix(const Json& value) {
  const Json& obj = json_in::object(value);
  Fix fix;
  fix.before = json_in::as_string(*json_in::field(obj, "before", true));
  fix.after = json_in::as_string(*json_in::field(obj, "after", true));
  fix.zh = json_in::string_or(obj, "zh");
  fix.en = json_in::string_or(obj, "en");
  return fix;
}

// Only `id`, `original` and `result` are required. The other members may be absent, so a record
// lacking them still loads.
Check read_check(const Json& value) {
  const Json& obj = json_in::object(value);
  Check check;
  check.id = json_in::as_unsigned(*json_in::field(obj, "id", true));
  check.original = json_in::as_string(*json_in::field(obj, "original", true));
  check.result = json_in::as_string(*json_in::field(obj, "result", true));
  check.source = json_in::string_or(obj, "source");
  check.voice = json_in::string_or(obj, "voice");
  check.translated = json_in::bool_or(obj, "translated", false);
  // 255 is the largest `uint8_t`; with a higher limit the cast would wrap, 256 becoming 0.
  if (const Json* v = json_in::field(obj, "from")) check.from = static_cast<uint8_t>(json_in::as_unsigned(*v, 255));
  if (const Json* v = json_in::field(obj, "to")) check.to = static_cast<uint8_t>(json_in::as_unsigned(*v, 255));
  if (const Json* v = json_in::field(obj, "fixes")) {
    // Absent `fixes` leaves the list as constructed, but a present value of another type, null
    // included, rejects the record.
    if (!v->is_array()) throw json_in::BadShape{};
    for (const Json& fix : *v) check.fixes.push_back(read_fix(fix));
  }
  if (const Json* v = json_in::field(obj, "style"); v && !v->is_null()) check.style = json_in::as_string(*v);
  return check;
}

// Unlike in a check, no member is optional here. `last` is read as signed, while `times` is
// unsigned.
Seen read_seen(const Json& value) {
  const Json& obj = json_in::object(value);
  Seen seen;
  seen.fix = read_fix(*json_in::field(obj, "fix", true));
  seen.times = json_in::as_unsigned(*json_in::field(obj, "times", true));
  seen.last = json_in::as_signed(*json_in::field(obj, "last", true));
  return seen;
}

// The kMaxChecks checks with the largest ids among those added, newest first, ties in the order
// added: what sorting them all and keeping the first kMaxChecks gives, while holding at most
// twice that many at a time.
struct NewestChecks {
  std::vector<Check> kept;
  // Running total of dropped checks, final only once `take` has done its last trim.
  size_t left_out = 0;

  void add(Check check) {
    kept.push_back(std::move(check));
    // Trimming at twice the limit, not on every add, means one sort serves a whole batch of
    // `kMaxChecks` additions.
    if (kept.size() >= 2 * kMaxChecks) trim();
  }
  std::vector<Check> take() {
    // Still needed after the trims in `add`: what arrived since the last one is unsorted and may
    // exceed the limit. The list is moved out, so call this once.
    trim();
    return std::move(kept);
  }

 private:
  void trim() {
    // Stability keeps ties in order across trims, since survivors stand ahead of anything added
    // later. With a limit of 3, the sixth add drops 3; two more adds leave 5, and `take` drops 2,
    // so `left_out` ends at 5 of 8.
    std::stable_sort(kept.begin(), kept.end(), [](const Check& a, const Check& b) { return a.id > b.id; });
    if (kept.size() <= kMaxChecks) return;
    left_out += kept.size() - kMaxChecks;
    kept.erase(kept.begin() + kMaxChecks, kept.end());
  }
};

}  // namespace

// Equal fixes give equal text, because the members always come in the same order.
std::string encode_fix(const Fix& fix) {
  std::string s;
  write_fix(s, fix);
  return s;
}

// Writes the lists in the order and number given; sorting and limiting the checks happens in
// `decode_file`.
std::string encode_file(const File& file) {
  std::string s = "{";
  out::key(s, "checks"); s += '[';
  for (size_t i = 0; i < file.checks.size(); ++i) {
    if (i) s += ',';
    write_check(s, file.checks[i]);
  }
  s += "],";
  out::key(s, "learned"); s += '[';
  for (size_t i = 0; i < file.learned.size(); ++i) {
    if (i) s += ',';
    out::string(s, file.learned[i]);
  }
  s += "],";
  out::key(s, "seen"); s += '[';
  for (size_t i = 0; i < file.seen.size(); ++i) {
    if (i) s += ',';
    s += '{';
    out::key(s, "fix"); write_fix(s, file.seen[i].fix); s += ',';
    out::key(s, "times"); out::number(s, file.seen[i].times); s += ',';
    out::key(s, "last"); out::number(s, file.seen[i].last);
    s += '}';
  }
  s += "]}";
  return s;
}

// Laid out one member per line with a two-space indent, unlike the compact checks file, so the
// separators are spelled out here.
std::string encode_settings(const Settings& settings) {
  std::string s = "{\n  ";
  out::string(s, "language"); s += ": "; out::string(s, settings.language); s += ",\n  ";
  out::string(s, "keep_checks"); s += ": "; out::boolean(s, settings.keep_checks); s += ",\n  ";
  out::string(s, "theme"); s += ": "; out::string(s, settings.theme); s += ",\n  ";
  out::string(s, "voice"); s += ": "; out::string(s, settings.voice); s += "\n}";
  return s;
}

std::optional<File> decode_file(std::string_view bytes, size_t* checks_left_out) {
  // Each list is read record by record as the text goes, so no list is ever held as JSON, and
  // of the checks only the newest kMaxChecks are kept: a file with a huge history costs the
  // time to read it, not the memory to hold it.
  File file;
  NewestChecks newest;
  // The readers capture `newest` and `file` by reference, so both must be declared before this
  // table and outlive the `read_document` call.
  const vorn::json::StreamedMember lists[] = {
      {"checks", [&](Json&& v) { newest.add(read_check(v)); return true; }},
      {"learned", [&](Json&& v) { file.learned.push_back(json_in::as_string(v)); return true; }},
      {"seen", [&](Json&& v) { file.seen.push_back(read_seen(v)); return true; }},
  };
  const bool readable = json_in::read_document(
      bytes,
      [](const Json& obj) {
        // A list that is not an array was not streamed; present, it is the wrong type.
        for (const char* key : {"checks", "learned", "seen"})
          if (const Json* v = json_in::field(obj, key); v && !v->is_array()) throw json_in::BadShape{};
        return true;
      },
      lists).has_value();
  // Whatever was collected before the failure is discarded, and `checks_left_out` keeps the
  // caller's value.
  if (!readable) return std::nullopt;
  // Must come before `left_out` is read, as `take` may still add to it.
  file.checks = newest.take();
  if (checks_left_out) *checks_left_out = newest.left_out;
  return file;
}

// `keep_checks` and `theme` must be present; a missing `voice` becomes "warm".
std::optional<Settings> decode_settings(std::string_view bytes) {
  return json_in::read_document(bytes, [](const Json& obj) {
    Settings settings;
    settings.keep_checks = json_in::as_bool(*json_in::field(obj, "keep_checks", true));
    settings.theme = json_in::as_string(*json_in::field(obj, "theme", true));
    settings.language = json_in::string_or(obj, "language");
    settings.voice = json_in::string_or(obj, "voice", "warm");
    return settings;
  });
}

}  // namespace wrenly_app::store
