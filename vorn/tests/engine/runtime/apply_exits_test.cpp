// Nodes that leave the tree: releasing the previous list, exit decisions, the exiting list and its
// text, removal once exits finish, and what apply installs and trims at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/commit/clear_old_nodes.h"
#include "vorn/src/engine/runtime/commit/commit_focus.h"
#include "vorn/src/engine/runtime/commit/exiting_text.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using memo_reuse::MovedSpan;
using testing::Window;
using vorn_motion::scene::Phase;
using Runs = std::vector<std::pair<size_t, size_t>>;

// Gathers the runs in the order they are reported. A run is a half-open pair of indices: with
// count 10 and moved(2, 3) the result is {0, 2} and {5, 10}, so entries 2, 3 and 4 are left out.
Runs released(size_t count, const std::vector<MovedSpan>& spans) {
  Runs out;
  std::vector<std::pair<size_t, size_t>> pairs;
  apply_scratch::for_each_released(count, spans, pairs, [&](size_t a, size_t b) { out.emplace_back(a, b); });
  return out;
}

// Both flags are true here. The case {0, 2, 3, true, false} differs from moved(2, 3) only in the
// last flag and protects nothing, so that flag is what makes a span count as moved.
MovedSpan moved(uint32_t old_start, uint32_t count) { return {0, old_start, count, true, true}; }

// The overlapping case shows the union: the spans cover 6 to 9, 2 to 5 and 4 to 7, ends excluded,
// which join into 2 to 9. Only {0, 2} and {9, 10} are left to release.
TEST(ClearOldNodes, ReleasesExactlyWhatNoMovedSpanProtects) {
  const struct {
    const char* name;
    std::vector<MovedSpan> spans;
    Runs want;
  } cases[] = {
      {"no spans", {}, {{0, 10}}},
      {"copied or empty spans protect nothing", {{0, 2, 3, true, false}, moved(5, 0)}, {{0, 10}}},
      {"one moved span", {moved(2, 3)}, {{0, 2}, {5, 10}}},
      {"overlapping spans protect their union", {moved(6, 3), moved(2, 3), moved(4, 3)}, {{0, 2}, {9, 10}}},
      {"a span past the end is cut there", {moved(8, 50)}, {{0, 8}}},
      {"a span starting past the end protects nothing", {moved(12, 3)}, {{0, 10}}},
      {"the whole list", {moved(0, 10)}, {}},
  };
  // The list length is 10 for the whole table, which is why a run that reaches the end stops at 10
  // and why moved(8, 50) leaves no tail.
  for (const auto& c : cases) EXPECT_EQ(released(10, c.spans), c.want) << c.name;
  EXPECT_TRUE(released(0, {moved(0, 3)}).empty()) << "an empty list";

  // Many spans out of order: the same as the same spans in order.
  std::vector<MovedSpan> spans;
  // Gives spans that are apart, touching or overlapping. Number 2 covers 16 to 21 and number 3
  // starts at 21; number 11 covers 79 to 85 and number 12 starts at 84. The last one ends at 209,
  // so a tail up to 250 is released as well.
  for (size_t i = 0; i < 30; ++i) spans.push_back(moved(i * 7 + (i % 3), 3 + i % 4));
  const Runs in_order = released(250, spans);
  // The fixed seed keeps the order the same from run to run, so a failure can be repeated.
  std::shuffle(spans.begin(), spans.end(), std::mt19937(7));
  EXPECT_EQ(released(250, spans), in_order);
}

TEST(ClearOldNodes, HandsBackEveryEntryEmptied) {
  // Entries 1 and 2 were moved out by memo reuse (left vacated); the rest still hold their parts,
  // which the spare list must not keep alive.
  const auto hover = Rc<types::HoverAnims>::make();
  // Six entries in a buffer with room for sixteen: the two numbers differ so that the size and the
  // capacity of the returned buffer can be checked apart.
  std::vector<types::Node> old(6);
  old.reserve(16);
  for (size_t i = 0; i < old.size(); ++i) {
    old[i].path = "root/a-path-long-enough-to-leave-the-small-buffer/" + std::to_string(i);
    old[i].key = "k";
    // The entries share one part with the local handle. If a single entry kept its reference, the
    // uniqueness check at the end would fail.
    old[i].hover_anims = hover;
  }
  // The carried node dies at the end of its round and drops its reference to the shared part. The
  // entry it came from is then put into the vacated state, because a moved-from node is not yet a
  // vacated one.
  for (size_t i : {1, 2}) {
    types::Node carried = std::move(old[i]);
    old[i].become_vacated();
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  // The span must name exactly the entries vacated above: start 1, count 2 covers entries 1 and 2.
  // The other four are released by this call.
  const auto buffer = apply_scratch::clear_old_nodes(std::move(old), std::vector<MovedSpan>{moved(1, 2)}, pairs);
  EXPECT_EQ(buffer.size(), 6u) << "the entries stay for the next list to write over";
  EXPECT_GE(buffer.capacity(), 16u);
  for (const types::Node& n : buffer) EXPECT_TRUE(n.path.empty() && !n.key && !n.hover_anims);
  EXPECT_TRUE(hover.is_unique()) << "no spare entry shares the part";
  // The scratch list holds the protected span as {1, 2} for start 1 and count 2, unlike the
  // released runs, which are given as start and end.
  EXPECT_EQ(pairs, (std::vector<std::pair<size_t, size_t>>{{1, 2}}));
}

// A column keyed "root" holding a "box" with two children (unless `with_box` is false) and a "b".
el::El tree(bool with_box, bool child_transition = false) {
  std::vector<el::El> rows;
  if (with_box) {
    // Keys join into paths, so the children are found later as root/box/x and root/box/y.
    el::El box = el::group().key("box").h(40).children(
        std::vector<el::El>{el::group().key("x").h(10), el::group().key("y").h(10)});
    rows.push_back(std::move(box));
  }
  rows.push_back(el::group().key("b").h(20));
  el::El root = el::group().key("root").children(std::move(rows));
  // The transition is set on the parent, not on the box that leaves. Its values, scale 0.5 and a
  // 0.4 spring, are what the exit is later compared with.
  if (child_transition) {
    vorn_motion::transition::Transition t;
    t.exit_spring = vorn_motion::spring::Spring{0.4f, 0};
    t.exit.scale = 0.5f;
    root = std::move(root).child_transition(t);
  }
  return root;
}

// Returns a pointer into the node list, or null when no path matches. A commit or a prune can
// rebuild that list, so callers copy the id at once rather than keep the pointer.
const types::Node* find(const Runtime& rt, std::string_view path) {
  for (const auto& n : rt.tree.nodes)
    if (n.path == path) return &n;
  return nullptr;
}

// An empty result means that the scene no longer holds the node. That is how an unmounted node is
// told from one that is still exiting, even while the node list has a record for it.
std::optional<Phase> phase_of(const Runtime& rt, vorn_motion::props::NodeId id) {
  const auto p = rt.motion.scene.phase(id);
  return p ? std::optional<Phase>(p->first) : std::nullopt;
}

// Commits `before`, lets it settle, then commits `after` with `tx_setup` applied to the transaction.
struct Exit {
  Window w{400, 300};
  vorn_motion::props::NodeId box, x, y;

  // The views are captured by value because the window keeps them after this returns: later
  // commits on the same window run the `after` view again.
  void run(std::function<el::El()> before, std::function<el::El()> after,
           std::function<void(Runtime&, el::tx::Tx&)> setup = {}) {
    *w.view = [before](cx::Cx&) { return before(); };
    w.rt->commit(w.rt->transaction());
    w.rt->motion.scene.set_time(1);
    w.rt->motion.scene.frame();
    // The ids are read before the second commit, since afterwards these nodes may be gone from the
    // list. The lookups are not checked for null, so `before` must build the box with both
    // children.
    box = find(*w.rt, "root/box")->id;
    x = find(*w.rt, "root/box/x")->id;
    y = find(*w.rt, "root/box/y")->id;
    *w.view = [after](cx::Cx&) { return after(); };
    el::tx::Tx tx = w.rt->transaction();
    // The setup runs between the two commits. It can change the transaction, and it sees the
    // runtime with the nodes of the first commit still listed.
    if (setup) setup(*w.rt, tx);
    w.rt->commit(tx);
  }
};

// The live nodes take indices 0 and 1 and the leaving ones follow as 2, 3 and 4. Parent links are
// indices, so they have to be rewritten for this new order.
TEST(Exits, ALeavingSubtreeExitsFromItsRootAndStaysListedBehindTheLiveNodes) {
  Exit e;
  e.run([] { return tree(true); }, [] { return tree(false); });
  const Runtime& rt = *e.w.rt;
  ASSERT_EQ(rt.tree.nodes.size(), 5u) << "root, b, then box, x, y";
  EXPECT_EQ(rt.tree.nodes[2].id, e.box);
  EXPECT_EQ(rt.tree.nodes[2].parent, std::optional<size_t>(0)) << "the live parent's new index";
  EXPECT_EQ(rt.tree.nodes[3].parent, std::optional<size_t>(2));
  EXPECT_EQ(rt.tree.nodes[4].parent, std::optional<size_t>(2));
  // The index from id to position must cover the exiting records too, not only the live ones.
  EXPECT_EQ(rt.tree.node_index.at(e.y), 4u);
  EXPECT_EQ(phase_of(rt, e.box), Phase::Exiting);
  EXPECT_EQ(phase_of(rt, e.x), Phase::Present) << "children go with their root's exit";

  // The next commit finds them exiting and keeps them once more.
  e.w.rt->commit(e.w.rt->transaction());
  // The count stays at five: a node that is already exiting is carried over once and does not gain
  // a second record.
  EXPECT_EQ(e.w.rt->tree.nodes.size(), 5u);
  EXPECT_EQ(phase_of(*e.w.rt, e.box), Phase::Exiting);
}

// Three records after an unmounting commit are root, b and the box, although the scene has already
// dropped the box. With a queued travel x reads Exiting, whereas an ordinary child stays Present
// while its root exits.
TEST(Exits, DecisionsForTheRootOfALeavingSubtree) {
  const struct {
    const char* name;
    std::function<void(Runtime&, el::tx::Tx&)> setup;
    std::optional<Phase> box, x;
    size_t listed;  // records after the commit
  } cases[] = {
      {"instant: the subtree unmounts, only its root is listed once",
       [](Runtime&, el::tx::Tx& tx) { tx.instant = true; }, std::nullopt, std::nullopt, 3},
      {"snap: unmounted", [](Runtime&, el::tx::Tx& tx) { tx.snap = true; }, std::nullopt, std::nullopt, 3},
      {"drew nothing in the last paint: unmounted",
       [](Runtime& rt, el::tx::Tx&) {
         rt.drawn.current = true;
         // These arrays run parallel to the node list, index for index, so they are sized from it
         // before the entries of the box and its children are set to zero.
         rt.drawn.drew.assign(rt.tree.nodes.size(), 1);
         rt.drawn.opacity.assign(rt.tree.nodes.size(), 1);
         for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
           if (rt.tree.nodes[i].path.starts_with("root/box")) rt.drawn.drew[i] = 0;
       },
       std::nullopt, std::nullopt, 3},
      {"a descendant with a queued travel starts its own exit",
       [](Runtime& rt, el::tx::Tx&) { rt.flights.travel_rects.push_back({find(rt, "root/box/x")->id, {}}); },
       Phase::Exiting, Phase::Exiting, 5},
  };
  for (const auto& c : cases) {
    Exit e;
    e.run([] { return tree(true); }, [] { return tree(false); }, c.setup);
    EXPECT_EQ(phase_of(*e.w.rt, e.box), c.box) << c.name;
    EXPECT_EQ(phase_of(*e.w.rt, e.x), c.x) << c.name;
    EXPECT_EQ(e.w.rt->tree.nodes.size(), c.listed) << c.name;
  }
}

// A snap unmounts a node that starts to leave in the same commit, as the table above shows. Here
// the exit began one commit earlier, and the snap does not cut it short.
TEST(Exits, AnExitingNodeKeepsExitingUnderASnap) {
  Exit e;
  e.run([] { return tree(true); }, [] { return tree(false); });
  ASSERT_EQ(phase_of(*e.w.rt, e.box), Phase::Exiting);
  el::tx::Tx snap = e.w.rt->transaction();
  snap.snap = true;
  e.w.rt->commit(snap);
  EXPECT_EQ(phase_of(*e.w.rt, e.box), Phase::Exiting);
}

// Both views carry the transition on the root. The box sets none of its own, so the values found
// on its scene node must have come from the parent.
TEST(Exits, AParentsChildTransitionReplacesTheChildsOwnExit) {
  Exit e;
  e.run([] { return tree(true, true); }, [] { return tree(false, true); });
  const auto slot = e.w.rt->motion.scene.slot(e.box);
  ASSERT_TRUE(slot);
  EXPECT_EQ(e.w.rt->motion.scene.nodes[*slot].transition.exit.scale, 0.5f);
  EXPECT_EQ(e.w.rt->motion.scene.nodes[*slot].transition.exit_spring, (vorn_motion::spring::Spring{0.4f, 0}));
}

// The five records are the live nodes themselves: root, box, x, y and b. The phase check rules out
// that one of them is an exiting leftover.
TEST(Exits, EveryNodeStillPresentAddsNoRecord) {
  Exit e;
  e.run([] { return tree(true); }, [] { return tree(true); });
  EXPECT_EQ(e.w.rt->tree.nodes.size(), 5u);
  EXPECT_TRUE(std::none_of(e.w.rt->tree.nodes.begin(), e.w.rt->tree.nodes.end(),
                           [&](const types::Node& n) { return phase_of(*e.w.rt, n.id) == Phase::Exiting; }));
}

// --- exiting text ---------------------------------------------------------------------------------

struct TextCase {
  Window w{400, 300};
  types::Node node;

  // The view moves the element out of the parameter, so it can build the real one only the first
  // time it runs. The wrapping group is node 0, which puts the element at index 1.
  explicit TextCase(el::El el, float width = 300) {
    commit::Measured m = w.measure([&](cx::Cx&) { return el::group().child(std::move(el).w(width).h(24)); });
    // The node is cloned because the measured result goes away at the end of the constructor while
    // `prepare` works on the node later.
    node = m.nodes[1].clone();
  }
  void prepare() { exiting_text::prepare(node, w.rt->text.get(), w.rt->window.pixel_scale); }
};

edit::TextEdit document(std::string_view text, bool secure, bool revealed) {
  edit::TextEdit d;
  d.set_secure(secure);
  d.revealed = revealed;
  d.replace_text(text);
  return d;
}

TEST(ExitingText, ALeavingInputShowsNoSecretNoCompositionAndTakesNoInput) {
  {
    TextCase c(el::text_input(document("hunter2", true, true), testing::font()));
    // The secret is revealed, so the measured text is readable at this point. Without this check
    // the later ones could pass on text that was hidden from the start.
    ASSERT_EQ(c.node.text->content, "hunter2");
    c.prepare();
    EXPECT_EQ(c.node.text->content.find("hunter2"), std::string::npos);
    // The node's text has to be what the edit itself now displays, so that the drawn text and the
    // input state agree that the secret is hidden.
    EXPECT_EQ(c.node.text->content, std::string(c.node.input->edit.display().text.view()));
    EXPECT_TRUE(c.node.input->edit.concealed());
  }
  {
    edit::TextEdit d = document("hello ", false, false);
    // Six is the position after "hello ", trailing space included. The composition is inserted at
    // the caret, which gives "hello wor" before the node is prepared.
    d.set_caret(6);
    d.preedit = edit::Preedit{SecretBuffer("wor"), std::nullopt};
    d.focused = true;
    // The callback does nothing. It is there so that the input has a submit handler for the
    // preparation to drop.
    TextCase c(el::text_input(d, testing::font()).set_submit(el::Callback<void(states::States&, el::tx::Tx&)>::make([](states::States&, el::tx::Tx&) {})));
    ASSERT_EQ(c.node.text->content, "hello wor");
    const auto with_composition = c.node.text_layout;
    c.prepare();
    EXPECT_EQ(c.node.text->content, "hello ");
    EXPECT_NE(c.node.text_layout, with_composition) << "laid out again without the composition";
    EXPECT_FALSE(c.node.input->edit.preedit);
    EXPECT_FALSE(c.node.input->edit.focused);
    EXPECT_FALSE(c.node.input->submit);
  }
}

// The label has 43 characters and comes out as twelve bullets, so its length is not given away. A
// bullet takes three bytes in UTF-8, hence a content size of 36.
TEST(ExitingText, ARevealedSecretLabelIsCutToTwelveBulletsAndTruncatedToItsBox) {
  for (const float width : {300.0f, 30.0f}) {
    el::El label = el::text("a much longer secret than twelve characters");
    label.text->secure = true;
    label.text->revealed = true;
    label = std::move(label).truncate();
    TextCase c(std::move(label), width);
    c.prepare();
    EXPECT_FALSE(c.node.text->revealed);
    EXPECT_EQ(c.node.text->content.size(), 12u * 3u) << "twelve bullets";
    ASSERT_TRUE(c.node.text_layout);
    // Twelve bullets fit 300 points but not 30: the narrow one is cut although it does not wrap.
    EXPECT_EQ(c.node.elided_range.has_value(), width < 100) << width;
  }
}

// Comparing the layout handles shows that nothing was laid out again: text with nothing to hide
// keeps the very layout it was measured with.
TEST(ExitingText, APlainTextKeepsItsLayout) {
  TextCase c(el::text("plain"));
  const auto layout = c.node.text_layout;
  ASSERT_TRUE(layout);
  c.prepare();
  EXPECT_EQ(c.node.text_layout, layout);
  EXPECT_EQ(c.node.text->content, "plain");
}

// --- removal once exits finish ---------------------------------------------------------------------

TEST(PruneExited, TheListShrinksToWhatTheSceneHoldsAndPerNodeStateGoes) {
  Exit e;
  e.run([] { return tree(true); }, [] { return tree(false); });
  Runtime& rt = *e.w.rt;
  ASSERT_EQ(rt.tree.nodes.size(), 5u);
  const auto b = find(rt, "root/b")->id;
  // State is planted for nodes that will leave and for b, which stays, so the checks can tell a
  // targeted removal from one that clears everything.
  rt.flights.travel_rects.push_back({e.y, {}});
  rt.flights.travel_rects.push_back({b, {}});
  rt.motion.loop_tracks.insert({e.x, vorn_motion::looping::LoopTrack::create({}, 0)});
  // Indexing creates the entry, which is all that is needed here: one list under the leaving box
  // and one under the live b.
  rt.tree.virtual_lists["root/box"];
  rt.tree.virtual_lists["root/b"];
  // A leaving row's growth track stays only while a stack still lists the row.
  rt.motion.grow_tracks[e.x];
  rt.motion.grow_tracks[e.y];
  // The stack belongs to b, which stays, and lists y. This reference is what later keeps the
  // growth track of y after y itself is gone, while x has none.
  rt.motion.stacks[b].rows = {e.y};

  // Nothing left the scene yet: a prune changes nothing.
  rt.prune_exited();
  ASSERT_EQ(rt.tree.nodes.size(), 5u);
  EXPECT_EQ(rt.tree.node_index.at(e.y), 4u);

  // Unmounting changes the scene; the node list follows only with the prune. Once x is gone y
  // moves from index 4 to 3, and its parent stays 2 because the box sits before the removed
  // record.
  rt.motion.scene.unmount(e.x);  // one child finished on its own
  rt.prune_exited();
  ASSERT_EQ(rt.tree.nodes.size(), 4u);
  EXPECT_EQ(rt.tree.nodes[3].id, e.y);
  EXPECT_EQ(rt.tree.nodes[3].parent, std::optional<size_t>(2));
  EXPECT_FALSE(rt.motion.loop_tracks.contains(e.x));
  EXPECT_FALSE(rt.motion.grow_tracks.contains(e.x));

  rt.motion.scene.unmount(e.box);  // the subtree finished
  // The box takes y with it, leaving root and b. The result says whether anything was removed, so
  // the same call at the end, with nothing left to drop, returns false.
  EXPECT_TRUE(rt.turn.prune_exited(rt)) << "the frame turn's removal step";
  ASSERT_EQ(rt.tree.nodes.size(), 2u);
  EXPECT_EQ(rt.tree.node_index.size(), 2u);
  EXPECT_TRUE(rt.motion.grow_tracks.contains(e.y)) << "listed by a stack";
  // Of the two travels queued above, the one for y is dropped and the one for b remains.
  EXPECT_EQ(rt.flights.travel_rects.size(), 1u);
  EXPECT_EQ(rt.tree.virtual_lists.size(), 1u);
  EXPECT_TRUE(rt.tree.virtual_lists.contains("root/b"));
  EXPECT_FALSE(rt.turn.prune_exited(rt)) << "nothing else left";
}

TEST(PruneExited, ASurvivingChildOfARemovedParentLosesItsParent) {
  Exit e;
  e.run([] { return tree(true); }, [] { return tree(false); });
  Runtime& rt = *e.w.rt;
  const auto slot = rt.motion.scene.slot(e.box);
  ASSERT_TRUE(slot);
  rt.motion.scene.remove_now(*slot);  // the whole subtree leaves the scene
  // This leaves y in the scene without the box, so the prune has to keep a child whose parent
  // record goes.
  rt.motion.scene.insert_delayed(e.y, {}, false, 0);  // y is mounted again on its own
  rt.prune_exited();
  ASSERT_EQ(rt.tree.nodes.size(), 3u);
  EXPECT_EQ(rt.tree.nodes[2].id, e.y);
  // The parent is cleared rather than left at 2, which is now the index of y itself and would make
  // the node its own parent.
  EXPECT_FALSE(rt.tree.nodes[2].parent);

  for (auto& n : rt.tree.nodes) rt.motion.scene.unmount(n.id);
  rt.prune_exited();
  EXPECT_TRUE(rt.tree.nodes.empty());
  EXPECT_TRUE(rt.flights.travel_rects.empty());
}

// --- install and loops -------------------------------------------------------------------------------

TEST(Install, NoExitTravelOrStickyEmptiesThePaintOrder) {
  Exit e;
  // A leftover order is planted first, so finding it empty shows that the commits cleared it.
  e.w.rt->paint.order = {1, 0};
  e.run([] { return tree(true); }, [] { return tree(true); });
  EXPECT_TRUE(e.w.rt->paint.order.empty());
  EXPECT_FALSE(e.w.rt->paint.sticky_present);

  // A keep under a sticky header counts as sticky content.
  e.w.rt->flights.keeps.push_back({"root/b", "root", 0, "root/box"});
  // The view is the same as in the commit before, so the sticky flag can turn true only because of
  // the keep added above.
  e.w.rt->commit(e.w.rt->transaction());
  EXPECT_TRUE(e.w.rt->paint.sticky_present);
}

vorn_motion::looping::LoopSpec pulse(double period) {
  vorn_motion::looping::LoopSpec s;
  s.kind = vorn_motion::looping::Pulse{0, 1};
  s.period = period;
  return s;
}

vorn_motion::looping::LoopSpec beats() {
  vorn_motion::looping::LoopSpec s;
  s.kind = vorn_motion::looping::Beats{};
  return s;
}

TEST(Loops, TracksFollowTheSpecsOfTheInstalledNodes) {
  Window w(400, 300);
  auto view = [](std::optional<vorn_motion::looping::LoopSpec> spec, bool present) {
    std::vector<el::El> rows;
    if (present) {
      el::El looped = el::group().key("l").h(10);
      if (spec) looped = std::move(looped).loop_motion(*spec);
      rows.push_back(std::move(looped));
    }
    rows.push_back(el::group().key("other").h(10));
    return el::group().key("root").children(std::move(rows));
  };
  *w.view = [&](cx::Cx&) { return view(pulse(2), true); };
  w.rt->commit(w.rt->transaction());
  // The node keeps its key and its place under the root, so this one id serves for the commits
  // that follow, whatever loop the view gives it.
  const auto id = find(*w.rt, "root/l")->id;
  ASSERT_TRUE(w.rt->motion.loop_tracks.contains(id));
  EXPECT_EQ(w.rt->motion.loop_tracks.at(id).spec.period, 2);

  *w.view = [&](cx::Cx&) { return view(pulse(3), true); };
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(w.rt->motion.loop_tracks.at(id).spec.period, 3) << "re-timed";

  *w.view = [&](cx::Cx&) { return view(std::nullopt, true); };
  w.rt->commit(w.rt->transaction());
  ASSERT_TRUE(w.rt->motion.loop_tracks.contains(id)) << "stopping, kept while the node is there";
  // Removing the spec does not drop the track: its amount is sent towards 0, so the loop can fade
  // out instead of jumping.
  EXPECT_EQ(w.rt->motion.loop_tracks.at(id).amount.targets[0], 0);

  // Kind 6, a one-shot play, is switched off under an instant commit.
  *w.view = [&](cx::Cx&) { return view(beats(), true); };
  el::tx::Tx instant = w.rt->transaction();
  instant.instant = true;
  w.rt->commit(instant);
  EXPECT_TRUE(w.rt->motion.loop_tracks.at(id).stopped);

  *w.view = [&](cx::Cx&) { return view(std::nullopt, false); };
  w.rt->commit(instant);  // unmounted at once: the scene drops the node
  EXPECT_FALSE(w.rt->motion.loop_tracks.contains(id));
}

TEST(Loops, AViewsLoopThatCannotRunIsDroppedWithOneLine) {
  ::testing::internal::CaptureStderr();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN needs its own round because it compares false with any number: a plain test for a period
  // of zero or less would let it through.
  for (const double period : {0.0, -1.0, nan}) {
    const el::El e = el::group().loop_motion(pulse(period));
    EXPECT_FALSE(e.rare->looping) << period;
  }
  vorn_motion::looping::LoopSpec late = pulse(1);
  late.delay = -1;
  EXPECT_FALSE(el::group().loop_motion(late).rare->looping);
  EXPECT_TRUE(el::group().loop_motion(pulse(0.5)).rare->looping);
  // Four specs were refused above, three for their period and one for its delay, yet a single line
  // is expected: the message is not repeated for later refusals.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("vorn: ")) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

// --- focus after measuring ---------------------------------------------------------------------------

// A focusable "button" (hidden when `hide`) and an input "field" whose edit is focused when `asks`.
el::El focus_view(bool asks, bool hide) {
  // The edit's own focused flag is how the application asks for focus; the runtime keeps its focus
  // separately, as a path.
  edit::TextEdit d = document("text", false, false);
  d.focused = asks;
  el::El button = el::group().key("button").w(40).h(20).focusable(true);
  if (hide) button.visual.opacity = 0;
  el::El field = el::text_input(d, testing::font()).key("field").w(200).h(24);
  return el::group().key("root").children(std::vector<el::El>{std::move(button), std::move(field)});
}

// A change of focus found after measuring costs a second run of the view, so the wanted count is 2
// where focus moves or is lost and 1 where it stays.
TEST(CommitFocus, PrecedenceAfterMeasuring) {
  const struct {
    const char* name;
    bool asks, hide;
    std::optional<std::string> want;
    int views;  // view runs of the second commit
  } cases[] = {
      {"focus stays on a focusable element", false, false, "root/button", 1},
      {"an edit the application focused takes focus, measured again", true, false, "root/field", 2},
      {"a focused element that turns invisible loses focus", false, true, std::nullopt, 2},
      {"... to a focused edit when there is one", true, true, "root/field", 2},
  };
  for (const auto& c : cases) {
    Window w(400, 300);
    int views = 0;
    *w.view = [&](cx::Cx&) { ++views; return focus_view(false, false); };
    w.rt->commit(w.rt->transaction());
    w.rt->focus.path = "root/button";
    // The counter starts again here so that the runs of the first commit are left out.
    views = 0;
    *w.view = [&](cx::Cx&) { ++views; return focus_view(c.asks, c.hide); };
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->focus.path, c.want) << c.name;
    // The commit must also record the focus it ended with, since the next one needs it to notice a
    // change.
    EXPECT_EQ(w.rt->commits.last_focus, c.want) << c.name;
    EXPECT_EQ(views, c.views) << c.name;
  }
}

// Only an edit that turns from unfocused to focused counts as a request. The view is the same in
// both commits, so its flag is still set but no longer new, and the user's choice stands.
TEST(CommitFocus, AnEditAlreadyFocusedBeforeIsNoNewRequest) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) { return focus_view(true, false); };
  w.rt->commit(w.rt->transaction());
  ASSERT_EQ(w.rt->focus.path, std::optional<std::string>("root/field"));
  w.rt->focus.path = "root/button";  // the user moved focus; the edit still says focused
  w.rt->commit(w.rt->transaction());
  EXPECT_EQ(w.rt->focus.path, std::optional<std::string>("root/button"));
}

TEST(CommitFocus, AVirtualListKeepsItsFocusRowWhileTheRowIsUnmounted) {
  Window w(400, 300);
  *w.view = [](cx::Cx&) {
    el::El rows = el::group().key("rows").children(std::vector<el::El>{
        el::group().key("r1").h(10).child(el::group().key("cell").w(20).h(10).focusable(true))});
    return el::group().key("root").child(std::move(rows));
  };
  w.rt->commit(w.rt->transaction());
  // The reference is held across the calls below, so the checks read the list that the resync
  // updates in place.
  auto& list = w.rt->tree.virtual_lists["root/rows"];
  list.set_keys({"r0", "r1", "r2"}, 1, false, 0);
  // The focused cell lies below the row, so the row has to be worked out from the path: under
  // root/rows it is r1.
  w.rt->focus.path = "root/rows/r1/cell";
  commit_focus::resync_focus_rows(*w.rt);
  EXPECT_EQ(list.focus_key, std::optional<std::string>("r1"));

  w.rt->focus.path = "root/rows/r2/x";  // a row that is not mounted: found by its key
  commit_focus::resync_focus_rows(*w.rt);
  EXPECT_EQ(list.focus_key, std::optional<std::string>("r2"));
  // This path is not under the list, so the row remembered from the step before must be cleared
  // rather than kept.
  w.rt->focus.path = "elsewhere";
  commit_focus::resync_focus_rows(*w.rt);
  EXPECT_FALSE(list.focus_key);
}

}  // namespace
}  // namespace vorn::runtime
