// Tooling queries over the node list: key-path suffixes, finding elements, pick reads and the
// help text listed for an element.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/tests/media/video/fake_platform.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

// The model every runtime here is built around. Pick callbacks append to it, so the vector keeps
// both how many answers came and what each one was; an empty entry records an answer that found
// nothing, which differs from no answer at all.
struct ElementsModel {
  std::vector<std::optional<std::string>> answers;
};

// Two roots drawn over each other (b on top), the second with a child row.
std::unique_ptr<ModelRuntime<ElementsModel>> drawn_window() {
  // At pixel scale 1 points and device pixels coincide, so the boxes below can be compared with
  // results without conversion.
  auto rt = ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  // Cleared here so that a test can tell whether the call it makes sets the flag again.
  rt->app.dirty = false;
  // Boxes are x, y, width, height, and a parent is an index into this same list. The row spans 60
  // to 70 on both axes, inside main/b, while main/a and main/b overlap between 50 and 100.
  const std::vector<std::tuple<const char*, std::optional<size_t>, std::array<float, 4>>> nodes{
      {"main/a", std::nullopt, {0, 0, 100, 100}}, {"main/b", std::nullopt, {50, 50, 100, 100}},
      {"main/b/#3/row", 1, {60, 60, 10, 10}}};
  for (const auto& [path, parent, box] : nodes) {
    types::Node n;
    n.path = path;
    // The key is the last path segment, so "main/b/#3/row" gets the key "row".
    n.key = std::string(std::string_view(path).substr(std::string_view(path).rfind('/') + 1));
    n.parent = parent;
    // Ids run from 1 in list order, one above the node's index.
    n.id = vorn_motion::props::NodeId{rt->tree.nodes.size() + 1};
    rt->tree.nodes.push_back(std::move(n));
    // Boxes and opacities are matched to nodes by index, so one entry of each has to be pushed for
    // each node, in the same order.
    rt->drawn.boxes.push_back(box);
    rt->drawn.opacity.push_back(1);
  }
  return rt;
}

// Index segments such as "#3" are skipped in the path but kept in the query: "main/#0/list/#3/row"
// reads as "main/list/row" and so ends in "list/row", while the query "#3/row" finds nothing to
// match. "#x" is no index, so it stays an ordinary segment and can be matched. A query longer than
// the path fails.
TEST(Elements, KeyedSuffixPassesOverIndexSegmentsOfThePathOnly) {
  struct Case {
    const char *path, *query;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"main/#0/list/#3/row", "list/row", true},
                                         {"main/#0/list/#3/row", "#3/row", false},
                                         {"main/list/row", "row", true},
                                         {"row", "list/row", false},
                                         {"main/#x/row", "#x/row", true},
                                         {"main/list/rows", "list/row", false}})
    EXPECT_EQ(elements::keyed_suffix(c.path, c.query), c.match) << c.path << " ~ " << c.query;
}

TEST(Elements, FindAimsAtTheCentreOfTheDrawnBox) {
  auto rt = drawn_window();
  // main/b starts at 50 and is 100 wide and high, so its centre is 50 + 100 / 2 = 100 on both
  // axes.
  EXPECT_EQ(elements::find(*rt, "b"), (std::array<float, 2>{100, 100}));
  // The "#3" between the two keys is passed over, and the centre of the row is 60 + 10 / 2 = 65.
  EXPECT_EQ(elements::find(*rt, "b/row"), (std::array<float, 2>{65, 65}));
  EXPECT_EQ(elements::find(*rt, "nothing"), std::nullopt);
  // Dropping the last box leaves node 2 without an entry in the drawn list, and find has to notice
  // that the index runs past its end.
  rt->drawn.boxes.pop_back();  // matched but never drawn
  EXPECT_EQ(elements::find(*rt, "row"), std::nullopt);
}

// Each case puts one read through a fresh window and compares the whole list of answers, so a
// missing answer and a doubled one both fail.
TEST(PickReads, TheTopMostDrawnElementAnswersOnce) {
  struct Case {
    const char* name;
    std::array<float, 2> point;
    std::optional<std::string> selector;
    bool transparent_b;
    bool include_transparent;
    std::optional<std::string> picked;
  };
  // The point (75, 75) lies in main/a and main/b but outside the row, which ends at 70; (65, 65)
  // lies in all three. The point (10, 10) is in main/a alone, so a scope of "b" leaves nothing to
  // pick there.
  const std::vector<Case> cases{
      {"overlap: the later drawn wins", {75, 75}, std::nullopt, false, false, "main/b"},
      {"a child drawn above its parent", {65, 65}, std::nullopt, false, false, "main/b/#3/row"},
      {"scope leaves out what lies outside", {10, 10}, "b", false, false, std::nullopt},
      {"transparent is passed over", {75, 75}, std::nullopt, true, false, "main/a"},
      {"unless asked for", {75, 75}, std::nullopt, true, true, "main/b"},
      {"over nothing", {300, 300}, std::nullopt, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = drawn_window();
    // Index 1 is main/b. Its row keeps opacity 1, but the points used with this flag do not touch
    // the row.
    if (c.transparent_b) rt->drawn.opacity[1] = 0;
    el::tx::Tx tx;
    el::PickRead read;
    read.selector = c.selector;
    read.point = c.point;
    read.include_transparent = c.include_transparent;
    // The callback sits in a shared, optional holder, so copies of the read refer to one callback.
    // The answer is noted in the model through the states handed to it, with an empty value when
    // nothing was picked.
    read.callback = Rc<std::optional<el::PickRead::Answer>>::make(
        [](states::States& s, const std::optional<elements::Picked>& p, el::tx::Tx&) {
          s.get<ElementsModel>().answers.push_back(p ? std::optional<std::string>(p->path) : std::nullopt);
        });
    tx.pick_reads.push_back(read);
    tx.pick_reads.push_back(read);  // the same shared callback: answered once
    rt->run_pick_reads(tx);
    // Comparing with a list of exactly one entry also covers the case over nothing: the callback
    // still runs, with an empty pick.
    EXPECT_EQ(rt->model.answers, (std::vector<std::optional<std::string>>{c.picked}));
    // Answering marks the app dirty even when the pick was empty, because the callback may have
    // changed the model.
    EXPECT_TRUE(rt->app.dirty);
  }

  // A read queued by an answer waits for the next frame.
  auto rt = drawn_window();
  el::tx::Tx tx;
  el::PickRead again;
  // This holder has no callback in it; the read only has to be found in the right queue and is not
  // answered here.
  again.callback = Rc<std::optional<el::PickRead::Answer>>::make();
  el::PickRead first;
  first.callback = Rc<std::optional<el::PickRead::Answer>>::make(
      [again](states::States&, const std::optional<elements::Picked>&, el::tx::Tx& t) { t.pick_reads.push_back(again); });
  // Only the first read is in the transaction at the start. The second one enters it from inside
  // the first one's callback, while the reads are being run.
  tx.pick_reads.push_back(first);
  rt->run_pick_reads(tx);
  // The queue handed in ends up empty, and the read added during the run moves to the transaction
  // of the next frame's input. Running it in the same pass would let a callback that asks again
  // keep the pass going without end.
  EXPECT_TRUE(tx.pick_reads.empty());
  EXPECT_EQ(rt->frame_input.tx.pick_reads.size(), 1u);
}

// Explicit help is listed whatever the text is. Help filled from the element's own text is listed
// only when that text was cut short and is not concealed: uncut text would merely be repeated, and
// concealed text would be given away.
TEST(Elements, HelpFilledFromConcealedTextIsNeverListed) {
  struct Case {
    const char* name;
    bool filled_from_text, secure, elided;
    std::optional<std::string> help;
  };
  for (const Case& c : std::vector<Case>{{"explicit help", false, false, false, "hint"},
                                         {"explicit help on a secret", false, true, false, "hint"},
                                         {"filled help of shortened text", true, false, true, "hint"},
                                         {"filled help of a shortened secret", true, true, true, std::nullopt},
                                         {"filled help, nothing cut off", true, false, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto rt = drawn_window();
    types::Node& n = rt->tree.nodes[0];
    n.cold.deref_mut().help = "hint";
    // The first cold flag marks help that was filled in from the text, as opposed to help set by
    // hand.
    n.cold.deref_mut().cold_flags[0] = c.filled_from_text;
    n.cold.deref_mut().a11y.secure = c.secure;
    // A present range stands for text that was cut; without one the text counts as shown in full.
    if (c.elided) n.elided_range = {{0, 4}};
    EXPECT_EQ(elements::help_of(*rt, n), c.help);
  }
}

// A page holding one line of text, "Read the guide now": the link on "guide" goes to
// "https://guide", the highlight keyed "note" covers "now". The text node "page/card" is drawn
// at (20, 30) at pixel scale 2.
struct LinkedLine {
  std::unique_ptr<ModelRuntime<ElementsModel>> rt =
      ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::geist_text(), 400, 300, 2);

  LinkedLine() {
    rt->app.dirty = false;
    // Starts from an empty list so that "page" is index 0 and "page/card" index 1, which the
    // parent link and the boxes below rely on.
    rt->tree.nodes.clear();
    for (const char* path : {"page", "page/card"}) {
      types::Node n;
      n.path = path;
      // For "page" there is no slash: rfind gives npos, adding 1 wraps to 0, and the whole path
      // becomes the key.
      n.key = std::string(std::string_view(path).substr(std::string_view(path).rfind('/') + 1));
      n.id = vorn_motion::props::NodeId{rt->tree.nodes.size() + 1};
      // The first node stays a root, and the one after it becomes its child.
      if (!rt->tree.nodes.empty()) n.parent = 0;
      rt->tree.nodes.push_back(std::move(n));
    }
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = "Read the guide now";
    // Ranges are byte offsets into the content with the end left out: "guide" takes bytes 9 to 13,
    // so its end is 14, and "now" takes 15 to 17, so its end is 18.
    spec->rare.deref_mut().links.push_back({.url = "https://guide", .start = 9, .end = 14});
    spec->rare.deref_mut().highlights.push_back({.key = "note", .start = 15, .end = 18});
    // The layout is made from the same content and font as the spec set on the node, so the byte
    // ranges of link and highlight hold in it too.
    text::LayoutRequest r;
    r.text = spec->content;
    r.font = spec->font;
    // Has to equal the runtime's pixel scale, since caret positions come out in device pixels and
    // are halved to reach points.
    r.scale = 2;
    r.cached = false;
    types::Node& card = rt->tree.nodes[1];
    card.text_layout = rt->text->layout_keyed(r);
    card.text = spec;
    // The page fills the window and the card spans 30 to 50 vertically, which gives the bounds
    // checked for a link's aim.
    rt->drawn.boxes = {{0, 0, 400, 300}, {20, 30, 300, 20}};
  }
  // The window x of the caret before byte `at`, from the layout's own caret geometry.
  float caret_x(uint32_t at) const {
    // The 20 is the left edge of the card's box in points. A caret at device pixel 80, for
    // example, lies at 20 + 80 / 2 = 60 in the window.
    return 20 + float(text::cursor::cursor_geometry({at}, *rt->tree.nodes[1].text_layout, 1).x0) / 2;
  }
};

TEST(Elements, FindAimsAtLinksAndHighlightsWhenNoElementIsNamed) {
  LinkedLine w;
  const auto link = elements::find(*w.rt, "https://guide");
  ASSERT_TRUE(link);
  // The aim is halfway between the carets at the two ends of the link; half a point is allowed for
  // rounding.
  EXPECT_NEAR((*link)[0], (w.caret_x(9) + w.caret_x(14)) / 2, 0.5f);
  EXPECT_GT((*link)[1], 30);
  EXPECT_LT((*link)[1], 50);

  // A highlight is named by its key, or by a selector ending in the node's path and its key.
  for (const char* query : {"note", "card/note", "page/card/note"}) {
    const auto mark = elements::find(*w.rt, query);
    ASSERT_TRUE(mark) << query;
    EXPECT_NEAR((*mark)[0], (w.caret_x(15) + w.caret_x(18)) / 2, 0.5f) << query;
  }
  // The part before the highlight's key has to be a suffix of the node's path, and "page/card"
  // does not end in "other".
  EXPECT_EQ(elements::find(*w.rt, "other/note"), std::nullopt);
  EXPECT_EQ(elements::find(*w.rt, "guide"), std::nullopt) << "a link is named by its whole target";

  // An element of that name answers first, and an undrawn one answers none at once.
  w.rt->tree.nodes[0].key = "note";
  // Only the key was changed and the path is still "page", so the key is enough for a match. The
  // answer is the centre of the 400 by 300 page, not of the highlight with the same name.
  EXPECT_EQ(elements::find(*w.rt, "note"), (std::array<float, 2>{200, 150}));
  w.rt->drawn.boxes.clear();
  EXPECT_EQ(elements::find(*w.rt, "note"), std::nullopt);
}

// A leaf counts as blank only if nothing set on it could show, now or in another state: a hover
// colour or being focusable already takes it off the list, although neither paints at rest.
TEST(Elements, BlankLeavesPaintNothingAtAll) {
  struct Case {
    const char* what;
    std::function<void(types::Node&)> change;
    bool blank;
  };
  // The transparent colour has white channels with alpha 0, so a test of the channels instead of
  // the alpha would take it for something visible.
  const color::Color clear{1, 1, 1, 0}, ink{0, 0, 0, 1};
  // A border needs both a width and a colour that shows. A fill whose alpha is not a number is not
  // taken for transparent, so its element is not reported as blank.
  const Case cases[] = {
      {"nothing set", [](types::Node&) {}, true},
      {"a fill", [&](types::Node& n) { n.visual.fill = ink; }, false},
      {"a fill that is not a number", [](types::Node& n) { n.visual.fill.a = NAN; }, false},
      {"a border of transparent colour", [&](types::Node& n) {
         n.visual.border_width = 2;
         n.visual.border_color = clear;
       }, true},
      {"a border", [&](types::Node& n) {
         n.visual.border_width = 2;
         n.visual.border_color = ink;
       }, false},
      {"a bottom border", [&](types::Node& n) {
         // The width is shared by the sides, and a colour for the bottom side alone is enough to
         // make the border count.
         n.visual.border_width = 2;
         n.visual.cold.deref_mut().border_bottom_color = ink;
       }, false},
      {"an outline only", [&](types::Node& n) { n.visual.cold.deref_mut().outline = el::Outline{ink, 1, 0}; }, false},
      {"a shadow", [&](types::Node& n) { n.visual.cold.deref_mut().shadows.push_back({.blur = 4, .color = ink}); }, false},
      {"a hover colour", [&](types::Node& n) { n.visual.hover_color = ink; }, false},
      {"focusable", [](types::Node& n) {
         auto f = Rc<el::focus::FocusSpec>::make();
         f->focusable = true;
         n.focus = f;
       }, false},
      {"a material", [](types::Node& n) { n.cold.deref_mut().attr_d = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rt = drawn_window();
    // Resets the visuals of all three nodes, so that the case's change to the row is the only
    // thing that can matter.
    for (types::Node& n : rt->tree.nodes) n.visual = {};
    c.change(rt->tree.nodes[2]);
    const auto blank = elements::blank_leaves(*rt);
    // main/a is a bare leaf, main/b a parent: only leaves are listed.
    EXPECT_TRUE(blank.contains("main/a"));
    EXPECT_FALSE(blank.contains("main/b"));
    EXPECT_EQ(blank.contains("main/b/#3/row"), c.blank);
  }
}

// The answer has three states: dark, light, or empty when the backdrop cannot be known from the
// fill.
TEST(Elements, BackdropDarkReadsTheBackdropsColour) {
  struct Case {
    const char* what;
    color::Color fill;
    bool frame, transparent;
    std::optional<bool> dark;
  };
  // An alpha of exactly 0.5 is not opaque enough to answer. A transparent window gives no answer
  // even over an opaque black fill, since what lies behind it shows through.
  const Case cases[] = {
      {"dark", {0.01f, 0.01f, 0.02f, 1}, false, false, true},
      {"light", {0.9f, 0.9f, 0.9f, 1}, false, false, false},
      {"half opaque exactly", {0, 0, 0, 0.5f}, false, false, std::nullopt},
      {"transparent window", {0, 0, 0, 1}, false, true, std::nullopt},
      {"under the drawn window frame", {0, 0, 0, 1}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rt = drawn_window();
    rt->output.transparent_window = c.transparent;
    // Normally the first node is the backdrop. When that node carries the frame's key, the one
    // after it is read instead.
    const size_t backdrop = c.frame ? 1 : 0;
    if (c.frame) {
      rt->tree.nodes[0].key = "vorn-frame";
      rt->tree.nodes[0].visual.fill = {1, 1, 1, 1};  // the frame's own colour is not the backdrop's
    }
    rt->tree.nodes[backdrop].visual.fill = c.fill;
    EXPECT_EQ(elements::backdrop_dark(*rt), c.dark);
  }
  // With no nodes there is no fill to read, so the answer is empty and the first node must not be
  // accessed.
  auto empty = drawn_window();
  empty->tree.nodes.clear();
  EXPECT_EQ(elements::backdrop_dark(*empty), std::nullopt);
}

TEST(Elements, TouchedTracksAreListedOnceAndByNodeIdOnceTheNodeLeft) {
  auto rt = drawn_window();
  auto& scene = rt->motion.scene;
  // The shared window leaves this index unfilled. It leads from a node id back to the node, and
  // through it to the path listed; id 99 is left out on purpose, so it is listed as "node:99".
  for (size_t i = 0; i < rt->tree.nodes.size(); ++i) rt->tree.node_index[rt->tree.nodes[i].id] = i;
  for (const types::Node& n : rt->tree.nodes) scene.insert_delayed(n.id, vorn_motion::scene::NodeInsert{}, false, 0);
  const vorn_motion::props::NodeId gone{99};
  scene.insert_delayed(gone, vorn_motion::scene::NodeInsert{}, false, 0);
  // One frame is run first, so the changes made below belong to the frame after it.
  scene.set_time(0);
  scene.frame();
  // These two properties are listed under the names "opacity" and "fill-color".
  const vorn_motion::props::PropId opacity{0}, fill{64};
  scene.set<float>(rt->tree.nodes[0].id, opacity, 3, 0.5f);
  scene.set<float>(rt->tree.nodes[0].id, opacity, 3, 0.25f);  // touched twice in one frame
  scene.set<color::Color>(gone, fill, 5, color::Color{1, 0, 0, 1});
  scene.set<color::Color>(rt->tree.nodes[1].id, fill, 5, color::Color{1, 0, 0, 1});
  // Set and then animated in the same frame, the track still gives one entry. Its last member is
  // true because the track is still under way after a sixtieth of a second, whereas the tracks
  // that were only set have false.
  scene.animate<color::Color>(rt->tree.nodes[1].id, fill, 5, color::Color{0, 0, 1, 1}, vorn_motion::spring::Spring{0.3f, 0});
  scene.set_time(1.0 / 60);
  scene.frame();
  using Triple = std::tuple<std::string, std::string_view, bool>;
  std::vector<Triple> listed;
  for (Triple& t : elements::touched_tracks(*rt))  // the entrances of the nodes run beside them
    if (std::get<1>(t) != "presence") listed.push_back(std::move(t));
  // The order is not that of the calls: the track of node 99 was set before that of main/b but is
  // listed after it.
  EXPECT_EQ(listed, (std::vector<Triple>{{"main/a", "opacity", false},
                                         {"main/b", "fill-color", true},
                                         {"node:99", "fill-color", false}}));
}

TEST(Elements, VideosListEveryShownVideoByKeyPath) {
  auto rt = drawn_window();
  video::testing::FakeScope platform;
  // The source is registered under the name the video is made with below. The size of 64 by 36
  // comes back in the snapshot.
  platform.fake->sources["clip"] = video::Meta{3.0, 1.0 / 30, video::Size{64, 36}};
  const auto playing = native_surface::NativeSurface::make();
  auto element = video::Shared::make({video::MediaSource::Kind::Path, "clip"}, {}, false, {.playing = true, .time = 1});
  playing.attach_video(element);
  playing.pull_video(5.0, nullptr);  // anchors at 5 s, media time 1 s
  // One second after the anchor at rate 1, the media time is 1 + (6 - 5) = 2 s.
  playing.pull_video(6.0, nullptr);
  const auto still = native_surface::NativeSurface::make();  // a surface with no video
  rt->tree.nodes[0].visual.cold.deref_mut().video = el::NativeSurface{playing.shared()};
  // A surface alone is not enough to be listed: main/b has one here, yet the result holds main/a
  // only.
  rt->tree.nodes[1].visual.cold.deref_mut().video = el::NativeSurface{still.shared()};
  const auto shown = elements::videos(*rt);
  ASSERT_EQ(shown.size(), 1u);
  const video::Snapshot& v = shown.at("main/a");
  EXPECT_EQ(v.state, video::Snapshot::State::Playing);
  EXPECT_DOUBLE_EQ(v.time, 2);
  EXPECT_EQ(v.rate, 1);
  EXPECT_EQ(v.size, (video::Size{64, 36}));
}


// A listed window at pixel scale 2: "app" (the root), "app/panel" (keyed, a child of the root),
// "app/#1" (unkeyed, role "text" with a label) and "app/late", which is in the tree but not yet
// in the motion scene.
struct ListedWindow {
  std::unique_ptr<ModelRuntime<ElementsModel>> rt =
      ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 2);

  ListedWindow() {
    rt->app.dirty = false;
    rt->tree.nodes.clear();
    add("app", "app", std::nullopt, {0, 0, 400, 300});
    // Boxes are given as left, top, right, bottom in points, so the panel is 200 by 100.
    add("app/panel", "panel", 0, {20, 10, 220, 110});
    add("app/#1", std::nullopt, 0, {20, 120, 120, 140});
    add("app/late", "late", 0, {0, 200, 50, 250});
    rt->tree.nodes[2].role = "text";
    rt->tree.nodes[2].cold.deref_mut().label = "Caption";
    // Stops one short of the end, which keeps "app/late" out of the scene. It therefore has to
    // stay the last node added.
    for (size_t i = 0; i + 1 < rt->tree.nodes.size(); ++i) {
      const types::Node& n = rt->tree.nodes[i];
      vorn_motion::scene::NodeInsert insert;
      if (n.parent) insert.parent = rt->tree.nodes[*n.parent].id;
      const auto& b = n.layout_result;
      // The scene takes x, y, width, height, so the corners are converted: {20, 10, 220, 110}
      // becomes {20, 10, 200, 100}.
      insert.rest = {b[0], b[1], b[2] - b[0], b[3] - b[1]};
      rt->motion.scene.insert_delayed(n.id, insert, false, 0);
    }
    rt->motion.scene.set_time(0);
    rt->motion.scene.frame();
  }

  void add(const char* path, std::optional<std::string> key, std::optional<size_t> parent, std::array<float, 4> box) {
    types::Node n;
    n.path = path;
    n.key = std::move(key);
    n.parent = parent;
    n.id = vorn_motion::props::NodeId{rt->tree.nodes.size() + 1};
    // The corners come first and the size is repeated in the last two places; both have to agree.
    n.layout_result = {box[0], box[1], box[2], box[3], 0, 0, box[2] - box[0], box[3] - box[1]};
    // Done before the push, while the size of the list is still the index the new node will get.
    rt->tree.node_index[n.id] = rt->tree.nodes.size();
    rt->tree.nodes.push_back(std::move(n));
  }

  // Marks the first three nodes drawn, with the paint records a pass would leave.
  void paint() {
    // The panel is drawn one point right of and below its layout position, so tests can tell a
    // drawn rectangle from a laid out one.
    rt->drawn.boxes = {{0, 0, 400, 300}, {21, 11, 200, 100}, {20, 120, 100, 20}};
    // One record for each drawn node, matched by index. Assigning anew wipes earlier changes, so
    // tests alter these records after calling this.
    rt->paint.inherited.assign(3, types::Inh{});
    rt->paint.inherited[1].opacity = 0.5f;
    rt->paint.inherited[1].scale = 1.5f;
    rt->paint.inherited[1].blur = 2;
  }

  const elements::ElementInfo* find(std::string_view path, const std::vector<elements::ElementInfo>& list) const {
    for (const auto& e : list)
      if (e.path == path) return &e;
    return nullptr;
  }
};

TEST(ElementList, ListsTheNodesTheSceneShowsWithTheirPaintRecords) {
  ListedWindow w;
  // Before any paint pass the presented rectangle and paint values stay.
  auto before = w.rt->elements();
  ASSERT_EQ(before.size(), 3u) << "a node not yet in the scene is not listed";
  EXPECT_EQ(before[1].rect, (elements::Rect{20, 10, 200, 100}));
  EXPECT_FLOAT_EQ(before[1].opacity, 1);
  EXPECT_FLOAT_EQ(before[1].sticky, 0);

  w.paint();
  const auto list = w.rt->elements();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(w.rt->elements().size(), list.size()) << "a pure query";
  const elements::ElementInfo& panel = list[1];
  EXPECT_EQ(panel.path, "app/panel");
  EXPECT_EQ(panel.key, "panel");
  EXPECT_EQ(panel.parent, 0u);
  EXPECT_EQ(panel.role, "group");
  EXPECT_EQ(panel.rect, (elements::Rect{21, 11, 200, 100})) << "where the paint pass drew it";
  EXPECT_EQ(panel.target, (elements::Rect{20, 10, 200, 100})) << "where layout put it";
  EXPECT_FLOAT_EQ(panel.opacity, 0.5f);
  EXPECT_FLOAT_EQ(panel.scale, 1.5f);
  EXPECT_FLOAT_EQ(panel.blur, 2);
  EXPECT_FALSE(panel.text);

  const elements::ElementInfo& caption = list[2];
  EXPECT_EQ(caption.path, "app/#1");
  EXPECT_FALSE(caption.key) << "an unkeyed element has a path only";
  EXPECT_EQ(caption.text, "Caption") << "a text-role element without text lists its label";
  EXPECT_EQ(caption.label, "Caption");
}

TEST(ElementList, VisibleIsTheRectangleCutByTheClipUnlessItFlies) {
  ListedWindow w;
  w.paint();
  // The clip is left, top, right, bottom. The panel begins at (21, 11) and is cut at (50, 40),
  // which leaves 29 by 29; the caption keeps 50 - 20 = 30 of its width. The clip is set on the
  // root and cuts its children.
  w.rt->paint.inherited[0].clip = {0, 0, 100, 80};  // device pixels: 50 × 40 points
  auto list = w.rt->elements();
  EXPECT_EQ(list[1].visible, (elements::Rect{21, 11, 29, 29}));
  EXPECT_EQ(list[2].visible, (elements::Rect{20, 120, 30, 0})) << "below the clip: no height, never negative";

  // Only the right edge is lost: the width returns to the full 200, while the bottom edge still
  // cuts the height to 29.
  w.rt->paint.inherited[0].clip[2] = NAN;  // a clip edge that is not a number leaves the rectangle's own
  EXPECT_EQ(w.rt->elements()[1].visible, (elements::Rect{21, 11, 200, 29}));

  w.rt->flights.launches.unclipped.push_back(w.rt->tree.nodes[1].id);  // carried by an element flight
  // The clip is still in place, so the full rectangle can only come from the node's id being in
  // the unclipped list.
  EXPECT_EQ(w.rt->elements()[1].visible, list[1].rect);
}

// Text can be concealed in three places, the text spec, the element or its input, and any one of
// them is enough.
TEST(ElementList, ConcealedTextListsNeitherTextNorSelection) {
  struct Case {
    const char* what;
    std::function<void(types::Node&)> conceal;
  };
  const Case cases[] = {
      {"secure text", [](types::Node& n) { n.text->secure = true; }},
      {"protected element", [](types::Node& n) { n.cold.deref_mut().a11y.secure = true; }},
      {"secure input", [](types::Node& n) {
         el::InputSpec spec;
         spec.flags[0] = 1;
         n.input = el::Owned<el::InputSpec>::make(std::move(spec));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedWindow w;
    w.paint();
    types::Node& n = w.rt->tree.nodes[2];
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = "hunter2";
    spec->selectable = true;
    n.text = spec;
    // Read once before concealing, which shows that the text would be listed and that its absence
    // afterwards is due to the case's change.
    EXPECT_EQ(w.rt->elements()[2].text, "hunter2");
    c.conceal(n);
    const auto e = w.rt->elements()[2];
    // This node has the role "text" and the label "Caption", yet the label does not step in for
    // text that is concealed.
    EXPECT_FALSE(e.text);
    EXPECT_FALSE(e.selected);
  }
}

TEST(ElementList, FlagsFollowTheRuntimeState) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> set;
    std::function<bool(const elements::ElementInfo&)> holds;
  };
  using Info = elements::ElementInfo;
  // Each case changes a painted window and then looks at the panel, index 1. Several set their
  // state on the root instead, to show that the panel takes it over from an ancestor.
  const Case cases[] = {
      {"sticky distance is never negative", [](Runtime& rt) { rt.paint.sticky_offsets = {0, -6, 0}; },
       [](const Info& e) { return e.sticky == 6; }},
      {"a virtual list container painting nothing is hidden from traces",
       [](Runtime& rt) { rt.tree.virtual_lists.emplace("app/panel", el::virtual_list::VirtualList{}); },
       [](const Info& e) { return e.trace_hidden; }},
      {"the same container with a fill is traced",
       [](Runtime& rt) {
         rt.tree.virtual_lists.emplace("app/panel", el::virtual_list::VirtualList{});
         rt.tree.nodes[1].visual.fill = {1, 0, 0, 1};
       },
       [](const Info& e) { return !e.trace_hidden && e.fill == color::Color{1, 0, 0, 1}; }},
      {"an inert element", [](Runtime& rt) { rt.tree.nodes[1].inert = true; }, [](const Info& e) { return e.inert; }},
      {"outside an open modal's reach",
       [](Runtime& rt) {
         // The reach holds one entry per node, by index. Here the panel's entry is 0, so it counts
         // as inert without its own flag being set.
         rt.focus.modal = 2;
         rt.focus.modal_reach = {1, 0, 1};
       },
       [](const Info& e) { return e.inert; }},
      {"inside an open modal's reach",
       [](Runtime& rt) {
         rt.focus.modal = 1;
         rt.focus.modal_reach = {1, 1, 1};
       },
       [](const Info& e) { return !e.inert; }},
      {"a focused focusable element with its ring",
       [](Runtime& rt) {
         auto f = Rc<el::focus::FocusSpec>::make();
         f->focusable = true;
         f->selected = true;
         rt.tree.nodes[1].focus = f;
         // Focus is held as a path, which has to equal the node's path for the element to count as
         // focused.
         rt.focus.path = "app/panel";
         rt.paint.focus_visible = true;
       },
       [](const Info& e) { return e.focusable && e.focused && e.focus_visible && e.item_selected; }},
      {"a focus highlight shows as full hover",
       [](Runtime& rt) {
         auto f = Rc<el::focus::FocusSpec>::make();
         f->highlight = color::Color{0, 0, 1, 1};
         rt.tree.nodes[1].focus = f;
         rt.focus.path = "app/panel";
         rt.paint.hover_focus = true;
       },
       [](const Info& e) { return e.hover == 1 && !e.focus_visible; }},
      {"an ancestor's scroll offset, scaled by its paint scale, is reported",
       [](Runtime& rt) {
         auto& s = rt.scrolling.states[rt.tree.nodes[0].id];
         s.painted_offset = 30;
         s.painted_offset_x = 4;
         // The offset is listed as x, y and multiplied by the scale: 4 × 2 = 8 and 30 × 2 = 60.
         rt.paint.inherited[0].scale = 2;
       },
       [](const Info& e) { return e.offset == std::array<float, 2>{8, 60} && !e.scrolling && !e.moving; }},
      {"a flung ancestor scroll", [](Runtime& rt) { rt.scrolling.states[rt.tree.nodes[0].id].velocity_y = 300; },
       [](const Info& e) { return e.scrolling && e.moving; }},
      {"an ancestor's moving growth track",
       [](Runtime& rt) {
         growth::GrowTrack t;
         // The track has a target it has not reached, which is what makes it count as growing.
         t.target = 40;
         rt.motion.grow_tracks[rt.tree.nodes[0].id] = t;
       },
       [](const Info& e) { return e.growing && !e.moving; }},
      {"an ancestor's moving stack", [](Runtime& rt) { rt.motion.stacks[rt.tree.nodes[0].id].moving = true; },
       [](const Info& e) { return e.moving && !e.growing; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedWindow w;
    w.paint();
    // Runs after the paint records were filled in, since filling them would undo a case's change
    // to them.
    c.set(*w.rt);
    const auto list = w.rt->elements();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(c.holds(list[1]));
  }
}

TEST(ElementList, LoopPhaseIsZeroUnderReducedMotionUnlessTheLoopPlaysOnce) {
  using namespace vorn_motion::looping;
  struct Case {
    const char* what;
    LoopKind kind;
    bool reduced;
    double phase;
  };
  const Case cases[] = {
      {"pulse", Pulse{0, 1}, false, 0.25},
      {"pulse, reduced motion", Pulse{0, 1}, true, 0.0},
      {"beats, reduced motion", Beats{}, true, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListedWindow w;
    w.paint();
    // The loop lasts 2 s and starts at 0, so at 0.5 s the phase is 0.5 / 2 = 0.25.
    LoopSpec spec{c.kind, 2.0, 0};
    w.rt->tree.nodes[1].cold.deref_mut().loop_spec = el::Owned<LoopSpec>::make(spec);
    w.rt->motion.loop_tracks[w.rt->tree.nodes[1].id] = LoopTrack::create(spec, 0);
    w.rt->clock.reduced_motion = c.reduced;
    // Only the clock is moved and no frame is run, so the phase is worked out from the scene's
    // time when the list is made.
    w.rt->motion.scene.set_time(0.5);
    const auto list = w.rt->elements();
    ASSERT_TRUE(list[1].loop_phase);
    EXPECT_DOUBLE_EQ(*list[1].loop_phase, c.phase);
    EXPECT_FALSE(list[2].loop_phase) << "no loop, no phase";
  }
}

// The result is a set of bits: an offset gives 1, opacity gives 4, and scale and frame give 3,
// which contains the offset's bit. Other attributes give 0, and so does a binding with a motion,
// because its value does not land at once.
TEST(ElementList, IntentComesFromBindingsThatLandAtOnce) {
  using live::Attribute;
  struct Case {
    Attribute attribute;
    bool animated;
    uint32_t bits;
  };
  const Case cases[] = {{Attribute::Opacity, false, 4}, {Attribute::Offset, false, 1}, {Attribute::Scale, false, 3},
                        {Attribute::Frame, false, 3},   {Attribute::FillColor, false, 0}, {Attribute::Blur, false, 0},
                        {Attribute::Trim, false, 0},    {Attribute::Scale, true, 0}};
  for (const Case& c : cases) {
    ListedWindow w;
    w.paint();
    live::Bound b;
    b.attribute = c.attribute;
    if (c.animated) b.motion = vorn_motion::spring::Spring{0.3f, 0};
    // Bound on the root, so that the panel can have these bits only through its ancestor.
    w.rt->tree.nodes[0].cold.deref_mut().live.push_back(b);
    EXPECT_EQ(elements::intent(w.rt->tree.nodes[0]), c.bits) << int(c.attribute) << " " << c.animated;
    EXPECT_EQ(w.rt->elements()[1].intent, c.bits) << "an ancestor's bits reach its descendants";
  }
}

TEST(ElementList, TextFlightsListTheirSourceAndCarryTheLandingElement) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
    ListedWindow w;
    w.paint();
    w.rt->clock.reduced_motion = reduced;
    flight::TextFlight f("from", "app/panel", {0, 0, 100, 20}, {0, 0, 50, 20}, {}, 2, 0);
    f.to = {20, 10, 200, 100};
    // The panel is drawn 1 point off the flight's destination. At half size that becomes 0.5, so
    // it is listed at 40 + 0.5 and 30 + 0.5, with its 200 by 100 halved to 100 by 50.
    f.rect = {40, 30, 100, 50};  // halfway there at half the size
    // This clip is in points, unlike the one in the paint records. From 40.5 to its right edge at
    // 60 there are 19.5 points left.
    f.clip = {0, 0, 60, 300};
    f.alpha_out = 0.25f;
    f.alpha_in = 0.75f;
    w.rt->flights.text.push_back(f);
    const auto list = w.rt->elements();
    // The three nodes keep their places, and the flight's source is added after them as an entry
    // without a node.
    ASSERT_EQ(list.size(), 4u);
    const elements::ElementInfo& landing = list[1];
    EXPECT_EQ(landing.rect, (elements::Rect{40.5f, 30.5f, 100, 50}));
    EXPECT_EQ(landing.visible, (elements::Rect{40.5f, 30.5f, 19.5f, 50})) << "cut by the flight's clip";
    EXPECT_TRUE(landing.moving && landing.revealing);
    // The flight's alpha replaces the painted opacity of 0.5; multiplying the two would give
    // 0.375.
    EXPECT_FLOAT_EQ(landing.opacity, 0.75f);

    const elements::ElementInfo& source = list[3];
    EXPECT_EQ(source.path, "flight-source/from");
    EXPECT_EQ(source.key, "flight-source/from");
    EXPECT_EQ(source.role, "text");
    // Under reduced motion the source stays at the rectangle it started from and only fades, while
    // the landing element is listed at the same place in both modes.
    EXPECT_EQ(source.rect, reduced ? (elements::Rect{0, 0, 100, 20}) : (elements::Rect{40, 30, 100, 50}));
    EXPECT_EQ(source.target, (elements::Rect{20, 10, 200, 100}));
    EXPECT_FLOAT_EQ(source.opacity, 0.25f);
    EXPECT_EQ(source.fill, (color::Color{0, 0, 0, 0}));
    EXPECT_TRUE(source.inert && source.moving && source.revealing);
    EXPECT_FALSE(source.parent);
  }
}

TEST(ElementList, LinksAndMarksFollowTheirTextElement) {
  LinkedLine w;
  // Without this the scene would show neither node, and the list would hold no elements, links or
  // marks.
  for (const types::Node& n : w.rt->tree.nodes)
    w.rt->motion.scene.insert_delayed(n.id, vorn_motion::scene::NodeInsert{}, false, 0);
  w.rt->motion.scene.set_time(0);
  w.rt->motion.scene.frame();
  auto f = Rc<el::focus::FocusSpec>::make();
  f->focusable = true;
  w.rt->tree.nodes[1].focus = f;
  w.rt->focus.path = "page/card";
  // An index into the links of the text that has focus; the focus path still names the text node
  // itself.
  w.rt->focus.focused_link = 0;
  w.rt->paint.focus_visible = true;
  w.rt->tree.nodes[1].text->rare.deref_mut().links[0].label = "The guide";

  auto list = w.rt->elements();
  // The two nodes come first, then the link, then the highlight. The parent of a link is the index
  // of its text element.
  ASSERT_EQ(list.size(), 4u);
  const elements::ElementInfo &card = list[1], &link = list[2], &mark = list[3];
  EXPECT_FALSE(card.focusable || card.focused || card.focus_visible) << "the link takes focus instead";
  // The path ends in the link's index, while the key is its target.
  EXPECT_EQ(link.path, "page/card#link-0");
  EXPECT_EQ(link.key, "https://guide");
  EXPECT_EQ(link.role, "link");
  EXPECT_EQ(link.text, "guide");
  EXPECT_EQ(link.label, "The guide");
  EXPECT_EQ(link.parent, 1u);
  EXPECT_TRUE(link.focused && link.focus_visible);
  EXPECT_NEAR(link.rect.x, w.caret_x(9), 0.5f);
  EXPECT_NEAR(link.rect.x + link.rect.w, w.caret_x(14), 0.5f);
  EXPECT_EQ(mark.path, "page/card#mark-0");
  EXPECT_EQ(mark.key, "note");
  EXPECT_EQ(mark.role, "mark");
  EXPECT_EQ(mark.text, "now");
  // A highlight has no label of its own here, so the text it covers serves as one. That is why
  // both disappear once the text is concealed.
  EXPECT_EQ(mark.label, "now");
  EXPECT_FLOAT_EQ(mark.radius, 4);
  EXPECT_FALSE(mark.focusable);

  // Concealed text: the link keeps its own label, the mark lists neither text nor label.
  w.rt->tree.nodes[1].cold.deref_mut().a11y.secure = true;
  list = w.rt->elements();
  EXPECT_FALSE(list[2].text);
  EXPECT_EQ(list[2].label, "The guide");
  EXPECT_FALSE(list[3].text || list[3].label);

  // A text element the scene does not show lists no links or marks either.
  LinkedLine unshown;
  // Only the page enters the scene, so it is the single entry, although the card still has its
  // text, its layout and a drawn box.
  unshown.rt->motion.scene.insert_delayed(unshown.rt->tree.nodes[0].id, vorn_motion::scene::NodeInsert{}, false, 0);
  unshown.rt->motion.scene.set_time(0);
  unshown.rt->motion.scene.frame();
  EXPECT_EQ(unshown.rt->elements().size(), 1u);
}

}  // namespace
}  // namespace vorn::runtime
