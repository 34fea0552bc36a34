// Check history and lessons: adding checks, counting fixes, deriving and marking lessons.
#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "wrenly-app/src/store.h"
#include "wrenly-app/src/text.h"

namespace wrenly_app::store {
namespace {

// Full Unicode lower-case mapping (final sigma included), locale-independent.
std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool blank(std::string_view s) { return vorn::utf8::trim_white_space(s).empty(); }

}  // namespace

// Trimming and lower-casing both sides makes "Informations " → "information" and "informations" →
// "Information" one lesson. The learned list holds these same keys, so a change to the format
// would stop stored marks from matching.
std::string Fix::lesson_key() const {
  return lower(vorn::utf8::trim_white_space(before)) + "\u2192" + lower(vorn::utf8::trim_white_space(after));
}

void Store::count_fixes(const Check& check) {
  if (check.style) return;
  const int64_t last = static_cast<int64_t>(check.id / 1000);
  for (const Fix& fix : check.fixes) {
    const std::string key = fix.lesson_key();
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.fix.lesson_key() == key; });
    if (it == seen.end()) {
      seen.push_back(Seen{fix, 1, last});
    } else {
      it->times += 1;
      it->last = last;
      // The newer wording replaces the stored one only if it brings a Chinese explanation, so a
      // fix without one cannot wipe what is already kept.
      if (!fix.zh.empty()) it->fix = fix;
    }
  }
}

// Counts on every call, with no test of the check's id. `add` does its own counting, so a check
// given to both would count twice.
void Store::count_lessons(const Check& check) {
  count_fixes(check);
  save();
}

void Store::add(Check check) {
  // Turning "keep checks" off means no new written text is stored (see `count_lessons`).
  if (!settings.keep_checks) return;
  // Must be worked out before the erase below: a check added again under the same id replaces its
  // earlier copy without raising any count.
  const bool known = std::any_of(checks.begin(), checks.end(), [&](const Check& c) { return c.id == check.id; });
  if (!known) count_fixes(check);
  std::erase_if(checks, [&](const Check& c) { return c.id == check.id; });
  checks.insert(checks.begin(), std::move(check));
  std::stable_sort(checks.begin(), checks.end(), [](const Check& a, const Check& b) { return a.id > b.id; });
  // The list is newest first by now, so the cut drops the oldest checks. Their fixes stay in
  // `seen`, and the lessons outlive them.
  if (checks.size() >= kMaxChecks) checks.resize(kMaxChecks);
  save();
}

std::vector<Lesson> Store::lessons() const {
  std::vector<Lesson> list;
  for (const Seen& s : seen) {
    // A pure insertion or deletion has one blank side: it is counted in `seen` but not listed as a
    // lesson.
    if (blank(s.fix.before) || blank(s.fix.after)) continue;
    Lesson lesson{s.fix.lesson_key(), s.fix.before, s.fix.after, s.fix.zh, s.fix.en, s.times, s.last, false};
    lesson.learned = std::find(learned.begin(), learned.end(), lesson.key) != learned.end();
    list.push_back(std::move(lesson));
  }
  // Open before learned, then the higher count, then the more recent. An open lesson seen 3 times
  // comes before an open one seen twice, and before a learned one seen 9 times. `todays_lesson`
  // takes the first open entry and so depends on this order.
  std::stable_sort(list.begin(), list.end(), [](const Lesson& a, const Lesson& b) {
    if (a.learned != b.learned) return !a.learned;
    if (a.times != b.times) return a.times > b.times;
    return a.last > b.last;
  });
  return list;
}

std::optional<Lesson> Store::todays_lesson() const {
  for (Lesson& lesson : lessons())
    if (!lesson.learned) return std::move(lesson);
  return std::nullopt;
}

void Store::set_learned(std::string_view key, bool is_learned) {
  std::erase(learned, key);
  if (is_learned) learned.emplace_back(key);
  save();
}

void Store::clear() {
  checks.clear();
  seen.clear();
  learned.clear();
  save();
}

}  // namespace wrenly_app::store
