/*
 * Exercises Live, which holds a playground's state, and prepare, which decides whether to build
 * one. The helpers make a fixed set of eight items from five scenes and three declared pages, so
 * tests can refer to items by index. Requests are pushed onto Live's list and take effect when
 * apply runs with the application's model and a time; tests then read Live's fields directly. A
 * staged scene works on its own TestModel, separate from the application's, and several tests
 * check that the application's stays untouched. Timed steps run later, through tick or the staged
 * scene's run.
 */
#include "vorn/src/view/playground/live.h"

#include "vorn/src/view/playground/attach.h"
#include "vorn/tests/services/prefs/prefs_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::playground::live {
namespace {

// Each field shows which callback reached the model: scene is set by a scene's apply, variant by a
// variant's function and presses by triggers and side keys, while typing is read back by a typing
// test.
struct TestModel {
  std::string scene;
  std::string variant;
  int presses = 0;
  bool typing = false;
};

struct TestScene {
  std::string name;
  std::function<void(TestModel&)> apply;
};

// Live takes the scenes, the init function and the optional poll from a spec like this one. An
// empty poll is allowed, and most tests leave it so.
struct TestSpec {
  std::string title = "Test";
  std::function<TestModel()> init = [] { return TestModel{}; };
  std::vector<TestScene> scenes;
  std::function<bool(TestModel&, el::tx::Tx&, double)> poll;
};

// Records what the story was told: the variant it was made for, the keys fired in order and how
// often it was left. A state made anew has count and left at zero, which is how tests tell it from
// an old one.
struct CounterState {
  int count = 0;
  uint32_t variant = 0;
  std::vector<char32_t> fired;
  int left = 0;
};

// The methods are const because one shared story object serves its instances; what changes lives
// in the CounterState passed in.
class CounterStory : public TypedStory<TestModel, CounterState> {
 public:
  CounterState make(const TestModel&, uint32_t variant) const override { return CounterState{0, variant, {}, 0}; }
  el::El view(CounterState&, runtime::cx::Cx&) const override { return el::group(); }
  void trigger(CounterState& state, char32_t key, double) const override { state.fired.push_back(key); }
  void leave(CounterState& state) const override { ++state.left; }
  // Lists x before r on purpose for the tests: Live's own list is expected to put r first.
  std::vector<std::pair<char32_t, std::string>> triggers() const override { return {{U'x', "Twice"}, {U'r', "Restart"}}; }
  std::vector<std::string> variants() const override { return {"Small", "Large"}; }
};

TestSpec test_spec() {
  TestSpec spec;
  // The index of a name here is its item index. "home" is both a scene of its own (3) and the
  // group of "home/Lessons" (2), so lookups and folds must keep the two apart.
  for (const char* name : {"cards/plain", "cards/shadow", "home/Lessons", "home", "settings/account"})
    spec.scenes.push_back({name, [name = std::string(name)](TestModel& m) { m.scene = name; }});
  return spec;
}

// Items: scenes 0 to 4 as above, pages 5 "about", 6 "counter" (a story), 7 "accent/set".
Playground<TestModel> test_declaration() {
  Playground<TestModel> declaration;
  declaration.page("about", [](const TestModel&, runtime::cx::Cx&) { return el::group(); });
  declaration.story("counter", std::make_shared<CounterStory>());
  declaration.page("accent/set", [](const TestModel&, runtime::cx::Cx&) { return el::group(); });
  declaration.variant("cards/plain", "Dense", [](TestModel& m) { m.variant = "Dense"; });
  // Names the scene by its leaf alone. It adds to the same scene as the line before, so
  // "cards/plain" has two variants: choice 0 is Dense and choice 1 is Loose.
  declaration.variant("plain", "Loose", [](TestModel& m) { m.variant = "Loose"; });
  // An r trigger takes the place of the plain replay and runs when the scene is staged in an open
  // playground; presses then counts its runs.
  declaration.trigger("cards/plain", U'r', "Restart", [](TestModel& m, stage::Play<TestModel>&) { ++m.presses; });
  declaration.trigger("cards/plain", U'x', "Twice", [](TestModel&, stage::Play<TestModel>&) {});
  return declaration;
}

std::unique_ptr<Live<TestModel>> test_live(Playground<TestModel> declaration = test_declaration()) {
  return Live<TestModel>::make(std::move(declaration), test_spec(), true);
}

// Queues the requests in order and applies them in one call, so a later request sees the effect of
// an earlier one. The default time of 1 is the due time that the tests expect of a step queued by
// Open.
void apply_requests(Live<TestModel>& live, TestModel& app, std::vector<Request> requests, double now = 1) {
  for (Request& r : requests) live.requests.push_back(std::move(r));
  live.apply(app, now);
}

TEST(Gather, ListsGroupsInOrderAskedThenAsFirstSeen) {
  auto plain = test_live();
  // The groups in first-seen order are cards, home, Scenes, settings, Pages and accent, which
  // happens to leave the item indices ascending.
  EXPECT_EQ(plain->order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  Playground<TestModel> declaration = test_declaration();
  // Naming one group moves its items 5 and 6 to the front. The groups not named follow in their
  // usual order, and the indices themselves don't change.
  declaration.groups({"Pages"});
  auto pages_first = test_live(std::move(declaration));
  EXPECT_EQ(pages_first->order, (std::vector<size_t>{5, 6, 0, 1, 2, 3, 4, 7}));
}

TEST(FindIn, LeafThenCaseThenSlug) {
  auto live = test_live();
  // "home-lessons" matches the slug of "home/Lessons", while "Home-Lessons" finds nothing, so a
  // slug has to be given in lower case although a leaf may be in any case. "home" finds the scene
  // of that name, not the first item of the group.
  const std::pair<const char*, std::optional<size_t>> cases[] = {
      {"Lessons", 2}, {"LESSONS", 2}, {"home-lessons", 2}, {"Home-Lessons", std::nullopt}, {"home", 3},
      {"cards/shadow", 1}, {"COUNTER", 6},
  };
  for (const auto& [name, item] : cases) EXPECT_EQ(live->find_in(name, live->order), item) << name;
}

// Flattens the rows to text: a header becomes its path, "@" and the index of its first item, and
// an item becomes its index. "cards@0" therefore stays the same whether or not its items are
// shown.
std::vector<std::string> describe_rows(const Live<TestModel>& live) {
  std::vector<std::string> out;
  for (const tree::Row& row : live.rows()) {
    if (const auto* h = std::get_if<tree::Row::Header>(&row.kind)) out.push_back(h->path + "@" + std::to_string(h->first));
    else out.push_back(std::to_string(std::get<tree::Row::Item>(row.kind).index));
  }
  return out;
}

TEST(Rows, FoldsHideAndFiltersShow) {
  auto live = test_live();
  live->open = true;
  live->fold("cards", FoldAction::Fold);
  // The header of the folded group remains, and only its items 0 and 1 are missing.
  const std::vector<std::string> folded{"cards@0", "home@2", "2", "Scenes@3", "3", "settings@4", "4",
                                        "Pages@5", "5", "6", "accent@7", "7"};
  EXPECT_EQ(describe_rows(*live), folded);
  // A filter of blanks alone counts as no filter, so the folds still apply.
  live->controls.filter.replace_text("   ");
  EXPECT_EQ(describe_rows(*live), folded);
  // Each word has to occur somewhere in the name, in any order: "accent/set" matches as well as
  // "settings/account", though it has the words the other way round.
  live->controls.filter.replace_text("set acc");
  EXPECT_EQ(describe_rows(*live), (std::vector<std::string>{"settings@4", "4", "accent@7", "7"}));
  // Matching ignores case and shows items 0 and 1 despite the fold. The fold itself is kept for
  // when the filter is cleared.
  live->controls.filter.replace_text("CARDS");
  EXPECT_EQ(describe_rows(*live), (std::vector<std::string>{"cards@0", "0", "1"}));
  EXPECT_EQ(live->folds, std::vector<std::string>{"cards"});
}

TEST(Settle, MovesTheSelectionToTheOutermostFoldedHeader) {
  auto live = test_live();
  live->open = true;
  live->selected = 1;
  live->fold("cards", FoldAction::Fold);
  // Item 1 is now hidden, so settle selects its group's header. The item index stays at 1 beside
  // it; selected_group, when set, is what marks the header as selected.
  live->settle();
  EXPECT_EQ(live->selected_group, "cards");
  EXPECT_EQ(live->selected, 1u);
}

TEST(Refold, CallsTheSaverOnlyOnChange) {
  Playground<TestModel> declaration = test_declaration();
  std::vector<std::vector<std::string>> saved;
  // The saver receives the whole list of folds, not the change. It writes to a local of the test
  // by reference, so that local must outlive its use by live.
  declaration.folds.saver = [&](const std::vector<std::string>& list) { saved.push_back(list); };
  auto live = test_live(std::move(declaration));
  live->fold("cards", FoldAction::Fold);
  // Folding a folded group changes nothing and saves nothing, as does the second Unfold below:
  // five calls give three saves.
  live->fold("cards", FoldAction::Fold);
  live->fold("home", FoldAction::Toggle);
  live->fold("cards", FoldAction::Unfold);
  live->fold("cards", FoldAction::Unfold);
  EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"cards"}, {"cards", "home"}, {"home"}}));
}

// Numbers in a request count from one, while variant_choice counts from zero: "2" stores 1. Names
// match in any case, and a refused number leaves the choice as it was.
TEST(OpenAt, ChoosesVariantsByNumberOrName) {
  auto live = test_live();
  // item is the entry of variant_choice to look at afterwards, and choice is the value expected
  // there. For the unknown story, item 0 stands in to show that nothing was written.
  struct Case {
    std::optional<std::string> story, variant;
    std::optional<std::string> error;
    size_t item;
    uint32_t choice;
  };
  const Case cases[] = {
      {"counter", "2", std::nullopt, 6, 1},
      {"counter", "small", std::nullopt, 6, 0},
      {"counter", "0", "no variant \"0\" of \"counter\"; it has: Small, Large", 6, 0},
      {"counter", "99", "no variant \"99\" of \"counter\"; it has: Small, Large", 6, 0},
      {"home", "1", "\"home\" has no variants", 3, 0},
      {"nosuch", std::nullopt,
       "no story \"nosuch\" in the playground; it has: cards/plain, cards/shadow, home/Lessons, home, "
       "settings/account, about, counter, accent/set",
       0, 0},
      {std::nullopt, "2", std::nullopt, 0, 1},  // the selected item
  };
  for (const Case& c : cases) {
    // The cases share one Live, so the choices are cleared first; otherwise the 1 stored by the
    // first case would show up in the refused ones. The selection is not reset: open_at leaves it
    // at item 0, which the last case relies on.
    std::fill(live->variant_choice.begin(), live->variant_choice.end(), 0);
    const auto result = live->open_at(c.story, c.variant);
    EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.error) << c.story.value_or("-");
    EXPECT_EQ(live->variant_choice[c.item], c.choice) << c.story.value_or("-");
  }
}

TEST(Apply, OpenStagesTheFirstItemAndRunsItsReplayTrigger) {
  auto live = test_live();
  TestModel app;
  // With no name, Open takes the selected item, here item 0. The staged model comes from init,
  // then the scene's apply, then the chosen variant.
  apply_requests(*live, app, {{Request::Open{}}});
  ASSERT_TRUE(live->open);
  ASSERT_TRUE(live->staged);
  EXPECT_EQ(live->staged->model.scene, "cards/plain");
  EXPECT_EQ(live->staged->model.variant, "Dense");  // choice 0 is the first variant
  // Opening queues the r trigger at the time given to apply but doesn't run it; presses changes
  // when the staged scene is run below.
  ASSERT_EQ(live->staged->queue.size(), 1u);
  EXPECT_EQ(live->staged->queue[0].due, 1.0);
  EXPECT_EQ(live->triggers(), (std::vector<std::pair<char32_t, std::string>>{{U'r', "Restart"}, {U'x', "Twice"}}));

  el::tx::Tx tx;
  EXPECT_TRUE(live->staged->run(tx, live->stage_keys, 1));
  EXPECT_EQ(live->staged->model.presses, 1);
  EXPECT_EQ(live->states(app).get<TestModel>().presses, 1);  // handlers reach the staged model

  apply_requests(*live, app, {{Request::Variant{1}}});
  EXPECT_EQ(live->staged->model.variant, "Loose");
  // There are two variants, so choice 2 is past the end and the request is ignored.
  apply_requests(*live, app, {{Request::Variant{2}}});
  EXPECT_EQ(live->staged->model.variant, "Loose");

  // The generation goes up when the stage is built anew. Closing and opening again within one
  // apply must add exactly one.
  const uint32_t generation = live->stage_generation;
  apply_requests(*live, app, {{Request::Close{}}, {Request::Open{}}});
  EXPECT_EQ(live->staged->model.variant, "Dense");  // the choice went back to the first
  EXPECT_EQ(live->stage_generation, generation + 1);
  EXPECT_EQ(&live->states(app).get<TestModel>(), &live->staged->model);

  // Once closed, the same lookup hands out the application's own model again, by address. The
  // playground's Controls can still be found through it.
  apply_requests(*live, app, {{Request::Close{}}});
  EXPECT_EQ(&live->states(app).get<TestModel>(), &app);
  EXPECT_EQ(&live->states(app).get<Controls>(), &live->controls);
  EXPECT_EQ(app.presses, 0);
}

TEST(Apply, OpenNamesAnItemAndStoriesKeepTheirOwnState) {
  auto live = test_live();
  TestModel app;
  apply_requests(*live, app, {{Request::Open{"counter"}}});
  EXPECT_EQ(live->selected, 6u);
  // A story has no staged model. It gets an instance with a state of its own, and the r trigger
  // has already been fired on it by the time apply returns.
  EXPECT_FALSE(live->staged);
  ASSERT_NE(live->selected_instance(), nullptr);
  // Held by reference across the next apply to prove that the instance survives a change of
  // selection.
  CounterState& state = live->states(app).get<CounterState>();
  EXPECT_EQ(state.fired, std::vector<char32_t>{U'r'});
  EXPECT_EQ(live->key_state(app), nullptr);
  EXPECT_EQ(live->triggers(), (std::vector<std::pair<char32_t, std::string>>{{U'r', "Restart"}, {U'x', "Twice"}}));

  apply_requests(*live, app, {{Request::Select{5}}});
  EXPECT_EQ(state.left, 1);  // the instance stays, told it was left
  EXPECT_TRUE(live->triggers().empty());  // a plain page has no trigger buttons
  // Choosing a variant starts the story again through make, so the state is fetched anew rather
  // than read through the old reference. left is back at 0 and r has been fired once on the new
  // state.
  apply_requests(*live, app, {{Request::Select{6}}, {Request::Variant{1}}});
  const CounterState& fresh = live->states(app).get<CounterState>();
  EXPECT_EQ(fresh.variant, 1u);
  EXPECT_EQ(fresh.left, 0);
  EXPECT_EQ(fresh.fired, std::vector<char32_t>{U'r'});
}

TEST(Apply, OpenAtReportsARefusalAndStillOpens) {
  auto live = test_live();
  TestModel app;
  ::testing::internal::CaptureStderr();
  apply_requests(*live, app, {{Request::OpenAt{"counter", "0"}}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: Tx::open_playground_at: no variant \"0\" of \"counter\"; it has: Small, Large\n");
  EXPECT_TRUE(live->open);
  EXPECT_EQ(live->selected, 6u);
}

// A Fold request goes through apply and is dropped while the filter has text, as the rows then
// don't follow the folds. The first Toggle is applied with an empty filter and folds "cards".
TEST(Apply, FoldIsIgnoredWhileFiltering) {
  auto live = test_live();
  TestModel app;
  apply_requests(*live, app, {{Request::Open{}}, {Request::SelectGroup{"cards"}}, {Request::Fold{"cards", FoldAction::Toggle}}});
  EXPECT_EQ(live->folds, std::vector<std::string>{"cards"});
  live->controls.filter.replace_text("x");
  apply_requests(*live, app, {{Request::Fold{"home", FoldAction::Toggle}}});
  EXPECT_EQ(live->folds, std::vector<std::string>{"cards"});
}

TEST(Make, DropsEntriesItCannotUse) {
  Playground<TestModel> declaration = test_declaration();
  // Neither entry stops make from succeeding: each is reported on standard error and left out, so
  // the two triggers of "cards/plain" are what remains in scene_triggers.
  declaration.trigger("nowhere", U'z', "Z", [](TestModel&, stage::Play<TestModel>&) {});
  declaration.trigger("home", U'/', "Slash", [](TestModel&, stage::Play<TestModel>&) {});
  ::testing::internal::CaptureStderr();
  auto live = test_live(std::move(declaration));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: the playground has a trigger, side column or stage for \"nowhere\", which isn't one of AppSpec::scenes\n"
            "vorn: the playground has a trigger on \"/\", which no element key can carry\n");
  EXPECT_EQ(live->scene_triggers.size(), 2u);
}

// Returns whether the focus differs from the one seen last. Losing the focus counts as a change
// once, and a repeat of the same value doesn't.
TEST(SeeFocus, ReportsChanges) {
  auto live = test_live();
  EXPECT_TRUE(live->see_focus("a/b"));
  EXPECT_FALSE(live->see_focus("a/b"));
  EXPECT_TRUE(live->see_focus(std::nullopt));
  EXPECT_FALSE(live->see_focus(std::nullopt));
}

TEST(Typing, AsksAboutTheModelOnTheStage) {
  Playground<TestModel> declaration = test_declaration();
  declaration.typing_test = [](const TestModel& m) { return m.typing; };
  auto live = test_live(std::move(declaration));
  TestModel app;
  // The application's model says it is typing throughout, so the two false answers show that this
  // model is not the one asked.
  app.typing = true;
  EXPECT_FALSE(live->typing(app));  // closed
  apply_requests(*live, app, {{Request::Open{}}});
  EXPECT_FALSE(live->typing(app));  // the staged model is not typing
  live->staged->model.typing = true;
  EXPECT_TRUE(live->typing(app));
}


// The comparison is with the exact text: "00", " 0" and "false" don't hide the playground, nor
// does an empty or unset variable.
TEST(HiddenByEnv, OnlyTheTextZero) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"0", true}, {"1", false}, {"00", false}, {"", false}, {" 0", false}, {"false", false}, {std::nullopt, false},
  };
  for (const auto& [value, hidden] : cases) {
    prefs_test::EnvGuard env("VORN_PLAYGROUND", value);
    EXPECT_EQ(hidden_by_env(), hidden) << value.value_or("unset");
  }
}

// A result without an error can still hold a null pointer, which means that no playground is
// attached. On screen, a declaration is enough unless the environment hides it; naming a story
// overrides that. Headless, the story option has to be given.
TEST(Prepare, AttachesOnlyWhereItMay) {
  struct Case {
    const char* what;
    bool declared;
    // Two levels of optional: the outer one is empty when the option wasn't given, and the inner
    // one is empty when it was given without a name. The last case is the latter and still
    // attaches.
    StoryOption story;
    bool windowed;
    std::optional<std::string> env;
    bool attached;
  };
  const Case cases[] = {
      {"no declaration", false, std::optional<std::string>("counter"), true, std::nullopt, false},
      {"on screen", true, std::nullopt, true, std::nullopt, true},
      {"on screen, hidden", true, std::nullopt, true, "0", false},
      {"named, hidden", true, std::optional<std::string>("counter"), true, "0", true},
      {"headless without the option", true, std::nullopt, false, std::nullopt, false},
      {"headless with it", true, std::optional<std::string>(), false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The folder variables are unset as well, so that the cases don't pick up preferences from the
    // environment the tests run in.
    prefs_test::EnvGuard playground("VORN_PLAYGROUND", c.env), prefs_dir("VORN_PREFS_DIR", std::nullopt),
        root("VORN_DIRS_ROOT", std::nullopt), home("HOME", std::nullopt);
    std::optional<Playground<TestModel>> declaration;
    if (c.declared) declaration = test_declaration();
    auto live = prepare(std::move(declaration), test_spec(), c.story, std::nullopt, c.windowed, "app");
    ASSERT_TRUE(live) << c.what;
    EXPECT_EQ(*live != nullptr, c.attached) << c.what;
    if (*live && c.story) {
      // An attached playground with the option starts with one queued Open, holding the name or
      // nothing; it takes effect at the first apply.
      EXPECT_EQ((*live)->requests, std::vector<Request>{{Request::Open{*c.story}}}) << c.what;
    }
  }
}

// Names are checked while preparing, so a bad one comes back as an error instead of being reported
// later by apply.
TEST(Prepare, ARefusedStoryOrVariantIsTheError) {
  auto missing = prepare(std::optional(test_declaration()), test_spec(), StoryOption(std::optional<std::string>("nosuch")),
                         std::nullopt, false, "app");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("no story \"nosuch\" in the playground; it has: cards/plain, "));
  auto variant = prepare(std::optional(test_declaration()), test_spec(), StoryOption(std::optional<std::string>("counter")),
                         std::optional<std::string>("0"), false, "app");
  ASSERT_FALSE(variant);
  EXPECT_EQ(variant.error(), "no variant \"0\" of \"counter\"; it has: Small, Large");
  auto large = prepare(std::optional(test_declaration()), test_spec(), StoryOption(std::optional<std::string>("counter")),
                       std::optional<std::string>("2"), false, "app");
  ASSERT_TRUE(large && *large);
  // The choice is stored before any request has been applied: "2" has already become 1 for item 6.
  EXPECT_EQ((*large)->variant_choice[6], 1u);
}

TEST(Prepare, OnScreenWidthsComeFromPreferencesUnlessDeclared) {
  prefs_test::TempDir folder;
  prefs_test::EnvGuard prefs_dir("VORN_PREFS_DIR", folder.dir.string()), playground("VORN_PLAYGROUND", std::nullopt);
  // The file sits in a subfolder named like the last argument of prepare, "app". The stored 236.4
  // is expected back as a whole 236.
  prefs_test::write_file_text(folder.dir / "app" / "prefs.json", R"({"playground_sidebar_w": 236.4})");
  auto from_prefs = prepare(std::optional(test_declaration()), test_spec(), std::nullopt, std::nullopt, true, "app");
  ASSERT_TRUE(from_prefs && *from_prefs);
  EXPECT_EQ((*from_prefs)->controls.list_width, 236.0f);

  Playground<TestModel> own = test_declaration();
  int saves = 0;
  // Declaring a saver alone is enough to turn the preferences off: the width is the default 200
  // although the file still says 236.4, and saves go to the declared function.
  own.widths.saver = [&](float, float) { ++saves; };
  auto declared = prepare(std::optional(std::move(own)), test_spec(), std::nullopt, std::nullopt, true, "app");
  ASSERT_TRUE(declared && *declared);
  EXPECT_EQ((*declared)->controls.list_width, 200.0f);
  (*declared)->controls.save_widths();
  EXPECT_EQ(saves, 1);
}


TEST(Tick, RunsStepsAndThePollOnTheStagedModelOnly) {
  Playground<TestModel> declaration = test_declaration();
  // The trigger has two parts: presses goes up at once, and a key is typed 0.2 later by a step
  // that it queues itself. That makes the key due at 1.2 when the scene opens at 1.
  declaration.trigger("cards/shadow", U'r', "Type", [](TestModel& m, stage::Play<TestModel>& play) {
    ++m.presses;
    play.after(0.2, [](TestModel&, stage::Play<TestModel>& later) { later.key(edit::keys::KeyEvent::text("a")); });
  });
  TestSpec spec = test_spec();
  int polls = 0;
  spec.poll = [&](TestModel& m, el::tx::Tx&, double) {
    ++polls;
    return m.scene == "cards/shadow";
  };
  // Built without test_live because that helper always takes the plain test_spec, which has no
  // poll.
  auto live = Live<TestModel>::make(std::move(declaration), spec, true);
  TestModel app;
  el::tx::Tx tx;
  EXPECT_FALSE(live->tick(tx, 0.5));  // closed: nothing runs
  EXPECT_EQ(polls, 0);
  apply_requests(*live, app, {{Request::Open{"shadow"}}}, 1);
  EXPECT_TRUE(live->wants_tick());
  EXPECT_TRUE(live->tick(tx, 1));
  EXPECT_EQ(live->staged->model.presses, 1);
  EXPECT_EQ(polls, 1);
  // The key's step isn't due at 1, so the list is still empty. take_stage_keys hands the keys
  // over, while stage_key_count goes on counting those already taken.
  EXPECT_TRUE(live->take_stage_keys().empty());
  live->tick(tx, 1.2);
  EXPECT_EQ(live->take_stage_keys().size(), 1u);
  EXPECT_EQ(live->stage_key_count, 1u);
  EXPECT_EQ(app.presses, 0);
}

TEST(SideKey, OffersKeysToTheSelectedSideAndKeepsLeft) {
  Playground<TestModel> declaration = test_declaration();
  // The handler claims Up alone but counts each key it is offered, so presses tells how many
  // reached it.
  declaration.side("cards/plain", Side<TestModel>{Side<TestModel>::WithKeys{
                                      {}, [](TestModel& m, const edit::keys::KeyEvent& e, el::tx::Tx&) {
                                        m.presses += 10;
                                        return std::holds_alternative<edit::keys::key::Up>(e.key);
                                      }}});
  auto live = test_live(std::move(declaration));
  TestModel app;
  el::tx::Tx tx;
  EXPECT_FALSE(live->side_key(edit::keys::KeyEvent{edit::keys::key::Up{}}, tx));  // closed
  apply_requests(*live, app, {{Request::Open{}}});
  EXPECT_TRUE(live->side_key(edit::keys::KeyEvent{edit::keys::key::Up{}}, tx));
  EXPECT_FALSE(live->side_key(edit::keys::KeyEvent{edit::keys::key::Down{}}, tx));
  // The handler answers false for Left, yet side_key reports it as taken. The handler was still
  // offered it: Up, Down and Left make 30, and the key sent while closed added nothing.
  EXPECT_TRUE(live->side_key(edit::keys::KeyEvent{edit::keys::key::Left{}}, tx));
  EXPECT_EQ(live->staged->model.presses, 30);
}


TEST(Apply, SelectingWhileClosedStagesWithoutSteps) {
  auto live = test_live();
  TestModel app;
  // Staging doesn't need the playground open, but the replay step is left out until it is. "home"
  // declares no trigger, so its list holds the built-in Replay.
  apply_requests(*live, app, {{Request::Select{3}}});
  ASSERT_TRUE(live->staged);
  EXPECT_EQ(live->staged->model.scene, "home");
  EXPECT_TRUE(live->staged->queue.empty());
  EXPECT_FALSE(live->open);
  EXPECT_EQ(live->triggers(), (std::vector<std::pair<char32_t, std::string>>{{U'r', "Replay"}}));

  apply_requests(*live, app, {{Request::Open{}}});
  const uint32_t generation = live->stage_generation;
  live->controls.filter.replace_text("less");
  // While open, a further Open is ignored whole, so even the unknown name has no effect and the
  // stage isn't rebuilt.
  apply_requests(*live, app, {{Request::Open{}}, {Request::Open{"nosuch"}}});  // already open: nothing
  EXPECT_EQ(live->stage_generation, generation);
  // Closing also clears the filter and returns the keyboard to the list, ready for the next
  // opening.
  apply_requests(*live, app, {{Request::Toggle{}}});
  EXPECT_FALSE(live->open);
  EXPECT_EQ(live->controls.filter.text(), "");
  EXPECT_EQ(live->region, Region::List);
}

TEST(Apply, FoldedByDefaultRevealsTheOpenedItemAndLoadsSavedFolds) {
  Playground<TestModel> declaration = test_declaration();
  declaration.folded_by_default = true;
  // With folded_by_default the stored list names open groups instead of folded ones. "nowhere"
  // matches no group and is dropped: it doesn't appear in what is saved.
  declaration.folds.loader = [] { return std::vector<std::string>{"home", "nowhere"}; };
  std::vector<std::vector<std::string>> saved;
  declaration.folds.saver = [&](const std::vector<std::string>& list) { saved.push_back(list); };
  auto live = test_live(std::move(declaration));
  EXPECT_EQ(live->folds.size(), 6u);  // every group, until the loader runs
  TestModel app;
  // The loader leaves "home" open, and the opened item lies in "cards", which is unfolded to
  // reveal it. Four of the six groups stay folded, and one save records the two open ones.
  apply_requests(*live, app, {{Request::Open{"shadow"}}});
  // The saved list names the open groups; revealing "cards" opened it as well.
  EXPECT_EQ(live->folds, (std::vector<std::string>{"Scenes", "settings", "Pages", "accent"}));
  EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"cards", "home"}}));
  EXPECT_FALSE(live->selected_group);
}


TEST(StageMode, LastDeclaredForAScene) {
  Playground<TestModel> declaration = test_declaration();
  // "plain" is the leaf of "cards/plain", so both calls concern item 0 and the later one, Fill,
  // wins.
  declaration.stage("cards/plain", stage::Stage::Scroll).stage("plain", stage::Stage::Fill).stage("home", stage::Stage::Scroll);
  // Side columns go the other way: with two declared for "home", the first one, Staged, is the one
  // found.
  declaration.side("home", Side<TestModel>{Side<TestModel>::Staged{}}).side("home", Side<TestModel>{Side<TestModel>::WithApp{}});
  auto live = test_live(std::move(declaration));
  // Items with nothing declared are Fixed and have no side, and so is an index past the end such
  // as 99: both lookups must cope with a selection that names no item.
  const std::tuple<size_t, stage::Stage, bool> cases[] = {
      {0, stage::Stage::Fill, false}, {1, stage::Stage::Fixed, false}, {3, stage::Stage::Scroll, true},
      {5, stage::Stage::Fixed, false}, {6, stage::Stage::Fixed, false}, {99, stage::Stage::Fixed, false},
  };
  for (const auto& [item, mode, has_side] : cases) {
    live->selected = item;
    EXPECT_EQ(live->stage_mode(), mode) << item;
    EXPECT_EQ(live->selected_side() != nullptr, has_side) << item;
  }
  live->selected = 3;
  EXPECT_TRUE(std::holds_alternative<Side<TestModel>::Staged>(live->selected_side()->form));
}

}  // namespace
}  // namespace vorn::playground::live
