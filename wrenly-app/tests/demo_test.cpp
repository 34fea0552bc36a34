// The demonstration back end, the sample data and the 45 scenes, each checked against the state
// it is documented to show.
#include <cstdlib>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "wrenly-app/src/demo.h"
#include "wrenly-app/tests/temp_dir.h"

namespace wrenly_app::demo {
namespace {

TEST(Canned, AnswersFromTheSamples) {
  const Canned canned;
  const std::string budget = "We need to discuss about the budget before the meeting.";
  // The padding spaces must not prevent a match with the budget sample, so the text is trimmed
  // before it is looked up. The answer carries account(14), while canned.account() below still
  // gives account(12).
  api::ReviewAnswer answer = canned.review("  " + budget + "  ", std::nullopt, "why");
  EXPECT_EQ(answer.account, account(14));
  const auto& review = std::get<api::Reviewed>(answer.outcome);
  EXPECT_EQ(review.result, "We need to discuss the budget before the meeting.");
  EXPECT_EQ(review.from, 70);
  EXPECT_EQ(review.to, 98);
  ASSERT_EQ(review.fixes.size(), 1u);
  EXPECT_EQ(review.fixes[0].before, "discuss about");
  EXPECT_EQ(review.fixes[0].en,
            "Chinese says 討論關於, so 'about' slips in. In English, 'discuss' takes the thing directly.");

  // When a style is given, the answer is the formal letter with no fixes, whatever the text: here
  // the budget sentence with "casual" still returns that letter.
  const auto styled = std::get<api::Reviewed>(canned.review(budget, "casual", "warm").outcome);
  EXPECT_EQ(styled.result, letter(Letter::Formal));
  EXPECT_TRUE(styled.fixes.empty());
  EXPECT_EQ(styled.from, 95);
  EXPECT_EQ(styled.to, 97);

  // Text that matches no sample comes back trimmed as its own result, with no fixes and equal
  // scores of 96, so it reads as already correct.
  const auto other = std::get<api::Reviewed>(canned.review("\n Something else. ", std::nullopt, "warm").outcome);
  EXPECT_EQ(other.result, "Something else.");
  EXPECT_TRUE(other.fixes.empty());
  EXPECT_EQ(other.from, 96);
  EXPECT_EQ(other.to, 96);
  EXPECT_EQ(canned.account(), account(12));
}

TEST(SampleData, LettersChecksAndVoices) {
  const std::string draft = letter(Letter::Draft);
  EXPECT_TRUE(draft.starts_with("Dear "));
  EXPECT_NE(draft.find(",\n\nI want to discuss about the project timeline with you."), std::string::npos);
  EXPECT_NE(draft.find("tomorrow.\n\nBest regards,\n"), std::string::npos);
  EXPECT_NE(draft.back(), '\n');

  const store::Fix c = checks()[1].fixes[0];
  EXPECT_EQ(voiced(c, "warm"), c);
  const store::Fix b = checks()[0].fixes[1];
  EXPECT_EQ(b.before, "follow up it");
  EXPECT_EQ(b.en, "So close. 'Follow up' needs 'on' before the thing. It's an easy one to miss.");
  // This fix has the same "before" text as the sample above but a plainer explanation. Asking for
  // "Warm", with a capital, must leave that explanation alone and not swap in the sample's
  // wording.
  const store::Fix plain_b = fix("follow up it", "follow up on it", "follow up 之後要加 on。",
                                 "Use follow up on before an object.");
  EXPECT_EQ(voiced(plain_b, "Warm"), plain_b);

  const std::vector<store::Check> list = checks();
  ASSERT_EQ(list.size(), 8u);
  for (const store::Check& check : list) {
    EXPECT_FALSE(check.style);
    // Identity is tested by address, which works because the loop variable is a reference into
    // list; a copy would never match. Only the first check records a voice.
    EXPECT_EQ(check.voice, &check == &list[0] ? "warm" : "");
  }
}

// The state each scene is documented to leave.
using Expect = std::function<void(const App&)>;

// Checks are kept newest first, so this is the front of the list. The store must not be empty, as
// front() on an empty vector is undefined.
const store::Check& newest(const App& m) { return m.store.checks.front(); }

// The baseline shared by the home scenes and the empty one: no check session, no Quick card, and a
// clock pinned to kClock so that day labels do not depend on when the test runs.
void on_timeline(const App& m) {
  EXPECT_FALSE(m.session);
  EXPECT_FALSE(m.quick);
  EXPECT_EQ(m.clock, kClock);
  EXPECT_TRUE(m.sync_backend);
  EXPECT_TRUE(m.trusted);
}

// Ids are times in milliseconds, counted back from the pinned clock: the newest check is 104
// minutes old and the oldest 4585 minutes, or 3 days, 4 hours and 25 minutes. This also runs
// on_timeline, so a scene that opens a session or clears the trusted flag cannot use it.
void home_state(const App& m) {
  on_timeline(m);
  ASSERT_EQ(m.store.checks.size(), 8u);
  EXPECT_EQ(m.store.checks.front().id, kClockMs - 104 * 60000);
  EXPECT_EQ(m.store.checks.back().id, kClockMs - 4585 * 60000);
  std::vector<std::string> days;
  // An id is divided by 1000 because day_label takes seconds. The clock and both offsets are
  // constants, so the machine's time zone does not change the expected labels.
  for (const store::Check& c : m.store.checks)
    days.push_back(store::day_label(static_cast<int64_t>(c.id / 1000), kClock, kOffsetMinutes, kOffsetMinutes, false));
  EXPECT_EQ(days, (std::vector<std::string>{"Today", "Today", "Today", "Yesterday", "Yesterday", "Yesterday",
                                            "23 Nov", "23 Nov"}));
  EXPECT_EQ(m.account, account(12));
}

// The editor must hold the check's original text and not its corrected result, and the open check
// must equal the sample in full.
void showing(const App& m, const store::Check& check) {
  ASSERT_TRUE(m.session);
  ASSERT_TRUE(m.session->open);
  EXPECT_EQ(*m.session->open, check);
  EXPECT_EQ(m.session->edit.text(), check.original);
  EXPECT_EQ(m.session->source, check.source);
}

// Asking again in another voice keeps the id of the first sample, 104 minutes before the clock,
// and replaces its explanations. The first fix is derived by passing the first fix of checks()[5]
// through voiced(), while the second is compared with literal text. The open check must equal the
// newest stored one, so session and store cannot drift apart.
void explained(const App& m, std::string_view voice, std::string_view b_en) {
  ASSERT_TRUE(m.session && m.session->open);
  const store::Check& open = *m.session->open;
  EXPECT_EQ(open.id, kClockMs - 104 * 60000);
  EXPECT_EQ(open.voice, voice);
  ASSERT_EQ(open.fixes.size(), 2u);
  EXPECT_EQ(open.fixes[0], voiced(checks()[5].fixes[0], voice));
  EXPECT_EQ(open.fixes[1].en, b_en);
  EXPECT_EQ(m.store.settings.voice, voice);
  EXPECT_EQ(newest(m), open);
}

// Describes an editor with no result yet: focused, no open check and no source. A check in
// progress and a failed one reuse it, because the typed text has to survive both.
void drafting(const App& m, std::string_view text) {
  ASSERT_TRUE(m.session);
  EXPECT_EQ(m.session->edit.text(), text);
  EXPECT_TRUE(m.session->edit.focused);
  EXPECT_FALSE(m.session->open);
  EXPECT_EQ(m.session->source, "");
}

// Work is compared as a whole, so both the alternative and its fields must match. The style is
// empty for a first check and for asking again, and "formal" for a rewrite. Progress is fixed at
// 0.55, so the scene draws the same each time.
void checking(const App& m, std::string_view text, std::optional<std::string> style) {
  ASSERT_TRUE(m.session);
  EXPECT_EQ(m.session->work, Work(work::Checking{-2.0, std::string(text), style}));
  EXPECT_EQ(m.session->progress, 0.55f);
  EXPECT_EQ(m.session->request, 0u);
}

// A failure must leave the draft in the editor, ready to be sent again. The account differs by
// cause: Limit is shown with 0 remaining, Offline with the usual 12.
void failed(const App& m, api::Trouble kind, uint32_t remaining) {
  drafting(m, letter(Letter::Draft));
  EXPECT_EQ(m.session->work, Work(work::Failed{kind}));
  EXPECT_EQ(m.account, account(remaining));
}

// The card's scenes are laid over the ordinary sample data, so the eight checks stay in the store
// and no main session opens. The grab is compared as an optional: it must be absent when nothing
// was selected or permission is needed.
void quick_state(const App& m, const quick::State& state, std::optional<grab::Grab> grabbed, uint32_t remaining) {
  ASSERT_TRUE(m.quick);
  const quick::Quick& q = *m.quick;
  EXPECT_EQ(q.state, state);
  EXPECT_EQ(q.grab, grabbed);
  EXPECT_EQ(q.account, account(remaining));
  EXPECT_EQ(q.progress, 0.5f);
  EXPECT_EQ(q.request, 0u);
  EXPECT_TRUE(q.is_scene);
  EXPECT_FALSE(m.session);
  EXPECT_EQ(m.store.checks.size(), 8u);
}

// Maps each English scene name to its check; Chinese scenes share these entries, so an expectation
// must hold in both languages. The std::less<> comparator lets find() take a string_view without
// building a string. The lambdas capture draft by value because they outlive this function.
std::map<std::string, Expect, std::less<>> english_expectations() {
  const std::string draft = letter(Letter::Draft);
  std::map<std::string, Expect, std::less<>> e;
  e["home"] = home_state;
  e["home-lessons"] = [](const App& m) {
    home_state(m);
    EXPECT_TRUE(m.lessons_tab);
  };
  // A lesson's key is its before text, an arrow and its after text. The learned lesson comes last
  // although it occurred 3 times and the front one only 2, so being learned outweighs the count in
  // the ordering.
  e["home-lessons-learned"] = [](const App& m) {
    home_state(m);
    EXPECT_TRUE(m.lessons_tab);
    EXPECT_EQ(m.store.learned, (std::vector<std::string>{"discuss about\u2192discuss"}));
    const std::vector<store::Lesson> lessons = m.store.lessons();
    EXPECT_EQ(lessons.back().key, "discuss about\u2192discuss");
    EXPECT_EQ(lessons.back().times, 3u);
    EXPECT_EQ(lessons.front().before, "revert to me");
    EXPECT_EQ(lessons.front().times, 2u);
  };
  e["home-empty"] = [](const App& m) {
    on_timeline(m);
    EXPECT_TRUE(m.store.checks.empty());
    EXPECT_TRUE(m.store.lessons().empty());
    EXPECT_EQ(m.account, account(12));
  };
  e["home-toast"] = [](const App& m) {
    home_state(m);
    ASSERT_TRUE(m.toast);
    EXPECT_EQ(m.toast->text, "Copied");
    EXPECT_EQ(m.toast->shown_at, 0.0);
  };
  e["check-new"] = [](const App& m) { drafting(m, ""); };
  e["check-draft"] = [draft](const App& m) { drafting(m, draft); };
  e["check-working"] = [draft](const App& m) {
    drafting(m, draft);
    checking(m, draft, std::nullopt);
  };
  e["check"] = [](const App& m) { showing(m, checks()[0]); };
  e["check-yours"] = [](const App& m) {
    showing(m, checks()[0]);
    EXPECT_TRUE(m.session->yours);
  };
  e["check-translated"] = [](const App& m) {
    showing(m, checks()[2]);
    EXPECT_TRUE(m.session->open->translated);
  };
  // The clean check is not among the eight samples; the scene adds it to the store, which makes
  // nine.
  e["check-clean"] = [](const App& m) {
    showing(m, clean_check());
    EXPECT_EQ(m.store.checks.size(), 9u);
  };
  // The finished check stays open while the rewrite runs, so both helpers apply to the same
  // session.
  e["check-rewriting"] = [draft](const App& m) {
    showing(m, checks()[0]);
    checking(m, draft, "formal");
  };
  // The open check takes the formal letter as its result but keeps the fixes of the first check,
  // since a styled answer brings none. The version before the rewrite is kept in rewrites. This
  // cannot go through showing(), because the open check no longer equals the sample.
  e["check-formal"] = [](const App& m) {
    ASSERT_TRUE(m.session && m.session->open);
    EXPECT_EQ(m.session->open->result, letter(Letter::Formal));
    EXPECT_EQ(m.session->open->style, "formal");
    EXPECT_EQ(m.session->open->fixes, checks()[0].fixes);
    EXPECT_EQ(m.session->rewrites, (std::vector<store::Check>{checks()[0]}));
    EXPECT_EQ(m.session->work, Work(work::Idle{}));
    EXPECT_EQ(newest(m), *m.session->open);
    EXPECT_EQ(m.account, account(14));
  };
  e["check-strict"] = [](const App& m) {
    explained(m, "strict", "Where did the 'on' go? If you follow up, follow through.");
  };
  e["check-why"] = [](const App& m) {
    explained(m, "why", "Chinese says 跟進佢 with no preposition, so 'on' gets dropped. English says 'follow up on it'.");
  };
  // The id in again ties the running work to the check being asked about, which tells this apart
  // from a first check that also has no style.
  e["check-asking"] = [draft](const App& m) {
    showing(m, checks()[0]);
    EXPECT_EQ(m.session->again, checks()[0].id);
    checking(m, draft, std::nullopt);
  };
  e["check-limit"] = [](const App& m) { failed(m, api::Trouble::Limit, 0); };
  e["check-offline"] = [](const App& m) { failed(m, api::Trouble::Offline, 12); };
  e["settings"] = [](const App& m) {
    home_state(m);
    EXPECT_TRUE(m.settings_open);
    EXPECT_EQ(m.store.settings.voice, "warm");
  };
  e["settings-strict"] = [](const App& m) {
    EXPECT_TRUE(m.settings_open);
    EXPECT_EQ(m.store.settings.voice, "strict");
  };
  e["settings-clear"] = [](const App& m) {
    EXPECT_TRUE(m.settings_open);
    EXPECT_TRUE(m.confirm_clear);
  };
  // Checks its two flags directly, because home_state() would demand that trusted is true.
  e["settings-untrusted"] = [](const App& m) {
    EXPECT_TRUE(m.settings_open);
    EXPECT_FALSE(m.trusted);
  };
  e["quick"] = [](const App& m) {
    const store::Check check = checks()[0];
    quick_state(m, quick::state::Ready{check}, grab::Grab{check.original, "Mail", 0}, 12);
  };
  e["quick-working"] = [draft](const App& m) {
    quick_state(m, quick::state::Checking{}, grab::Grab{draft, "Mail", 0}, 12);
  };
  e["quick-nothing"] = [](const App& m) { quick_state(m, quick::state::NoSelection{}, std::nullopt, 12); };
  e["quick-untrusted"] = [](const App& m) { quick_state(m, quick::state::NeedsPermission{}, std::nullopt, 12); };
  e["quick-limit"] = [draft](const App& m) {
    quick_state(m, quick::state::Failed{api::Trouble::Limit}, grab::Grab{draft, "Mail", 0}, 0);
  };
  return e;
}

// Points WRENLY_HOME at a temporary folder for the length of a test and unsets it afterwards, so
// later tests in the same process do not inherit the path. The folder is a member, so it exists
// before SetUp and is removed only after TearDown.
class Scenes : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("WRENLY_HOME", home_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("WRENLY_HOME"); }
  wrenly_test::TempDir home_;
};

TEST_F(Scenes, EveryNamedSceneShowsItsState) {
  const auto english = english_expectations();
  size_t english_seen = 0;
  for (const Scene& scene : SCENES) {
    // The helpers are shared by many scenes, so a failure inside one would not say which scene it
    // came from without this trace.
    SCOPED_TRACE(std::string(scene.name));
    // A new model for each scene keeps the changes of one from leaking into the next.
    App model = init();
    scene.apply(model);
    const bool zh = scene.name.starts_with("zh-");
    // Drops the three characters of "zh-", so "zh-check-why" is looked up as "check-why". A scene
    // with no entry ends the test at the assertion below.
    const std::string_view namesake = zh ? scene.name.substr(3) : scene.name;
    const auto expect = english.find(namesake);
    ASSERT_NE(expect, english.end());
    expect->second(model);
    EXPECT_EQ(model.store.settings.language, zh ? "zh" : "");
    EXPECT_EQ(model.zh(), zh);
    if (model.quick) {
      EXPECT_EQ(model.quick->chinese, zh);
    }
    if (!zh) ++english_seen;
    EXPECT_FALSE(model.store.dir);  // nothing of a scene reaches the disk
  }
  // The loop proves that each scene has an expectation; equal counts prove the reverse, that no
  // expectation is left without a scene.
  EXPECT_EQ(english_seen, english.size());

  std::string order;
  for (const Scene& scene : SCENES) order += std::string(scene.name) + " ";
  // Pins both the names and their order, 28 English scenes and then 17 Chinese ones. The expected
  // text ends with a space because one is added after each name.
  EXPECT_EQ(order,
            "home home-lessons home-lessons-learned home-empty home-toast check-new check-draft check-working check "
            "check-yours check-translated check-clean check-rewriting check-formal check-strict check-why "
            "check-asking check-limit check-offline settings settings-strict settings-clear settings-untrusted "
            "quick quick-working quick-nothing quick-untrusted quick-limit zh-home zh-home-lessons zh-home-empty "
            "zh-check-new zh-check-working zh-check zh-check-strict zh-check-why zh-check-translated "
            "zh-check-clean zh-check-limit zh-settings zh-settings-untrusted zh-quick zh-quick-nothing "
            "zh-quick-untrusted zh-quick-limit ");
}

}  // namespace
}  // namespace wrenly_app::demo
