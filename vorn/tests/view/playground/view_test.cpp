// The playground's screen as a window measures it: the closed layout with and without the open
// bar, the open layout's columns, stage sizes and modes, and what the side column and the list
// show for the selected item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/view/playground/keycaps.h"
#include "vorn/src/view/playground/live.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::playground::view_test {
namespace {

using live::Live;
using live::Region;
using runtime::testing::box_of;
using runtime::types::Node;

struct ViewScene {
  std::string name;
  std::function<void(int&)> apply;
};
// The scenes have no apply function, so staging one doesn't alter the int model. The three names
// give two groups, cards and lists.
struct ViewSpec {
  std::string title = "View";
  std::function<int()> init = [] { return 0; };
  std::vector<ViewScene> scenes{{"cards/plain", nullptr}, {"cards/shadow", nullptr}, {"lists/long", nullptr}};
  std::function<bool(int&, el::tx::Tx&, double)> poll;
};

// A window over a model of type int whose application view is one text keyed "app"; staged
// scenes show the same view.
struct PlaygroundWindow {
  runtime::testing::Window w;
  Live<int>* live = nullptr;

  PlaygroundWindow(Playground<int> declaration, float width, float height) : w(width, height) {
    auto made = Live<int>::make(std::move(declaration), ViewSpec{}, true);
    // The raw pointer is taken before ownership moves into the window's runtime. The object itself
    // doesn't move, so the pointer stays good for as long as the runtime keeps the playground.
    live = made.get();
    w.rt->playground = std::move(made);
  }
  // Applies at time 0 against the window's own model. The effect shows in the nodes only after the
  // next measurement.
  void request(Request r) {
    live->requests.push_back(std::move(r));
    live->apply(w.rt->model, 0);
  }
  std::vector<Node> nodes() { return measured().nodes; }
  // The measurement; `app_reduce_motion` is the flag the application's view (or the staged
  // scene) read from its context.
  runtime::commit::Measured measured() {
    return w.measure([this](runtime::cx::Cx& cx) {
      // Written each time the view is built, so a test must measure first and read the flag
      // afterwards.
      app_reduce_motion = cx.reduce_motion;
      return el::text("app").key("app");
    });
  }
  bool app_reduce_motion = false;
};

// Returns the first match as a pointer into the caller's vector, so it is good only while that
// vector lives and isn't replaced. Null means that no node has the key.
const Node* keyed(const std::vector<Node>& nodes, std::string_view key) {
  for (const Node& n : nodes)
    if (n.key && *n.key == key) return &n;
  return nullptr;
}
// Goes by is_stage rather than by prefix: keys such as "playground-stage-controls" and
// "playground-stage-ring" begin alike but don't end in a number.
const Node* stage_of(const std::vector<Node>& nodes) {
  for (const Node& n : nodes)
    if (n.key && is_stage(*n.key)) return &n;
  return nullptr;
}
// box_of gives left, top, right and bottom; this turns them into left, top, width and height. The
// side column from 936 to 1200 comes out as 264 wide.
std::array<float, 4> rect(const Node& n) {
  const auto b = box_of(n);
  return {b[0], b[1], b[2] - b[0], b[3] - b[1]};
}
// Accepts null and nodes without text, so a missing element shows up as a readable mismatch
// instead of a crash.
std::string text_of(const Node* n) { return n && n->text ? n->text->content : std::string("<none>"); }

TEST(PlaygroundView, ClosedShowsTheApplicationAloneOrAboveTheOpenBar) {
  {
    // No bar was asked for, so closed means that the application's view is the root itself, with
    // no wrapper around it.
    PlaygroundWindow pw(Playground<int>{}, 400, 300);
    const std::vector<Node> nodes = pw.nodes();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().key, std::optional<std::string>("app")) << "without the bar the tree is the app's";
    EXPECT_FALSE(keyed(nodes, "playground-open"));
  }
  const shortcuts::parse::Shortcut chord = shortcuts::parse::Shortcut::from_str("ctrl+shift+p").value();
  struct Case {
    float height;
    bool toggle;
    bool windowed;
    float app_height;
    bool shows_chord;
  } cases[] = {
      {300, false, true, 274, false},
      {20, false, true, 0, false},  // never a negative height
      // The chord shows only where the playground's own key route takes it.
      {300, true, true, 274, false},
      {300, true, false, 274, true},
  };
  // The bar takes 26 points: 300 leaves 274 for the application. At 20 there is less than the bar
  // needs and the application gets 0.
  for (const Case& c : cases) {
    Playground<int> declaration;
    declaration.with_open_bar();
    if (c.toggle) declaration.toggle(chord);
    PlaygroundWindow pw(std::move(declaration), 400, c.height);
    pw.live->windowed = c.windowed;
    const std::vector<Node> nodes = pw.nodes();
    ASSERT_TRUE(keyed(nodes, "playground-closed"));
    EXPECT_EQ(rect(*keyed(nodes, "app"))[3], c.app_height) << c.height;
    EXPECT_TRUE(keyed(nodes, "playground-open"));
    // Found by its wording since the test has no key for it. The "3" is the number of scenes in
    // ViewSpec.
    const auto status = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) {
      return n.text && n.text->content.find("stor") != std::string::npos;
    });
    ASSERT_NE(status, nodes.end());
    EXPECT_EQ(status->text->content, c.shows_chord ? "3 stories \u00b7 " + view::keycaps(chord) : "3 stories")
        << c.toggle << c.windowed;
  }
}

TEST(PlaygroundView, OpenColumnsAndTheStageSize) {
  // size_choice 0 is the whole area and 1 the first declared size, so 3 is one past Tablet. The
  // mode is left undeclared when empty.
  struct Case {
    const char* name;
    uint32_t size_choice;
    std::optional<stage::Stage> mode;
    std::array<float, 2> stage;
  } cases[] = {
      {"the whole area", 0, std::nullopt, {734, 800}},
      {"a named size, not clamped", 1, std::nullopt, {390, 844}},
      {"fill ignores the named size", 1, stage::Stage::Fill, {734, 800}},
      {"a choice past the list is the window", 3, std::nullopt, {734, 800}},
  };
  for (const Case& c : cases) {
    Playground<int> declaration;
    declaration.size("Phone", 390, 844).size("Tablet", 820, 1180);
    if (c.mode) declaration.stage("cards/plain", *c.mode);
    PlaygroundWindow pw(std::move(declaration), 1200, 800);
    pw.request({Request::Open{std::string("cards/plain")}});
    pw.request({Request::StageSize{c.size_choice}});
    const std::vector<Node> nodes = pw.nodes();
    const Node* stage = stage_of(nodes);
    // The widths add up to the window: a list of 200, a divider of 1, the stage of 734, another
    // divider of 1 and the side of 264 make 1200. The named size keeps its height of 844 although
    // the window is 800 high.
    ASSERT_TRUE(stage) << c.name;
    EXPECT_EQ(rect(*stage)[2], c.stage[0]) << c.name;
    EXPECT_EQ(rect(*stage)[3], c.stage[1]) << c.name;
    EXPECT_EQ(rect(*keyed(nodes, "app"))[2], c.stage[0]) << c.name;
    // The columns and the 7-point edges centred on the dividers.
    EXPECT_EQ(rect(*keyed(nodes, "playground-side")), (std::array<float, 4>{936, 0, 264, 800})) << c.name;
    // The first divider spans 200 to 201, so its middle is 200.5 and an edge 7 wide starts at 197.
    // The second spans 935 to 936 and gives 932 in the same way.
    EXPECT_EQ(rect(*keyed(nodes, "playground-sidebar-edge")), (std::array<float, 4>{197, 0, 7, 800})) << c.name;
    EXPECT_EQ(rect(*keyed(nodes, "playground-side-edge")), (std::array<float, 4>{932, 0, 7, 800})) << c.name;
    // The list gets what is left of the height after 108 points for the parts around it.
    EXPECT_EQ(rect(*keyed(nodes, "playground-list"))[3], 800 - 108) << c.name;
  }
}

TEST(PlaygroundView, AScrollStageGivesItsContentTheWidthLessTheMargin) {
  // The margin takes 48 of the width in total: 300 leaves 252. A width of 40 is less than the
  // margin, and the content gets 0 rather than a negative width.
  for (const auto& [size, content] : std::vector<std::pair<float, float>>{{300, 252}, {40, 0}}) {
    Playground<int> declaration;
    declaration.stage("lists/long", stage::Stage::Scroll).size("Narrow", size, 500);
    PlaygroundWindow pw(std::move(declaration), 1200, 800);
    pw.request({Request::Open{std::string("lists/long")}});
    pw.request({Request::StageSize{1}});
    const std::vector<Node> nodes = pw.nodes();
    ASSERT_TRUE(keyed(nodes, "playground-margin"));
    EXPECT_EQ(rect(*keyed(nodes, "app"))[2], content) << size;
  }
}

// Apply records where the shown content begins (the application's paste handler is looked up
// there): inside the closed playground's column, on a filling stage, and past a scroll stage's
// margin box.
TEST(PlaygroundView, ApplyRecordsTheNodeTheShownContentBeginsAt) {
  struct Case {
    const char* name;
    bool open;
    bool scroll;
  } cases[] = {{"closed with the bar", false, false}, {"filling stage", true, false}, {"scroll stage", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Playground<int> declaration;
    declaration.with_open_bar();
    if (c.scroll) declaration.stage("lists/long", stage::Stage::Scroll);
    PlaygroundWindow pw(std::move(declaration), 1200, 800);
    // The scroll case needs the scene that was declared as scrolling; the other open case takes
    // one with no declared stage.
    if (c.open) pw.request({Request::Open{std::string(c.scroll ? "lists/long" : "cards/plain")}});
    *pw.w.view = [](runtime::cx::Cx&) { return el::text("app").key("app"); };
    // This test goes through a real commit instead of the measuring helper, since stage_node is
    // recorded there. The view has to be in place and the application marked dirty beforehand.
    pw.w.rt->app.dirty = true;
    pw.w.rt->commit(pw.w.rt->transaction());
    const std::vector<Node>& nodes = pw.w.rt->tree.nodes;
    // Checked before the index is used: a stale or unset stage_node would otherwise read past the
    // nodes.
    ASSERT_LT(pw.live->stage_node, nodes.size());
    EXPECT_EQ(nodes[pw.live->stage_node].key, std::optional<std::string>("app"));
  }
}

TEST(PlaygroundView, SideColumnFollowsTheSelectedItemAndTheRegion) {
  Playground<int> declaration;
  declaration.trigger("cards/plain", U'x', "Shake", [](int&, stage::Play<int>&) {});
  // Twelve variants go past what the digits 1 to 9 can choose, so the column is expected to show
  // nine, with keys numbered 0 to 8.
  for (int i = 0; i < 12; ++i) declaration.variant("cards/plain", "V" + std::to_string(i + 1), [](int&) {});
  PlaygroundWindow pw(std::move(declaration), 1200, 800);
  pw.request({Request::Open{std::string("cards/plain")}});
  pw.request({Request::Variant{2}});

  std::vector<Node> nodes = pw.nodes();
  // Nodes are listed parent first, so the one after the title's box is its first text, the group
  // "cards".
  EXPECT_EQ(text_of(keyed(nodes, "playground-title") ? &nodes[keyed(nodes, "playground-title") - nodes.data() + 1]
                                                     : nullptr),
            "cards");
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(keyed(nodes, "playground-variant-" + std::to_string(i))) << i;
  EXPECT_FALSE(keyed(nodes, "playground-variant-9")) << "digit keys reach nine variants";
  // The r button is there although only x was declared: a scene can be replayed without a trigger
  // of its own.
  EXPECT_TRUE(keyed(nodes, "playground-trigger-r"));
  EXPECT_TRUE(keyed(nodes, "playground-trigger-x"));
  EXPECT_TRUE(keyed(nodes, "playground-motion-0")) << "the item with a trigger has the badge";
  EXPECT_FALSE(keyed(nodes, "playground-motion-1"));
  // Variant{2} chose the third entry, counted from zero, and its fill must set it apart from its
  // neighbour.
  EXPECT_NE(keyed(nodes, "playground-variant-2")->visual.fill, keyed(nodes, "playground-variant-1")->visual.fill);

  struct Case {
    Region region;
    const char* hint;
    bool ring;
  } cases[] = {
      {Region::List,
       "\u2191\u2193\u00a0stories\u00a0\u00b7 \u2190\u2192\u00a0groups\u00a0\u00b7 /\u00a0filter\u00a0\u00b7 "
       "Tab\u00a0controls\u00a0\u00b7 Esc\u00a0back",
       false},
      {Region::Stage, "Keys go to the story\u00a0\u00b7 Esc\u00a0stories", true},
      {Region::Side, "\u2191\u2193\u00a0controls\u00a0\u00b7 1\u20139\u00a0variants\u00a0\u00b7 Esc\u00a0stories", false},
  };
  for (const Case& c : cases) {
    // Set directly, without a request: the hint and the ring have to follow the field at the next
    // measurement. The ring is drawn only while the stage has the keyboard.
    pw.live->region = c.region;
    nodes = pw.nodes();
    EXPECT_EQ(text_of(keyed(nodes, "playground-hint")), c.hint);
    EXPECT_EQ(keyed(nodes, "playground-stage-ring") != nullptr, c.ring);
  }
}

// The window has one motion scene, so the stage's switch reduces motion through the window's flag
// while the stage shows; closing the playground hands the window its own preference back.
TEST(PlaygroundView, TheStagesReduceMotionSwitchReachesTheWindowWhileTheStageShows) {
  PlaygroundWindow pw(Playground<int>{}, 1200, 800);
  pw.request({Request::Open{std::string("cards/plain")}});
  // stage_reads is what the shown content finds in its context, window_reduces what the
  // measurement reports for the window. The steps build on one another: closing gives false for
  // both, and opening again brings the switch back as it was left.
  struct Step {
    Request request;
    bool stage_reads, window_reduces;
  } steps[] = {
      {{Request::ReduceMotion{false}}, false, false},
      {{Request::ReduceMotion{true}}, true, true},
      {{Request::Close{}}, false, false},
      {{Request::Open{std::nullopt}}, true, true},
      {{Request::ReduceMotion{false}}, false, false},
  };
  for (Step& step : steps) {
    pw.request(step.request);
    // Has to come before the two checks, because measuring is what refreshes app_reduce_motion.
    const bool window_reduces = pw.measured().reduce_motion;
    EXPECT_EQ(pw.app_reduce_motion, step.stage_reads) << step.request.kind.index();
    EXPECT_EQ(window_reduces, step.window_reduces) << step.request.kind.index();
  }
}

// The list's rows are one memo: reused while nothing they show changed, and built again, never
// shown stale, when the selection, the keyboard region, the folds or the filter move.
TEST(PlaygroundView, TheRowsAreBuiltAgainOnlyWhenWhatTheyShowChanged) {
  PlaygroundWindow pw(Playground<int>{}, 1200, 800);
  pw.request({Request::Open{std::string("cards/plain")}});
  // Gives the address of the built rows. Comparing addresses tells reuse from rebuilding even
  // where the rows would look the same; null means that they haven't been built.
  const auto built = [&]() -> const memo::Built* {
    const auto entry = pw.w.rt->tree.memo.entries.find(memo::MemoKey("playground-rows"));
    return entry == pw.w.rt->tree.memo.entries.end() ? nullptr : entry->second.built.get();
  };
  // The item rows shown, the filled one marked with a star.
  const auto shown = [&] {
    std::string out;
    for (const Node& n : pw.nodes()) {
      // The prefix is 16 characters long, so what follows is the item's index. A fill that isn't
      // fully transparent marks the selected row.
      if (!n.key || !n.key->starts_with("playground-item-")) continue;
      out += n.key->substr(16) + (n.visual.fill.a > 0 ? "* " : " ");
    }
    return out;
  };
  EXPECT_EQ(shown(), "0* 1 2 ");
  const memo::Built* last = built();
  ASSERT_TRUE(last);
  // shown measures the window, which is what would rebuild the rows, so it has to run before the
  // address is compared.
  EXPECT_EQ(shown(), "0* 1 2 ");
  EXPECT_EQ(built(), last) << "nothing changed: the rows are reused";

  std::vector<Node> nodes = pw.nodes();
  const color::Color list_fill = keyed(nodes, "playground-item-0")->visual.fill;
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* rows;
  } steps[] = {
      {"select", [&] { pw.request({Request::Select{1}}); }, "0 1* 2 "},
      {"the stage takes the keyboard", [&] { pw.live->region = Region::Stage; }, "0 1* 2 "},
      {"fold", [&] { pw.request({Request::Fold{"cards", FoldAction::Fold}}); }, "2 "},
      {"unfold and filter", [&] {
         pw.request({Request::Fold{"cards", FoldAction::Unfold}});
         pw.live->controls.filter.replace_text("shadow");
       }, "1 "},  // the folded group's header kept the selection
  };
  // The steps build on one another. Focusing the stage gives the same text as the step before, so
  // only the new address shows that the rows were rebuilt. After the fold no item has a star,
  // because the selection moved to the header.
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(shown(), step.rows) << step.what;
    EXPECT_NE(built(), last) << step.what;
    last = built();
  }
  nodes = pw.nodes();
  EXPECT_NE(keyed(nodes, "playground-item-1")->visual.fill, list_fill) << "grey while the stage has the keyboard";
}

// The chrome around the stage is made of memos too: each is built again, never shown stale, when
// what it shows changes.
TEST(PlaygroundView, TheChromeIsBuiltAgainWhenWhatItShowsChanged) {
  Playground<int> declaration;
  // A named size is needed here, as without one there is no size button to read.
  declaration.size("Phone", 390, 844);
  PlaygroundWindow pw(std::move(declaration), 1200, 800);
  pw.request({Request::Open{std::string("cards/plain")}});
  const auto shown = [&] {
    const std::vector<Node> nodes = pw.nodes();
    // Steps n nodes on from the keyed one, relying on children following their parent in the list.
    // For the title, 1 is the group and 2 the leaf. The key must exist, since the pointer is moved
    // before text_of can test it.
    const auto after = [&](std::string_view key, size_t n) { return text_of(keyed(nodes, key) + n); };
    const Node* motion = keyed(nodes, "playground-reduce-motion");
    const Node* theme = keyed(nodes, "playground-theme");
    return fmt::format("motion={} theme={} size={} footer={} edges={},{} side={} title={}",
                       motion->visual.fill.a > 0 ? "on" : "off", theme->cold->label.value_or("-"),
                       after("playground-size", 1), rect(*keyed(nodes, "playground-stage-controls"))[2],
                       rect(*keyed(nodes, "playground-sidebar-edge"))[0], rect(*keyed(nodes, "playground-side-edge"))[0],
                       rect(*keyed(nodes, "playground-side"))[2], after("playground-title", 2));
  };
  // The footer's width is the list's, and the edges start at 197 and 932 with the default columns
  // of 200 and 264.
  EXPECT_EQ(shown(), "motion=off theme=Light appearance size=Window footer=200 edges=197,932 side=264 title=plain");
  struct Step {
    std::function<void()> change;
    const char* shows;
  } steps[] = {
      {[&] { pw.request({Request::ReduceMotion{true}}); },
       "motion=on theme=Light appearance size=Window footer=200 edges=197,932 side=264 title=plain"},
      {[&] { pw.request({Request::Appearance{true}}); },
       "motion=on theme=Dark appearance size=Window footer=200 edges=197,932 side=264 title=plain"},
      {[&] { pw.request({Request::StageSize{1}}); },
       "motion=on theme=Dark appearance size=Phone footer=200 edges=197,932 side=264 title=plain"},
      {[&] { pw.live->controls.list_width = 300; },
       "motion=on theme=Dark appearance size=Phone footer=300 edges=297,932 side=264 title=plain"},
      {[&] { pw.live->controls.side_width = 300; },
       "motion=on theme=Dark appearance size=Phone footer=300 edges=297,896 side=300 title=plain"},
      {[&] { pw.request({Request::Select{1}}); },
       "motion=on theme=Dark appearance size=Phone footer=300 edges=297,896 side=300 title=shadow"},
  };
  // Changes add up from step to step, and each text differs from the last in the parts that depend
  // on the change. A list of 300 moves its edge to 297; a side of 300 starts at 900 with its
  // divider at 899, which puts that edge at 896.
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(shown(), step.shows);
  }
}

TEST(PlaygroundView, ListRowsAndTheEmptyLines) {
  Playground<int> declaration;
  PlaygroundWindow pw(std::move(declaration), 1200, 800);
  // Opens without a name, so the first item is shown and the list stands unfiltered with its three
  // items.
  pw.request({Request::Open{std::nullopt}});
  std::vector<Node> nodes = pw.nodes();
  for (const char* key : {"playground-item-0", "playground-item-1", "playground-item-2", "playground-back",
                          "playground-filter", "playground-stage-controls", "playground-theme",
                          "playground-reduce-motion"})
    EXPECT_TRUE(keyed(nodes, key)) << key;
  EXPECT_FALSE(keyed(nodes, "playground-size")) << "no named sizes, no size button";

  // No scene name contains this text, so the item rows go and a line of text takes their place.
  pw.live->controls.filter.replace_text("zzz");
  nodes = pw.nodes();
  EXPECT_FALSE(keyed(nodes, "playground-item-0"));
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const Node& n) { return text_of(&n) == "No matches"; }));
}

}  // namespace
}  // namespace vorn::playground::view_test
