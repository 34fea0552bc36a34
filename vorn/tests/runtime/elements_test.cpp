// Tooling queries over the node list: key-path suffixes, finding elements, pick reads and the
// help text listed for an element.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/el/focus.h"
#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/text/cursor.h"
#include "vorn/src/text/text_system.h"
#include "vorn/src/runtime/elements/elements.h"
#include "vorn/tests/video/fake_platform.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/tests/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

// One entry for each answer, nullopt when nothing was picked, so a second answer or a missing one
// shows in the length.
struct ElementsModel {
  std::vector<std::optional<std::string>> answers;
};

// Two roots drawn over each other (b on top), the second with a child row.
std::unique_ptr<ModelRuntime<ElementsModel>> drawn_window() {
  auto rt = ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  // Cleared so that a test can see a later step set it.
  rt->dirty = false;
  // Path, parent index and drawn box as x, y, width, height. List order is drawing order, so
  // main/b covers main/a from (50, 50) to (100, 100), and the row lies on top of main/b.
  const std::vector<std::tuple<const char*, std::optional<size_t>, std::array<float, 4>>> nodes{
      {"main/a", std::nullopt, {0, 0, 100, 100}}, {"main/b", std::nullopt, {50, 50, 100, 100}},
      {"main/b/#3/row", 1, {60, 60, 10, 10}}};
  for (const auto& [path, parent, box] : nodes) {
    types::Node n;
    n.path = path;
    // The key is the last segment of the path: "main/b/#3/row" gives "row".
    n.key = std::string(std::string_view(path).substr(std::string_view(path).rfind('/') + 1));
    n.parent = parent;
    // Taken before the push, so ids run 1, 2, 3 for the indices 0, 1, 2.
    n.id = vorn_motion::props::NodeId{rt->nodes.size() + 1};
    // nodes, drawn_boxes and drawn_opacity are matched by index and must grow together.
    rt->nodes.push_back(std::move(n));
    rt->drawn_boxes.push_back(box);
    rt->drawn_opacity.push_back(1);
  }
  return rt;
}

TEST(Elements, KeyedSuffixPassesOverIndexSegmentsOfThePathOnly) {
  struct Case {
    const char *path, *query;
    bool match;
  };
  // A segment of "#" and digits is passed over in the path but taken literally in the query, so
  // "list/row" matches across "#3" while "#3/row" does not. "#x" is no index and counts as an
  // ordinary segment. Segments are compared whole, so "rows" is not "row", and a query longer than
  // the path fails.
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
  // The box starts at 50 and is 100 wide and high, so its centre is 50 + 100 / 2 = 100 on both
  // axes. The row gives 60 + 10 / 2 = 65.
  EXPECT_EQ(elements::find(*rt, "b"), (std::array<float, 2>{100, 100}));
  EXPECT_EQ(elements::find(*rt, "b/row"), (std::array<float, 2>{65, 65}));
  EXPECT_EQ(elements::find(*rt, "nothing"), std::nullopt);
  // This leaves three nodes and two boxes, so find has to check a node's index against the box
  // list before it reads a box.
  rt->drawn_boxes.pop_back();  // matched but never drawn
  EXPECT_EQ(elements::find(*rt, "row"), std::nullopt);
}

TEST(PickReads, TheTopMostDrawnElementAnswersOnce) {
  struct Case {
    const char* name;
    std::array<float, 2> point;
    std::optional<std::string> selector;
    bool transparent_b;
    bool include_transparent;
    std::optional<std::string> picked;
  };
  // The point (75, 75) lies in both roots but outside the row, which spans 60 to 70; (65, 65) lies
  // in all three boxes. The point (10, 10) is in main/a alone, so the selector "b" leaves nothing
  // to pick.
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
    // Index 1 is main/b. Its row keeps opacity 1, but does not reach the point these cases use.
    if (c.transparent_b) rt->drawn_opacity[1] = 0;
    el::tx::Tx tx;
    el::PickRead read;
    read.selector = c.selector;
    read.point = c.point;
    read.include_transparent = c.include_transparent;
    // The callback sits in a shared cell, so both copies of the read queued below refer to the
    // same one.
    read.callback = Rc<std::optional<el::PickRead::Answer>>::make(
        [](states::States& s, const std::optional<elements::Picked>& p, el::tx::Tx&) {
          s.get<ElementsModel>().answers.push_back(p ? std::optional<std::string>(p->path) : std::nullopt);
        });
    tx.pick_reads.push_back(read);
    tx.pick_reads.push_back(read);  // the same shared callback: answered once
    rt->run_pick_reads(tx);
    // A miss is answered too: the callback runs once with no element, and the list holds a single
    // nullopt.
    EXPECT_EQ(rt->model.answers, (std::vector<std::optional<std::string>>{c.picked}));
    // The runtime started clean, so the answer is what asks for a new frame, even over nothing.
    EXPECT_TRUE(rt->dirty);
  }

  // A read queued by an answer waits for the next frame.
  auto rt = drawn_window();
  el::tx::Tx tx;
  el::PickRead again;
  // The cell is left empty because this read is only counted, not answered.
  again.callback = Rc<std::optional<el::PickRead::Answer>>::make();
  el::PickRead first;
  first.callback = Rc<std::optional<el::PickRead::Answer>>::make(
      [again](states::States&, const std::optional<elements::Picked>&, el::tx::Tx& t) { t.pick_reads.push_back(again); });
  tx.pick_reads.push_back(first);
  rt->run_pick_reads(tx);
  // The list being worked through is drained, and the read queued by the answer ends up in the
  // runtime's own tx. A callback that keeps asking therefore cannot hold up the current frame.
  EXPECT_TRUE(tx.pick_reads.empty());
  EXPECT_EQ(rt->tx.pick_reads.size(), 1u);
}

TEST(Elements, HelpFilledFromConcealedTextIsNeverListed) {
  struct Case {
    const char* name;
    bool filled_from_text, secure, elided;
    std::optional<std::string> help;
  };
  // Explicit help is listed even on a secret. Help filled from the element's own text is listed
  // only when part of that text was cut off and the text is not secret, since it would otherwise
  // repeat what is visible or reveal what is concealed.
  for (const Case& c : std::vector<Case>{{"explicit help", false, false, false, "hint"},
                                         {"explicit help on a secret", false, true, false, "hint"},
                                         {"filled help of shortened text", true, false, true, "hint"},
                                         {"filled help of a shortened secret", true, true, true, std::nullopt},
                                         {"filled help, nothing cut off", true, false, false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto rt = drawn_window();
    types::Node& n = rt->nodes[0];
    n.cold.deref_mut().help = "hint";
    // The first cold flag says that the help was filled from the text rather than given
    // explicitly.
    n.cold.deref_mut().cold_flags[0] = c.filled_from_text;
    n.cold.deref_mut().a11y.secure = c.secure;
    // Any range here stands for text that was cut off; without one the text counts as fully shown.
    if (c.elided) n.elided_range = {{0, 4}};
    EXPECT_EQ(elements::help_of(*rt, n), c.help);
  }
}

// A page holding one line of text, "Read the guide now": the link on "guide" goes to
// "https://guide", the highlight keyed "note" covers "now". The text node "page/card" is drawn
// at (20, 30) at pixel scale 2.
struct LinkedLine {
  // The last argument is the pixel scale. It has to agree with the scale of the layout request
  // below, because positions in the layout are divided by it to get window units.
  std::unique_ptr<ModelRuntime<ElementsModel>> rt =
      ModelRuntime<ElementsModel>::with_text({}, nullptr, false, test::geist_text(), 400, 300, 2);

  LinkedLine() {
    rt->dirty = false;
    rt->nodes.clear();
    for (const char* path : {"page", "page/card"}) {
      types::Node n;
      n.path = path;
      // "page" has no slash: rfind returns npos, adding 1 wraps to 0, and the whole path becomes
      // the key.
      n.key = std::string(std::string_view(path).substr(std::string_view(path).rfind('/') + 1));
      n.id = vorn_motion::props::NodeId{rt->nodes.size() + 1};
      // The first node is the root; the one after it becomes its child.
      if (!rt->nodes.empty()) n.parent = 0;
      rt->nodes.push_back(std::move(n));
    }
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = "Read the guide now";
    // Ranges are half-open byte offsets into the content: "guide" fills bytes 9 to 13 and "now"
    // bytes 15 to 17.
    spec->links.push_back({.url = "https://guide", .start = 9, .end = 14});
    spec->highlights.push_back({.key = "note", .start = 15, .end = 18});
    text::LayoutRequest r;
    r.text = spec->content;
    r.font = spec->font;
    r.scale = 2;
    r.cached = false;
    types::Node& card = rt->nodes[1];
    card.text_layout = rt->text->layout_keyed(r);
    card.text = spec;
    // The card spans y from 30 to 50, the bounds the link's aim point is checked against.
    rt->drawn_boxes = {{0, 0, 400, 300}, {20, 30, 300, 20}};
  }
  // The window x of the caret before byte `at`, from the layout's own caret geometry.
  float caret_x(uint32_t at) const {
    // The layout measures in device pixels, two to a window unit, from the left edge of the card
    // at x = 20. A caret at 60 device pixels would be at 20 + 60 / 2 = 50 in the window.
    return 20 + float(text::cursor::cursor_geometry({at}, *rt->nodes[1].text_layout, 1).x0) / 2;
  }
};

TEST(Elements, FindAimsAtLinksAndHighlightsWhenNoElementIsNamed) {
  LinkedLine w;
  const auto link = elements::find(*w.rt, "https://guide");
  ASSERT_TRUE(link);
  // The aim is the middle of the linked words, halfway between the carets before byte 9 and before
  // byte 14, not the middle of the card.
  EXPECT_NEAR((*link)[0], (w.caret_x(9) + w.caret_x(14)) / 2, 0.5f);
  EXPECT_GT((*link)[1], 30);
  EXPECT_LT((*link)[1], 50);

  // A highlight is named by its key, or by a selector ending in the node's path and its key.
  for (const char* query : {"note", "card/note", "page/card/note"}) {
    const auto mark = elements::find(*w.rt, query);
    ASSERT_TRUE(mark) << query;
    EXPECT_NEAR((*mark)[0], (w.caret_x(15) + w.caret_x(18)) / 2, 0.5f) << query;
  }
  // The part before the key must be an ending of the path of the node that holds the text, here
  // "page/card".
  EXPECT_EQ(elements::find(*w.rt, "other/note"), std::nullopt);
  EXPECT_EQ(elements::find(*w.rt, "guide"), std::nullopt) << "a link is named by its whole target";

  // An element of that name answers first, and an undrawn one answers none at once.
  w.rt->nodes[0].key = "note";
  // The key alone is changed and the path stays "page", so this match comes from the key. The
  // answer is the centre of the 400 by 300 box, not the highlight.
  EXPECT_EQ(elements::find(*w.rt, "note"), (std::array<float, 2>{200, 150}));
  w.rt->drawn_boxes.clear();
  EXPECT_EQ(elements::find(*w.rt, "note"), std::nullopt);
}

TEST(Elements, BlankLeavesPaintNothingAtAll) {
  struct Case {
    const char* what;
    // Applied to the row, a leaf whose look has just been reset, so the case's own change decides
    // the result.
    std::function<void(types::Node&)> change;
    bool blank;
  };
  // The clear colour is white with alpha 0: its alpha, not its colour channels, is what makes it
  // paint nothing.
  const color::Color clear{1, 1, 1, 0}, ink{0, 0, 0, 1};
  // A leaf is blank only if nothing in it can paint, now or on hover. An alpha that is not a
  // number counts as paint, so a bad value keeps the leaf off the list. Focusable leaves and those
  // with a material stay off it as well, though their colours are untouched.
  const Case cases[] = {
      {"nothing set", [](types::Node&) {}, true},
      {"a fill", [&](types::Node& n) { n.visual.fill = ink; }, false},
      {"a fill that is not a number", [](types::Node& n) { n.visual.fill.a = NAN; }, false},
      {"a border of transparent colour", [&](types::Node& n) {
         // A width alone does not paint: with a transparent colour the leaf stays blank.
         n.visual.border_width = 2;
         n.visual.border_color = clear;
       }, true},
      {"a border", [&](types::Node& n) {
         n.visual.border_width = 2;
         n.visual.border_color = ink;
       }, false},
      {"a bottom border", [&](types::Node& n) {
         // The general border colour keeps its default here, so the bottom edge's own colour has
         // to be looked at separately.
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
    // Every node is reset, so main/a is blank in each case and main/b is left out for having a
    // child, not for its look.
    for (types::Node& n : rt->nodes) n.visual = {};
    c.change(rt->nodes[2]);
    const auto blank = elements::blank_leaves(*rt);
    // main/a is a bare leaf, main/b a parent: only leaves are listed.
    EXPECT_TRUE(blank.contains("main/a"));
    EXPECT_FALSE(blank.contains("main/b"));
    EXPECT_EQ(blank.contains("main/b/#3/row"), c.blank);
  }
}

TEST(Elements, BackdropDarkReadsTheBackdropsColour) {
  struct Case {
    const char* what;
    color::Color fill;
    bool frame, transparent;
    // No value means that the backdrop's colour cannot settle the question, which is a different
    // answer from light.
    std::optional<bool> dark;
  };
  // An alpha of exactly 0.5 is still too transparent to answer. A transparent window gives no
  // answer even when the fill is opaque black.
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
    rt->transparent_window = c.transparent;
    // With a frame at index 0 the backdrop is the next node. The frame is given white and the
    // backdrop black, so reading the wrong one would turn the answer round.
    const size_t backdrop = c.frame ? 1 : 0;
    if (c.frame) {
      // The frame is recognised by this key.
      rt->nodes[0].key = "vorn-frame";
      rt->nodes[0].visual.fill = {1, 1, 1, 1};  // the frame's own colour is not the backdrop's
    }
    rt->nodes[backdrop].visual.fill = c.fill;
    EXPECT_EQ(elements::backdrop_dark(*rt), c.dark);
  }
  auto empty = drawn_window();
  // With no nodes there is no backdrop to read, and the query must cope with the empty list.
  empty->nodes.clear();
  EXPECT_EQ(elements::backdrop_dark(*empty), std::nullopt);
}

TEST(Elements, TouchedTracksAreListedOnceAndByNodeIdOnceTheNodeLeft) {
  auto rt = drawn_window();
  auto& scene = rt->scene;
  // drawn_window does not fill this map from id to index. Ids found in it are listed by path; 99
  // is left out on purpose and comes back as "node:99".
  for (size_t i = 0; i < rt->nodes.size(); ++i) rt->node_index[rt->nodes[i].id] = i;
  for (const types::Node& n : rt->nodes) scene.insert_delayed(n.id, vorn_motion::scene::NodeInsert{}, false, 0);
  const vorn_motion::props::NodeId gone{99};
  // The scene knows this node while the runtime has none for it, as when an element has left the
  // tree but its tracks remain.
  scene.insert_delayed(gone, vorn_motion::scene::NodeInsert{}, false, 0);
  scene.set_time(0);
  // Closes the frame of the insertions, so that the changes below fall into a frame of their own.
  scene.frame();
  const vorn_motion::props::PropId opacity{0}, fill{64};
  scene.set<float>(rt->nodes[0].id, opacity, 3, 0.5f);
  // Two changes to one track in the same frame must give one entry.
  scene.set<float>(rt->nodes[0].id, opacity, 3, 0.25f);  // touched twice in one frame
  // Set before main/b's track yet expected after it, so the listing does not follow the order of
  // the changes.
  scene.set<color::Color>(gone, fill, 5, color::Color{1, 0, 0, 1});
  scene.set<color::Color>(rt->nodes[1].id, fill, 5, color::Color{1, 0, 0, 1});
  // After 1/60 s a spring of 0.3 is still under way, so the third field is true for this track.
  // The tracks that were merely set to a value report false.
  scene.animate<color::Color>(rt->nodes[1].id, fill, 5, color::Color{0, 0, 1, 1}, vorn_motion::spring::Spring{0.3f, 0});
  scene.set_time(1.0 / 60);
  scene.frame();
  using Triple = std::tuple<std::string, std::string_view, bool>;
  std::vector<Triple> listed;
  for (Triple& t : elements::touched_tracks(*rt))  // the entrances of the nodes run beside them
    if (std::get<1>(t) != "presence") listed.push_back(std::move(t));
  EXPECT_EQ(listed, (std::vector<Triple>{{"main/a", "opacity", false},
                                         {"main/b", "fill-color", true},
                                         {"node:99", "fill-color", false}}));
}

TEST(Elements, VideosListEveryShownVideoByKeyPath) {
  auto rt = drawn_window();
  video::testing::FakeScope platform;
  // The source is registered under the name that the element's MediaSource gives below, and its
  // size is the one expected in the snapshot.
  platform.fake->sources["clip"] = video::Meta{3.0, 1.0 / 30, video::Size{64, 36}};
  const auto playing = native_surface::NativeSurface::make();
  auto element = video::Shared::make({video::MediaSource::Kind::Path, "clip"}, {}, false, {.playing = true, .time = 1});
  playing.attach_video(element);
  playing.pull_video(5.0, nullptr);  // anchors at 5 s, media time 1 s
  // One second after the anchor at rate 1, the media time is 1 + (6 - 5) = 2.
  playing.pull_video(6.0, nullptr);
  const auto still = native_surface::NativeSurface::make();  // a surface with no video
  rt->nodes[0].visual.cold.deref_mut().video = el::NativeSurface{playing.shared()};
  rt->nodes[1].visual.cold.deref_mut().video = el::NativeSurface{still.shared()};
  const auto shown = elements::videos(*rt);
  // main/b has a native surface but no video attached, so it gets no entry; the map is keyed by
  // the full path.
  ASSERT_EQ(shown.size(), 1u);
  const video::Snapshot& v = shown.at("main/a");
  EXPECT_EQ(v.state, video::Snapshot::State::Playing);
  EXPECT_DOUBLE_EQ(v.time, 2);
  EXPECT_EQ(v.rate, 1);
  EXPECT_EQ(v.size, (video::Size{64, 36}));
}

}  // namespace
}  // namespace vorn::runtime
