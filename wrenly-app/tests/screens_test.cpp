// The main window's screens as element trees: the root's flags and page choice, the check
// screen, its result and panel, the timeline and lessons, the settings presses, and times read
// across a daylight-saving change.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/view/el/input_spec.h"
#include "sys/native_ui/link_launcher.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/core/handler_states/states.h"
#include "wrenly-app/src/check_view.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/demo.h"
#include "wrenly-app/src/home_view.h"
#include "wrenly-app/src/settings.h"
#include "wrenly-app/tests/kit_reading.h"
#include "wrenly-app/tests/temp_dir.h"

namespace wrenly_app {
namespace {

using kit_reading::style_of;
using layout_engine::Dim;
using vorn::el::El;

void walk(const El& el, const std::function<void(const El&)>& visit) {
  visit(el);
  for (const El& child : el.children_) walk(child, visit);
}

const El* find(const El& root, std::string_view key) {
  const El* found = nullptr;
  walk(root, [&](const El& el) {
    if (!found && el.key_ == key) found = &el;
  });
  return found;
}

bool has(const El& root, std::string_view key) { return find(root, key) != nullptr; }

// Every text in the tree, in order.
std::vector<std::string> texts(const El& root) {
  std::vector<std::string> out;
  walk(root, [&](const El& el) {
    if (el.text) out.push_back(el.text->content);
  });
  return out;
}

bool shows(const El& root, std::string_view text) {
  for (const std::string& t : texts(root)) {
    if (t == text) return true;
  }
  return false;
}

void press(App& app, const El& el) {
  ASSERT_TRUE(el.handlers->press) << el.key_.value_or("?");
  vorn::states::States states(app);
  vorn::el::tx::Tx tx;
  (*el.handlers->press)(states, tx);
}

void press(App& app, const El& root, std::string_view key) {
  const El* el = find(root, key);
  ASSERT_NE(el, nullptr) << key;
  press(app, *el);
}

El root(const App& app, bool dark_system = false) {
  vorn::runtime::cx::Cx cx;
  cx.dark = dark_system;
  return view(app, cx);
}

App demo_home() {
  App app;
  demo::home(app);
  return app;
}

TEST(Screens, RootLooksAndPages) {
  struct Flag {
    Theme theme;
    bool dark_system, dark;
  };
  for (const Flag& f : {Flag{Theme::System, true, true}, Flag{Theme::System, false, false},
                        Flag{Theme::Light, true, false}, Flag{Theme::Dark, false, true}}) {
    App app = demo_home();
    app.theme = f.theme;
    const El page = root(app, f.dark_system);
    EXPECT_EQ(page.visual.fill, ui::pal(Look{f.dark, false}).paper) << int(f.theme) << f.dark_system;
  }
  struct Language {
    std::string setting;
    bool system_zh, zh;
  };
  for (const Language& l : {Language{"en", true, false}, Language{"zh", false, true}, Language{"", true, true},
                            Language{"", false, false}, Language{"fr", true, true}, Language{"fr", false, false}}) {
    App app = demo_home();
    app.store.settings.language = l.setting;
    app.system_zh = l.system_zh;
    const El page = root(app);
    EXPECT_EQ(shows(page, "紀錄"), l.zh) << l.setting << l.system_zh;
  }

  App app = demo_home();
  EXPECT_EQ(root(app).key_, "root");
  EXPECT_EQ(root(app).children_[0].key_, "home");
  EXPECT_FALSE(has(root(app), "toast-at"));
  app.settings_open = true;
  EXPECT_EQ(root(app).children_[0].key_, "settings");
  app.session = Session::fresh("");
  EXPECT_EQ(root(app).children_[0].key_, "check");  // an open check beats the settings flag
  app.toast = Toast{"Copied", std::nullopt, nullptr};
  EXPECT_EQ(root(app).children_.back().key_, "toast-at");

  // The desktop hides page and toast, whatever they hold.
  app.quick = quick::Quick::scene(quick::state::Checking{}, std::nullopt, "");
  El desk = root(app);
  EXPECT_EQ(desk.key_, "desk");
  EXPECT_FALSE(has(desk, "check") || has(desk, "toast-at") || has(desk, "root"));
  ASSERT_TRUE(has(desk, "quick-at"));
  ASSERT_EQ(find(desk, "quick-at")->children_.size(), 1u);
  EXPECT_EQ(find(desk, "quick-at")->children_[0].key_, "quick");  // the card itself
  // The mail window's letter comes before the card, which shows the grabbed text too.
  const auto letter_of = [](const El& d) {
    const El* letter = nullptr;
    walk(d, [&](const El& e) {
      if (!letter && e.text && e.text->content.starts_with("Dear")) letter = &e;
    });
    return letter;
  };
  ASSERT_NE(letter_of(desk), nullptr);
  EXPECT_EQ(letter_of(desk)->text->content, demo::letter(demo::Letter::Draft));
  EXPECT_TRUE(letter_of(desk)->text->spans.empty());  // without a grab the letter is unselected

  const std::string grabbed = "Dear Jo,\n\nI very like it.";
  app.quick = quick::Quick::scene(quick::state::Checking{}, grabbed, "Mail");
  desk = root(app);
  ASSERT_NE(letter_of(desk), nullptr);
  const auto& spans = letter_of(desk)->text->spans;
  EXPECT_EQ(letter_of(desk)->text->content, grabbed);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 0u);
  EXPECT_EQ(spans[0].end, grabbed.size());
  EXPECT_EQ(spans[0].highlight, ui::c("#b4d5fe"));
  EXPECT_EQ(spans[0].highlight_pad, 1);
  // The card shows the selection as one paragraph: the blank line is one space, not two.
  EXPECT_TRUE(shows(*find(desk, "quick-at"), "Dear Jo, I very like it."));
}

TEST(Screens, CheckScreenStates) {
  const Look look{false, false};
  std::string chinese;
  for (int i = 0; i < 6000; ++i) chinese += "字";
  struct Editing {
    std::string text;
    std::optional<std::string> count;  // none: no counter
    bool red;
    float run_opacity;
  };
  const Editing editing[] = {
      {"", std::nullopt, false, 0.45f},
      {"a", "1 / 6000", false, 1},
      {"   ", "3 / 6000", false, 0.45f},
      {std::string(6000, 'a'), "6000 / 6000", false, 1},
      {std::string(6001, 'a'), "6001 / 6000", true, 0.45f},
      {chinese, "6000 / 6000", false, 1},  // counted by characters, not bytes
  };
  for (const Editing& e : editing) {
    App app = demo_home();
    app.new_check();
    app.session->edit.replace_text(e.text);
    const El screen = check_view::view(look, app, *app.session, 78);
    const El* count = find(screen, "count");
    EXPECT_EQ(count ? std::optional(count->text->content) : std::nullopt, e.count);
    if (count) {
      EXPECT_EQ(count->text->color, e.red ? ui::pal(look).red : ui::pal(look).faint);
    }
    EXPECT_EQ(find(screen, "run")->visual.opacity, e.run_opacity) << e.text.size();
    EXPECT_FALSE(has(screen, "panel") || has(screen, "progress") || has(screen, "trouble"));
    EXPECT_EQ(style_of(*find(screen, "bar")).padding.left, Dim::points(94));
    EXPECT_TRUE(shows(screen, "New check"));
    EXPECT_TRUE(shows(screen, "12 LEFT TODAY"));
  }

  // Progress: the bar never under 2 %, and its label.
  struct Running {
    std::optional<std::string> style;
    bool again;
    float progress, width;
    std::string label;
  };
  for (const Running& r : {Running{std::nullopt, false, 0.001f, 0.02f, "Checking"},
                           Running{"formal", false, 0.5f, 0.5f, "Rewriting: Formal"},
                           Running{"louder", false, 0.5f, 0.5f, "Checking"},
                           Running{std::nullopt, true, 0.9f, 0.9f, "Asking the teacher"}}) {
    App app = demo_home();
    app.new_check();
    app.session->edit.replace_text("I very like it");
    app.session->work = work::Checking{std::nullopt, "I very like it", r.style};
    app.session->progress = r.progress;
    if (r.again) app.session->again = 1;
    const El screen = check_view::view(look, app, *app.session, 0);
    EXPECT_EQ(style_of(*find(screen, "progress-fill")).width, Dim::percent(r.width));
    EXPECT_TRUE(shows(*find(screen, "progress"), r.label)) << r.label;
    const El* draft = find(screen, "draft");
    // The caret and the selection follow the palette, not the framework's white.
    EXPECT_EQ(draft->rare->input->caret_color, ui::pal(look).ink);
    EXPECT_EQ(draft->rare->input->selection_color,
              (ui::Color{ui::pal(look).accent.r, ui::pal(look).accent.g, ui::pal(look).accent.b, 0.24f}));
    EXPECT_TRUE(draft->rare->inert);
    EXPECT_EQ(draft->visual.opacity, 0.45f);
    EXPECT_EQ(find(screen, "run")->visual.opacity, 0.45f);
    EXPECT_TRUE(shows(*find(screen, "run"), "Checking"));
  }
  {
    const Look look{false, true};
    App app = demo_home();
    app.new_check();
    app.session->work = work::Checking{std::nullopt, "x", "formal"};
    EXPECT_TRUE(shows(*check_view::progress(look, *app.session), "改寫緊：正式"));
  }

  // Titles: the pinned clock reads UTC+8 whatever TZ says; 23:59:59 shows 23:59.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "America/Los_Angeles", 1);
  ::tzset();
  const int64_t midnight = demo::kClock - (demo::kClock + 8 * 3600) % 86400;  // local UTC+8 midnight
  struct Title {
    int64_t at;
    std::string source, want;
  };
  for (const Title& t : {Title{midnight - 1, "", "Yesterday · 23:59"}, Title{midnight + 9 * 3600 + 300, "Mail", "Mail · Today 9:05"},
                         Title{midnight + 14 * 3600 + 1800, "", "Today · 14:30"}}) {
    store::Check check;
    check.id = uint64_t(t.at) * 1000 + 999;
    check.source = t.source;
    App app = demo_home();
    EXPECT_EQ(check_view::title(check, app.zone(), false), t.want);
  }
  if (old_tz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();

  // The Limit and Offline notes sit above the bottom row, in the service's words.
  for (const api::Trouble kind : {api::Trouble::Limit, api::Trouble::Offline}) {
    App app;
    demo::trouble(app, kind);
    const El screen = check_view::view(look, app, *app.session, 0);
    const El* note = find(screen, "trouble");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(shows(*note, api::say(kind, app.account, false)));
    const El& sheet = *find(screen, "sheet");
    EXPECT_EQ(sheet.children_[sheet.children_.size() - 2].key_, "trouble");
    EXPECT_TRUE(has(sheet.children_.back(), "run"));
  }
}

// The editor is offered each paste first: one that would take the text past what a check holds is
// cut to fit (around the text kept, by characters, never inside one) and the too-long note says
// so; one that fits goes to the editor's own paste.
TEST(Screens, APasteIsCutToWhatACheckHolds) {
  const Look look{false, false};
  std::string megabyte_of_han;
  while (megabyte_of_han.size() < (1u << 20)) megabyte_of_han += "字";
  struct Case {
    std::string text;
    uint64_t anchor, caret;  // the selection the paste replaces
    std::string pasted;
    bool cut;
    std::string result;  // the editor's text afterwards, when cut
  };
  const Case cases[] = {
      {"", 0, 0, std::string(1u << 20, 'a'), true, std::string(6000, 'a')},
      {"[xy]", 1, 3, std::string(1u << 20, 'a'), true, "[" + std::string(5998, 'a') + "]"},
      {"", 0, 0, megabyte_of_han, true, megabyte_of_han.substr(0, 6000 * 3)},
      {std::string(5990, 'b'), 5990, 5990, std::string(10, 'a'), false, ""},
      {std::string(5990, 'b'), 5990, 5990, std::string(11, 'a'), true, std::string(5990, 'b') + std::string(10, 'a')},
      {std::string(6001, 'b'), 0, 0, "a", true, std::string(6001, 'b')},  // typed past the limit: nothing fits
  };
  for (const Case& c : cases) {
    App app = demo_home();
    app.new_check();
    app.session->edit.replace_text(c.text);
    app.session->edit.anchor = c.anchor;
    app.session->edit.caret = c.caret;
    const El editing = check_view::view(look, app, *app.session, 78);
    const El* draft = find(editing, "draft");
    ASSERT_TRUE(draft && draft->rare->input->paste);
    vorn::states::States states(app);
    vorn::el::tx::Tx tx;
    const bool cut = (*draft->rare->input->paste)(states, vorn::clipboard::content::ClipboardContent::of(c.pasted), tx);
    EXPECT_EQ(cut, c.cut) << c.text.size() << " + " << c.pasted.size();
    const El screen = check_view::view(look, app, *app.session, 78);
    if (!c.cut) {
      EXPECT_EQ(app.session->edit.text(), c.text);  // left to the editor
      EXPECT_FALSE(has(screen, "trouble"));
      continue;
    }
    EXPECT_EQ(app.session->edit.text(), c.result) << c.text.size() << " + " << c.pasted.size();
    const El* note = find(screen, "trouble");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(shows(*note, "Too long. Check up to 6000 characters at a time."));
  }
}

TEST(Screens, ResultAndPanel) {
  const Look look{false, false};
  // Equal after trimming: the notice and no switch.
  {
    App app = demo_home();
    store::Check same = demo::clean_check();
    same.original = "  " + same.result + "\n";
    app.show_check(same);
    const El screen = check_view::view(look, app, *app.session, 0);
    EXPECT_TRUE(shows(screen, "Already natural. Nothing to change."));
    EXPECT_FALSE(has(screen, "side"));
  }
  // Yours: replaced words red and struck; a punctuation-only piece is struck but not marked in
  // Natural.
  {
    App app = demo_home();
    store::Check check = demo::clean_check();
    check.original = "I very like it!";
    check.result = "I really like it.";
    app.show_check(check);
    const El natural = check_view::view(look, app, *app.session, 0);
    const El& marked = *find(natural, "result");
    EXPECT_EQ(marked.text->content, "I really like it.");
    ASSERT_EQ(marked.text->spans.size(), 1u);
    EXPECT_EQ(marked.text->content.substr(marked.text->spans[0].start, marked.text->spans[0].end - marked.text->spans[0].start),
              "really");
    EXPECT_TRUE(marked.text->selectable);
    EXPECT_EQ(marked.text->selection_color.a, 0.24f);
    press(app, natural, "side-1");
    ASSERT_TRUE(app.session->yours);
    const El yours = check_view::view(look, app, *app.session, 0);
    const El& struck = *find(yours, "result");
    EXPECT_EQ(struck.text->content, "I very like it!");
    std::vector<std::string> pieces;
    for (const auto& s : struck.text->rare->strikes) pieces.push_back(struck.text->content.substr(s.start, s.end - s.start));
    EXPECT_EQ(pieces, (std::vector<std::string>{"very", "!"}));
    for (const auto& span : struck.text->spans) EXPECT_EQ(span.color, ui::pal(look).red);
  }

  // A row per state of the panel.
  struct Row {
    std::string name;
    std::function<void(App&)> make;
    std::string caption;            // of the score block
    bool from, teacher, says, undo;  // "from" caption, teacher choice, teacher's word, Undo
    std::string active;              // active chip, or empty
    float dim;                       // the chips' opacity
  };
  const Row rows[] = {
      {"plain with fixes", [](App& a) { a.open_check(a.store.checks[0].id); }, "SOUNDS NATURAL", true, true, false, false, "", 1},
      {"plain English without fixes", [](App& a) { a.show_check(demo::clean_check()); }, "SOUNDS NATURAL", false, false, true, false, "", 1},
      {"translated", [](App& a) { a.open_check(a.store.checks[2].id); }, "TRANSLATED", false, false, false, false, "", 1},
      {"rewritten formal", [](App& a) {
         a.open_check(a.store.checks[0].id);
         a.rewrite("formal");
       }, "SOUNDS NATURAL", true, false, false, true, "style-formal", 1},
      {"busy", [](App& a) {
         a.open_check(a.store.checks[0].id);
         a.session->work = work::Checking{std::nullopt, "x", std::nullopt};
       }, "SOUNDS NATURAL", true, true, false, false, "", 0.5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    App app = demo_home();
    r.make(app);
    ASSERT_TRUE(app.session && app.session->open);
    const El screen = check_view::view(look, app, *app.session, 0);
    const El& panel = *find(screen, "panel");
    EXPECT_EQ(style_of(panel).width, Dim::points(348));
    EXPECT_TRUE(shows(panel, r.caption));
    EXPECT_EQ(shows(panel, "CHINESE TO ENGLISH"), r.name == "translated");
    EXPECT_EQ(shows(panel, "FROM 45"), r.from);
    EXPECT_EQ(has(panel, "teacher"), r.teacher);
    if (r.teacher) {
      EXPECT_EQ(find(panel, "teacher")->visual.opacity, r.dim);
    }
    EXPECT_EQ(has(panel, "teacher-says"), r.says);
    EXPECT_EQ(has(panel, "undo"), r.undo);
    EXPECT_EQ(has(panel, "fix-0"), !app.session->open->fixes.empty());
    for (const api::Label& style : api::STYLES) {
      const El& chip = *find(panel, "style-" + std::string(style.key));
      EXPECT_EQ(chip.children_[0].text->font.weight, chip.key_ == r.active ? 640 : 540);
      EXPECT_EQ(chip.visual.opacity, r.dim);
    }
    EXPECT_EQ(find(panel, "score")->text->content, std::to_string(app.session->open->to));
    EXPECT_TRUE(has(panel, "copy") && has(panel, "remove"));
  }
  // An unknown voice selects no teacher and shows no praise.
  App app = demo_home();
  store::Check check = app.store.checks[0];
  check.voice = "gentle";
  app.show_check(check);
  const El panel = check_view::panel(look, *app.session);
  for (const El& segment : find(panel, "teacher")->children_) EXPECT_EQ(segment.rare->a11y.toggled, 0);
  check.fixes.clear();
  app.show_check(check);
  EXPECT_FALSE(has(check_view::panel(look, *app.session), "teacher-says"));
}

TEST(Screens, TimelineAndLessons) {
  const Look look{false, false};
  // 301 checks: 300 tiles, while the tab counts 301.
  {
    App app = demo_home();
    app.store.checks.clear();
    for (uint64_t i = 0; i < 301; ++i) app.store.checks.push_back(store::Check{.id = demo::kClockMs - i * 60000});
    vorn::runtime::cx::Cx cx;
    const El page = home_view::view(look, app, cx);
    size_t tiles = 0;
    walk(page, [&](const El& e) { tiles += e.key_ && e.key_->starts_with("check-") ? 1 : 0; });
    EXPECT_EQ(tiles, 300u);
    EXPECT_TRUE(shows(*find(page, "tab-0"), "301"));
  }
  // Groups, time lines, rails and labels: three groups of the demonstration timeline and one
  // check from last year.
  {
    App app = demo_home();
    store::Check old;
    old.id = uint64_t(demo::kClock - 400 * 86400) * 1000;
    app.store.checks.push_back(old);
    const El page = home_view::timeline(look, app);
    EXPECT_TRUE(shows(*find(page, "day-Today"), "8:50 – 10:42"));
    const El* last_year = nullptr;
    walk(page, [&](const El& e) {
      if (e.key_ && e.key_->starts_with("day-") && e.key_->ends_with("2025")) last_year = &e;
    });
    ASSERT_NE(last_year, nullptr);
    EXPECT_EQ(*last_year->key_, "day-22 Oct 2025");
    EXPECT_TRUE(shows(*last_year, "12:26"));  // one time, not a range
    const El& days = page.children_[0];
    ASSERT_EQ(days.children_.size(), 2u + 4u);  // today's card, its spacer, four groups
    const auto rail = [&](size_t group) { return days.children_[2 + group].children_[1]; };
    EXPECT_EQ(rail(0).children_[0].visual.fill, ui::black(0));  // nothing above the first ring
    EXPECT_EQ(rail(0).children_[2].visual.fill, ui::pal(look).line);
    EXPECT_EQ(rail(3).children_[0].visual.fill, ui::pal(look).line);
    EXPECT_EQ(rail(3).children_[2].visual.fill, ui::black(0));  // nothing below the last
    EXPECT_EQ(rail(3).children_[3].visual.fill, ui::black(0));  // and no tail
  }
  {
    App app = demo_home();
    app.store.checks.resize(1);
    const El page = home_view::timeline(look, app);
    const El& rail = page.children_[0].children_.back().children_[1];
    EXPECT_EQ(rail.children_[0].visual.fill, ui::black(0));
    EXPECT_EQ(rail.children_[2].visual.fill, ui::black(0));
  }
  // No lesson card once all are learned; lesson keys by whole-list position.
  {
    App app = demo_home();
    for (const store::Lesson& l : app.store.lessons()) app.store.set_learned(l.key, true);
    EXPECT_FALSE(has(home_view::timeline(look, app), "today"));
    EXPECT_EQ(home_view::timeline(look, app).children_[0].children_[0].children_[0].key_, "day-Today");
  }
  {
    App app;
    demo::base(app);
    store::Check check;
    check.id = demo::kClockMs;
    check.fixes = {demo::fix("a b", "a", "", "one"), demo::fix("c d", "c", "", "two"), demo::fix("e f", "e", "", "three")};
    app.store.add(check);
    const std::vector<store::Lesson> all = app.store.lessons();
    ASSERT_EQ(all.size(), 3u);
    app.store.set_learned(all[0].key, true);
    const El tab = home_view::lessons(look, app);
    std::vector<std::string> rows;
    walk(tab, [&](const El& e) {
      if (e.key_ && (e.key_->starts_with("learn-") || e.key_->starts_with("unlearn-"))) rows.emplace_back(*e.key_);
    });
    // Learned lessons come last in the order; the keys keep the whole-list positions.
    EXPECT_EQ(rows, (std::vector<std::string>{"learn-0", "learn-1", "unlearn-2"}));
    EXPECT_TRUE(shows(tab, "LEARNED"));
    EXPECT_EQ(find(tab, "lesson-2")->visual.opacity, 0.62f);
    press(app, tab, "unlearn-2");
    EXPECT_TRUE(app.store.learned.empty());
  }
  // "time", "times", "次".
  struct Unit {
    uint64_t times;
    bool zh;
    std::string want;
  };
  for (const Unit& u : {Unit{1, false, "TIME"}, Unit{2, false, "TIMES"}, Unit{1, true, "次"}, Unit{2, true, "次"}}) {
    const Look look{false, u.zh};
    store::Lesson lesson;
    lesson.times = u.times;
    const El row = home_view::lesson_row(look, 4, lesson);
    EXPECT_EQ(row.key_, "lesson-4");
    EXPECT_TRUE(shows(row, u.want)) << u.times << u.zh;
  }
}

class SettingsPage : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("WRENLY_HOME", home_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("WRENLY_HOME"); }
  // A demonstration model over a fresh data folder holding its eight checks.
  App fresh() {
    std::filesystem::remove(home_.path() / "settings.json");
    std::filesystem::remove(home_.path() / "checks.json");
    App app;
    demo::home(app);
    app.store = store::Store::open(home_.path());
    for (store::Check c : demo::checks()) app.store.add(std::move(c));
    app.store.save();
    app.settings_open = true;
    return app;
  }
  std::string settings_file() const { return wrenly_test::read_text(home_.path() / "settings.json"); }
  std::optional<store::File> checks_file() const {
    return store::decode_file(wrenly_test::read_text(home_.path() / "checks.json"));
  }
  wrenly_test::TempDir home_;
};

TEST_F(SettingsPage, SettingsPresses) {
  struct Press {
    std::string key;
    std::function<void(const store::Settings&, const App&)> check;
  };
  const Press presses[] = {
      {"language-0", [](const store::Settings& s, const App&) { EXPECT_EQ(s.language, "zh"); }},
      {"language-1", [](const store::Settings& s, const App&) { EXPECT_EQ(s.language, "en"); }},
      {"voice-2", [](const store::Settings& s, const App&) { EXPECT_EQ(s.voice, "why"); }},
      {"theme-2", [](const store::Settings& s, const App& a) {
         EXPECT_EQ(s.theme, "dark");
         EXPECT_EQ(a.theme, Theme::Dark);
       }},
      {"theme-1", [](const store::Settings& s, const App&) { EXPECT_EQ(s.theme, "light"); }},
      {"keep", [](const store::Settings& s, const App& a) {
         EXPECT_FALSE(s.keep_checks);
         EXPECT_EQ(a.store.checks.size(), 8u);  // kept in memory; the store writes none while off
       }},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.key);
    App app = fresh();
    press(app, root(app), p.key);
    const std::optional<store::Settings> saved = store::decode_settings(settings_file());
    ASSERT_TRUE(saved);
    p.check(*saved, app);
    ASSERT_TRUE(checks_file());
    if (p.key != "keep") {
      EXPECT_EQ(checks_file()->checks.size(), 8u);  // nothing stored goes with a settings press
    }
  }

  // An empty language on a Chinese system selects 中文 and speaks Cantonese; counts stay plural.
  {
    App app = fresh();
    app.system_zh = true;
    const El page = root(app);
    EXPECT_EQ(find(page, "language-0")->rare->a11y.toggled, 1);
    EXPECT_TRUE(shows(page, "8 個檢查，6 課。"));
    app.store.settings.language = "en";
    app.store.checks.resize(1);
    EXPECT_TRUE(shows(root(app), "1 checks, 6 lessons."));
  }
  // An unknown voice shows Warm senior without being rewritten.
  {
    App app = fresh();
    app.store.settings.voice = "gentle";
    const El page = root(app);
    EXPECT_EQ(find(page, "voice-0")->rare->a11y.toggled, 1);
    EXPECT_TRUE(shows(page, "Kind, and on your side."));
    EXPECT_EQ(app.store.settings.voice, "gentle");
  }
  // The trust row only while untrusted; its button hands the system settings link straight to
  // the system's opener (the transaction's web-and-mail policy would refuse it), and a failure
  // changes nothing on the page.
  {
    App app = fresh();
    EXPECT_FALSE(has(root(app), "trust"));
    app.trusted = false;
    EXPECT_TRUE(has(root(app), "trust"));
    // This desktop's opener takes web and mail links only: the settings link is refused, and the
    // refusal is dropped.
    auto launcher = std::make_shared<sys::native_ui::RecordingLauncher>();
    const auto previous = sys::native_ui::set_link_launcher(launcher);
    press(app, root(app), "trust");
    EXPECT_TRUE(app.settings_open);
    EXPECT_FALSE(app.toast);
    EXPECT_TRUE(launcher->launched().empty());
    sys::native_ui::set_link_launcher(previous);
  }
  // The two-step clear: armed (label and icon), then everything goes and the toast says so.
  {
    App app = fresh();
    press(app, root(app), "clear");
    EXPECT_TRUE(app.confirm_clear);
    EXPECT_EQ(checks_file()->checks.size(), 8u);
    const El armed = *find(root(app), "clear");
    EXPECT_TRUE(shows(armed, "Press again to clear"));
    EXPECT_EQ(armed.children_.size(), 2u);  // the Trash icon and the label
    press(app, armed);
    EXPECT_FALSE(app.confirm_clear);
    EXPECT_TRUE(checks_file()->checks.empty());
    EXPECT_TRUE(app.store.lessons().empty());
    EXPECT_EQ(app.toast->text, "Cleared");
    EXPECT_TRUE(shows(*find(root(app), "clear"), "Clear everything"));
  }
  // Leaving the page disarms the button, whatever the road: Back, a new check, or a check
  // opened from elsewhere.
  const std::function<void(App&)> roads[] = {
      [](App& a) { press(a, root(a), "back"); },
      [](App& a) { a.new_check(); },
      [](App& a) { a.open_check(a.store.checks[0].id); },
      [](App& a) { a.show_check(demo::clean_check()); },
  };
  for (const auto& leave : roads) {
    App app = fresh();
    press(app, root(app), "clear");
    leave(app);
    EXPECT_FALSE(app.settings_open);
    EXPECT_FALSE(app.confirm_clear);
    app.open_settings();
    press(app, root(app), "clear");
    EXPECT_EQ(checks_file()->checks.size(), 8u);  // one press back on the page deletes nothing
  }
}

// Each instant is read in its own zone offset: a summer check seen in winter keeps its clock time
// and its day.
TEST(Screens, DaylightSaving) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  const int64_t december = 1796221800;  // 2 December 2026, 09:30 in New York (UTC−5)
  const store::Zone zone{december, std::nullopt};
  const int64_t july_0905 = 1782997500;  // 2 July 2026, 09:05 in New York (UTC−4)
  const int64_t july_0030 = 1782966600;  // 2 July 2026, 00:30 in New York
  EXPECT_EQ(zone.clock(july_0905), "9:05");
  EXPECT_EQ(zone.day(july_0030, false), "2 Jul");
  EXPECT_EQ(zone.clock(july_0030), "0:30");
  EXPECT_EQ(zone.day(december - 3600, false), "Today");
  store::Check check;
  check.id = uint64_t(july_0905) * 1000;
  check.source = "Mail";
  EXPECT_EQ(check_view::title(check, zone, false), "Mail · 2 Jul 9:05");
  if (old_tz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace wrenly_app
