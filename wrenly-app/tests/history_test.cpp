/*
 * Exercises the store's history, its lessons and the day labels, with each store held in memory.
 * Adding a check files it by id, newest first, and tallies its fixes in `seen` under their lesson
 * key. Lessons are then built from that tally and the set of learned keys, and today's lesson is
 * the first one not yet learned. The day labels stand apart from the store: they depend on two
 * times, an offset and a language.
 */
#include <gtest/gtest.h>

#include "wrenly-app/src/store.h"

namespace {

using namespace wrenly_app::store;

// The id doubles as the check's time in milliseconds: a check with id 5000 leaves 5 as the last
// time its fix was seen. Without a style the fixes count towards lessons.
Check check_with(uint64_t id, std::vector<Fix> fixes, std::optional<std::string> style = std::nullopt) {
  Check c;
  c.id = id;
  c.original = "text " + std::to_string(id);
  c.result = "result";
  c.fixes = std::move(fixes);
  c.style = std::move(style);
  return c;
}

TEST(LessonKey, TrimsAndLowerCases) {
  EXPECT_EQ((Fix{"  Go ", "GOES\n", "", ""}).lesson_key(), "go\u2192goes");
  EXPECT_EQ((Fix{"\u3000ΣΑΣ", "İ", "", ""}).lesson_key(), "σας\u2192i\u0307");  // full mapping, final sigma
}

TEST(History, AddCountsReplacesAndOrders) {
  Store store = Store::in_memory();
  store.add(check_with(2000, {{"go", "goes", "去", "verb"}}));
  // Spaces and case fall away in the key, so the first fix joins go→goes and brings it to 2, while
  // the second starts an entry of its own.
  store.add(check_with(5000, {{" Go ", "GOES ", "", "other"}, {"a", " ", "", ""}}));
  ASSERT_EQ(store.seen.size(), 2u);
  EXPECT_EQ(store.seen[0].times, 2u);
  EXPECT_EQ(store.seen[0].last, 5);
  EXPECT_EQ(store.seen[0].fix.zh, "去");  // an empty zh keeps the earlier wording
  EXPECT_EQ(store.seen[1].times, 1u);     // blank after: counted, never a lesson

  store.add(check_with(7000, {{"GO", "goes", "新", "new"}}));
  EXPECT_EQ(store.seen[0].times, 3u);
  // A fix that brings its own zh replaces the stored wording as a whole, including the spelling of
  // `before`.
  EXPECT_EQ(store.seen[0].fix, (Fix{"GO", "goes", "新", "new"}));

  // Same id: replaced, not counted again.
  store.add(check_with(5000, {{"go", "goes", "", ""}}));
  EXPECT_EQ(store.seen[0].times, 3u);
  ASSERT_EQ(store.checks.size(), 3u);
  EXPECT_EQ(store.checks[0].id, 7000u);
  EXPECT_EQ(store.checks[1].id, 5000u);
  // The replacement's fixes are kept, so " Go " has become "go".
  EXPECT_EQ(store.checks[1].fixes[0].before, "go");

  // A styled check is stored but not counted; an older one is placed by id.
  store.add(check_with(1000, {{"x", "y", "", ""}}, "formal"));
  EXPECT_EQ(store.seen.size(), 2u);
  EXPECT_EQ(store.checks.back().id, 1000u);
}

TEST(History, KeepsAtMost2000) {
  Store store = Store::in_memory();
  // Ids run from 10 to 20000 and fill the history exactly. Adding 20010 makes 2001 checks, so id
  // 10 goes and 20 is the oldest left.
  for (uint64_t id = 1; id <= 2000; ++id) store.add(check_with(id * 10, {}));
  store.add(check_with(20010, {}));
  ASSERT_EQ(store.checks.size(), 2000u);
  EXPECT_EQ(store.checks.back().id, 20u);  // the oldest went
  store.add(check_with(5, {}));  // older than everything: itself dropped
  EXPECT_EQ(store.checks.back().id, 20u);
}

TEST(Lessons, OrderTodayAndLearned) {
  Store store = Store::in_memory();
  store.seen = {
      {{"a", "b", "", ""}, 1, 100},
      {{"c", "d", "", ""}, 1, 300},
      {{"e", "f", "", ""}, 9, 50},
      {{"g", " ", "", ""}, 5, 50},
      {{"h", "i", "", ""}, 1, 300},
  };
  store.set_learned("e\u2192f", true);
  // Marking the same key twice must leave a single entry.
  store.set_learned("e\u2192f", true);
  EXPECT_EQ(store.learned.size(), 1u);
  std::vector<std::string> keys;
  for (const Lesson& l : store.lessons()) keys.push_back(l.key);
  // The two fixes last seen at 300 keep their stored order, then comes the one seen at 100. The
  // learned one is last although it was seen nine times, and g is left out because its correction
  // is blank.
  EXPECT_EQ(keys, (std::vector<std::string>{"c\u2192d", "h\u2192i", "a\u2192b", "e\u2192f"}));
  EXPECT_TRUE(store.lessons().back().learned);
  EXPECT_EQ(store.todays_lesson()->key, "c\u2192d");

  for (const char* key : {"a\u2192b", "c\u2192d", "h\u2192i"}) store.set_learned(key, true);
  EXPECT_EQ(store.todays_lesson(), std::nullopt);
  store.set_learned("c\u2192d", false);
  // Un-learning a key that was never learned must change nothing.
  store.set_learned("nothing", false);
  EXPECT_EQ(store.todays_lesson()->key, "c\u2192d");

  store.settings.theme = "dark";
  store.install_id = "mac-keep";
  // Clearing empties the history but keeps the settings and the install id.
  store.clear();
  EXPECT_TRUE(store.seen.empty() && store.learned.empty() && store.checks.empty());
  EXPECT_EQ(store.settings.theme, "dark");
  EXPECT_EQ(store.install_id, "mac-keep");
}

TEST(DayLabel, Table) {
  // 2025-03-05 12:00 UTC and friends.
  constexpr int64_t kMar5 = 1741176000;
  constexpr int64_t kDay = 86400;
  struct Case {
    int64_t at, now;
    // In minutes: 480 is +08:00.
    int32_t offset;
    bool zh;
    const char* expected;
  };
  // 23:30 and 00:10 local time at +08:00 (15:30 and 16:10 UTC).
  const int64_t late = kMar5 + 3 * 3600 + 1800;
  // Forty minutes after `late`, yet at +08:00 midnight lies between them, so the label is
  // Yesterday. At offset 0 both fall on 5 March and it is Today.
  const int64_t early_next = kMar5 + 4 * 3600 + 600;
  // Labels go by calendar day, and the year appears once it differs from the current one. The row
  // with -1 needs division that rounds down: rounding towards zero would put it on the same day as
  // 0.
  const Case cases[] = {
      {kMar5, kMar5 + 60, 0, false, "Today"},
      {kMar5, kMar5 + 60, 0, true, "今日"},
      {kMar5, kMar5 + kDay, 0, false, "Yesterday"},
      {kMar5, kMar5 + kDay, 0, true, "昨日"},
      {late, early_next, 480, false, "Yesterday"},
      {late, early_next, 0, false, "Today"},
      {kMar5, kMar5 + 30 * kDay, 0, false, "5 Mar"},
      {kMar5, kMar5 + 30 * kDay, 0, true, "3月5日"},
      {kMar5, kMar5 + 400 * kDay, 0, false, "5 Mar 2025"},
      {kMar5, kMar5 + 400 * kDay, 0, true, "2025年3月5日"},
      {kMar5 + 2 * kDay, kMar5, 0, false, "7 Mar"},  // later than now
      {-1, 0, 0, false, "Yesterday"},
      {-86400 * 365, 0, 0, false, "1 Jan 1969"},
      {951782400, 951782400 + 90 * kDay, 0, false, "29 Feb"},  // 2000-02-29
  };
  for (const Case& c : cases) EXPECT_EQ(day_label(c.at, c.now, c.offset, c.offset, c.zh), c.expected) << c.at << " " << c.now;
}

}  // namespace
