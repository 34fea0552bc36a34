// The accessibility tree of a window: which nodes it holds, what each says, the updates after
// frames, text lines, assistive requests and the bridge that carries them.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vorn/src/window/a11y_bridge/bridge.h"
#include "sys/a11y_model/dump.h"
#include "sys/a11y_model/recording.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/a11y/a11y_node.h"
#include "vorn/src/engine/runtime/a11y/a11y_text.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using vorn::a11y::Action;
using vorn::a11y::ActionRequest;
using vorn::a11y::NodeId;
using vorn::a11y::Role;
using vorn::a11y::TreeUpdate;

// A window whose view the test swaps; every `show` runs one frame.
struct A11yWindow {
  // The runtime's callback holds a copy of this pointer, so storing another function in it changes
  // what the next frame builds without making a new runtime.
  std::shared_ptr<std::function<el::El()>> view = std::make_shared<std::function<el::El()>>([] { return el::group(); });
  std::unique_ptr<ModelRuntime<int>> rt;

  explicit A11yWindow(float width = 400, float height = 300, float scale = 1) {
    rt = ModelRuntime<int>::with_text(
        0, [v = view](const int&, cx::Cx&) { return (*v)(); }, false, testing::geist_text(), width, height, scale);
  }
  void show(std::function<el::El()> fn) {
    *view = std::move(fn);
    // The runtime cannot see that the function behind the pointer was replaced, so the flag tells
    // it that the view must be built again.
    rt->app.dirty = true;
    rt->frame(0);
  }
  // Searches the current tree and returns the first match. The index is a position in that tree,
  // so look it up again after a `show` that may add or remove nodes. A missing key throws, which
  // fails the test at once instead of reading a wrong node.
  size_t index(std::string_view key) const {
    for (size_t i = 0; i < rt->tree.nodes.size(); ++i)
      if (rt->tree.nodes[i].key && *rt->tree.nodes[i].key == key) return i;
    throw std::runtime_error("no node keyed " + std::string(key));
  }
  NodeId id(std::string_view key) const { return a11y_tree::element_id(rt->tree.nodes[index(key)].id); }
  // Builds one node outside the tree walk, with a default `Walk`: no offset and no viewport around
  // it. An element without a role throws at `value()`.
  vorn::a11y::Node node(std::string_view key) const {
    const size_t i = index(key);
    return rt->a11y_node(i, rt->a11y_role(i).value(), a11y_tree::Walk{});
  }
  // The whole tree as the dump shows it.
  nlohmann::ordered_json dump() const { return vorn::a11y::dump::json(rt->accessibility_tree()); }
};

// Creates the extra block on first use and keeps an existing one, so several settings can be made
// through it one after the other.
el::a11y::A11yMore& more_of(el::a11y::A11y& a) {
  if (!a.more) a.more = el::Owned<el::a11y::A11yMore>::make();
  return *a.more;
}
template <class... E>
std::vector<el::El> els(E&&... e) {
  // Elements given as temporaries are moved in one at a time, whereas an initializer list would
  // have to copy them.
  std::vector<el::El> v;
  (v.push_back(std::forward<E>(e)), ...);
  return v;
}

// No role is set here. The press handler makes the element a button, and it may be empty because
// the tests look at queued actions and not at its effect.
el::El button(std::string key, std::string label) {
  return el::group().key(key).label(label).size(80, 20).on_press<int>([](int&) {});
}

// The pointer leads into `u`, so the update has to outlive it. Null means the node was not part of
// that update, which many tests below rely on to show that something was not resent.
const vorn::a11y::Node* find(const TreeUpdate& u, NodeId id) {
  for (const auto& [k, n] : u.nodes)
    if (k == id) return &n;
  return nullptr;
}

TEST(A11yIds, ElementsLinesAndLinksShareTheElementsHighBits) {
  const vorn_motion::props::NodeId five{5};
  EXPECT_EQ(a11y_tree::element_id(five), 0x50000u);
  EXPECT_EQ(a11y_tree::line_id(five, 0), 0x50001u);
  EXPECT_EQ(a11y_tree::line_id(five, 40000), 0x57fffu);
  EXPECT_EQ(a11y_tree::link_id(five, 0), 0x58000u);
  EXPECT_EQ(a11y_tree::link_id(five, 40000), 0x5ffffu);
}

TEST(A11yTree, NothingBeforeActivationThenTheWholeTreeOnceThenNothing) {
  A11yWindow w;
  w.show([] { return el::group().children(els(button("ok", "OK"))); });
  EXPECT_EQ(w.rt->a11y_update(), std::nullopt);
  // Before activation no state is even created, so a window nobody listens to keeps no record of
  // sent nodes.
  EXPECT_EQ(w.rt->a11y_state, nullptr);
  w.rt->a11y_activate("Main");
  const auto first = w.rt->a11y_update();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->tree);
  EXPECT_EQ(*first->tree, (vorn::a11y::TreeInfo{1, "Vorn", "0.0.1"}));
  const auto* window = find(*first, 1);
  // Identifier 1 is the window itself, which is not an element of the view.
  ASSERT_TRUE(window);
  EXPECT_EQ(window->label, "Main");
  EXPECT_EQ(window->children, std::vector<NodeId>{w.id("ok")}) << "the role-less root passes its children up";
  ASSERT_TRUE(find(*first, w.id("ok")));
  EXPECT_EQ(find(*first, w.id("ok"))->role, Role::Button);
  EXPECT_EQ(w.rt->a11y_update(), std::nullopt) << "nothing changed";
  w.rt->a11y_activate("Main");
  const auto again = w.rt->a11y_update();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->tree) << "a repeated activation resends everything";
  EXPECT_EQ(again->nodes.size(), first->nodes.size());
}

TEST(A11yTree, OpacityAtOrBelowOneHundredthLeavesASubtreeOut) {
  A11yWindow w;
  const auto faded = [](float opacity) {
    // The limit belongs to the left-out side: 0.01 is dropped and 0.011 stays. The window's child
    // list must leave the dropped node out too, or it would name a node that is not in the tree.
    el::El g = el::group().key("g").label("G").children(els(button("inner", "In")));
    g.visual.opacity = opacity;
    return g;
  };
  w.show([&] { return el::group().children(els(faded(0.01f), faded(0.011f).key("h"))); });
  const auto tree = w.rt->accessibility_tree();
  EXPECT_FALSE(find(tree, w.id("g")));
  EXPECT_TRUE(find(tree, w.id("h")));
  EXPECT_EQ(find(tree, 1)->children, std::vector<NodeId>{w.id("h")});
}

TEST(A11yTree, ATextChangeResendsItsButtonAndRemovalsLeaveSent) {
  A11yWindow w;
  std::string caption = "Save";
  bool extra = true;
  // The view reads `caption` and `extra` by reference, so changing a variable and showing the same
  // view again is enough to edit the tree.
  const auto view = [&] {
    std::vector<el::El> kids;
    kids.push_back(el::group().key("b").size(80, 20).on_press<int>([](int&) {}).children(
        els(el::text(caption).key("t").selectable(true))));
    if (extra) kids.push_back(button("x", "Extra"));
    return el::group().children(std::move(kids));
  };
  w.show(view);
  w.rt->a11y_activate("Main");
  ASSERT_TRUE(w.rt->a11y_update());
  const NodeId b = w.id("b"), t = w.id("t"), x = w.id("x");
  EXPECT_TRUE(w.rt->a11y_state->sent.contains(t | 1)) << "selectable text has a line";
  caption = "Store";
  w.show(view);
  const auto changed = w.rt->a11y_update();
  ASSERT_TRUE(changed);
  EXPECT_TRUE(find(*changed, b)) << "the button's name comes from the text below it";
  EXPECT_TRUE(find(*changed, t));
  EXPECT_FALSE(find(*changed, x));
  // Tree information comes with the full send after activation; an update for a change leaves it
  // out.
  EXPECT_FALSE(changed->tree);
  extra = false;
  w.show(view);
  ASSERT_TRUE(w.rt->a11y_update());
  // `sent` is the record of what the client has been given. A removed element has to leave it,
  // since later updates are judged against that record.
  EXPECT_FALSE(w.rt->a11y_state->sent.contains(x));
  EXPECT_TRUE(w.rt->a11y_state->sent.contains(t | 1)) << "unchanged lines stay";
}

// The element itself stays and just loses a line, so no element is removed that could take the
// line with it. The line goes because the resent element lists `t | 1` as its sole child.
TEST(A11yTree, ALineAnElementNoLongerHasLeavesSentWhileTheTreeKeepsItsShape) {
  A11yWindow w;
  std::string caption = "one\ntwo";
  const auto view = [&] { return el::group().children(els(el::text(caption).key("t").selectable(true))); };
  w.show(view);
  w.rt->a11y_activate("Main");
  ASSERT_TRUE(w.rt->a11y_update());
  const NodeId t = w.id("t");
  ASSERT_TRUE(w.rt->a11y_state->sent.contains(t | 2)) << "two lines";
  caption = "one";
  w.show(view);
  const auto changed = w.rt->a11y_update();
  ASSERT_TRUE(changed);
  ASSERT_TRUE(find(*changed, t));
  EXPECT_EQ(find(*changed, t)->children, std::vector<NodeId>{t | 1});
  EXPECT_TRUE(w.rt->a11y_state->sent.contains(t | 1));
  EXPECT_FALSE(w.rt->a11y_state->sent.contains(t | 2));
}

TEST(A11yTree, MovesBelowTheThirtySecondOfAPointAreNotResent) {
  A11yWindow w;
  w.show([] { return el::group().children(els(button("b", "B"))); });
  w.rt->a11y_activate("Main");
  ASSERT_TRUE(w.rt->a11y_update());
  const size_t i = w.index("b");
  const float x = w.rt->drawn.boxes[i][0];
  // Positions are rounded to 1/32 of a point. 0.010 is less than half of 0.03125 and rounds back
  // to the old place; 0.020 is more than half and rounds to the next one.
  w.rt->drawn.boxes[i][0] = x + 0.010f;
  // The box was changed by hand, and raising the commit count is what makes the update look at the
  // nodes again.
  w.rt->commits.count += 1;  // as after an apply
  const auto small = w.rt->a11y_update();
  // The update has a value even though the button is not in it, so a present update does not by
  // itself mean that a node moved.
  ASSERT_TRUE(small);
  EXPECT_FALSE(find(*small, w.id("b")));
  w.rt->drawn.boxes[i][0] = x + 0.020f;
  w.rt->commits.count += 1;
  const auto moved = w.rt->a11y_update();
  ASSERT_TRUE(moved);
  ASSERT_TRUE(find(*moved, w.id("b")));
  EXPECT_EQ(find(*moved, w.id("b"))->bounds->x0, x + 0.03125);
}

// A window the user resizes is laid out anew and its nodes move to their new places over the
// frames after the commit: the button is sent where it comes to rest.
TEST(A11yTree, AResizeSendsTheNewPlaces) {
  A11yWindow w(400, 300);
  const auto view = [] {
    el::El spacer = el::group();
    // The spacer takes all the free width and pushes the 80-point button to the right edge: 400 -
    // 80 gives 320.
    spacer.style.modify_cold([](layout_engine::Style& s) { s.flex_grow = 1; });
    return el::group().children(els(std::move(spacer), button("b", "B")));
  };
  w.show(view);
  w.rt->a11y_activate("Main");
  ASSERT_TRUE(w.rt->a11y_update());
  EXPECT_EQ(w.rt->drawn.boxes[w.index("b")][0], 320) << "the button keeps to the right edge";
  // The resting places are 220 and 170.
  for (const float width : {300.0f, 250.0f}) {
    w.rt->set_viewport(width, 300, 1);
    w.rt->frame(0.1);
    std::optional<vorn::a11y::Node> sent;
    // The update after each turn of the loop, and more turns as a window at rest takes them.
    for (int turn = 0; turn < 4; ++turn) {
      // The button may be sent several times on its way. Keeping the latest copy makes the
      // expectation about the place it ends in and not about the path there.
      if (const auto update = w.rt->a11y_update(); update && find(*update, w.id("b"))) sent = *find(*update, w.id("b"));
      w.rt->frame(0.2 + turn);
    }
    ASSERT_TRUE(sent) << "at " << width;
    ASSERT_TRUE(sent->bounds);
    EXPECT_EQ(sent->bounds->x0, width - 80) << "at " << width;
  }
  EXPECT_EQ(w.rt->a11y_update(), std::nullopt) << "at rest nothing is sent";
}

TEST(A11yTree, TheTitleLabelsTheWindowAndATooltipIsItsLastChild) {
  A11yWindow w;
  w.show([] { return el::group().children(els(button("b", "B"))); });
  w.rt->a11y_activate("Main");
  ASSERT_TRUE(w.rt->a11y_update());
  // The window's own title takes the place of `Main`, the name passed at activation.
  w.rt->window.title.text = "Settings";
  // The tooltip is given by corner and size, while bounds hold two corners: 10 + 40.01 rounds to
  // 50 on the 1/32 grid, and 20 + 12 gives 32.
  w.rt->help.shown = help::Shown{"Saves", 10, 20, 40.01f, 12};
  const auto u = w.rt->a11y_update();
  ASSERT_TRUE(u);
  const auto* window = find(*u, 1);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->label, "Settings");
  // Identifier 2 is reserved for the tooltip. It comes after the elements, so the positions of the
  // others do not shift when it appears.
  EXPECT_EQ(window->children, (std::vector<NodeId>{w.id("b"), 2}));
  const auto* tip = find(*u, 2);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->label, "Saves");
  EXPECT_EQ(tip->bounds, (vorn::a11y::Rect{10, 20, 50, 32}));
  w.rt->help.shown.reset();
  w.rt->window.title.text = "";
  // Without a tooltip, identifier 2 has to leave `sent`. The cleared title does not fall back to
  // the activation name.
  const auto gone = w.rt->a11y_update();
  ASSERT_TRUE(gone);
  EXPECT_FALSE(w.rt->a11y_state->sent.contains(2));
  EXPECT_EQ(find(*gone, 1)->label, std::nullopt) << "an empty title leaves no label";
}

TEST(A11yTree, AModalKeepsOnlyItsReachAndFocusOutsideItIsTheWindow) {
  A11yWindow w;
  w.show([] {
    return el::group().key("root").children(
        els(button("outside", "Out"), el::group().key("dialog").label("D").children(els(button("inside", "In")))));
  });
  const size_t root = w.index("root"), dialog = w.index("dialog"), inside = w.index("inside");
  // The reach holds one entry per node in tree order, so it is sized to the tree before single
  // entries are set. Here it is filled by hand, with the dialog and its button inside the reach.
  w.rt->focus.modal_reach.assign(w.rt->tree.nodes.size(), 0);
  w.rt->focus.modal_reach[dialog] = w.rt->focus.modal_reach[inside] = 1;
  // Focus is put on the button that the modal leaves out. Reporting it would name a node missing
  // from the tree, so the window with identifier 1 gets the focus.
  w.rt->focus.path = w.rt->tree.nodes[w.index("outside")].path;
  const auto tree = w.rt->accessibility_tree();
  EXPECT_FALSE(find(tree, w.id("outside")));
  EXPECT_TRUE(find(tree, w.id("inside")));
  EXPECT_EQ(tree.focus, 1u);
  (void)root;
}

TEST(A11yTree, AMountedVirtualListGivesSetSizeAndPositions) {
  A11yWindow w;
  w.show([] {
    std::vector<el::El> rows;
    // Only rows 10 to 30 of the 1000 keys are mounted, plus one row without a key that cannot be
    // found in the list.
    for (int k = 10; k <= 30; ++k) rows.push_back(el::group().key(fmt::format("r{}", k)).label("row").h(2));
    rows.push_back(el::group().label("unkeyed").h(2));
    el::El list = el::group().key("list").children(std::move(rows));
    list.role = "list";
    return el::group().children(els(std::move(list)));
  });
  std::vector<std::string> keys;
  for (int k = 0; k < 1000; ++k) keys.push_back(fmt::format("r{}", k));
  // The virtual list is stored under the path of its element, not under its key or index.
  auto& vl = w.rt->tree.virtual_lists[w.rt->tree.nodes[w.index("list")].path];
  vl.set_keys(keys, 1, false, 0);
  const auto tree = w.rt->accessibility_tree();
  EXPECT_EQ(find(tree, w.id("list"))->size_of_set, 1000u);
  // The position is the row's place among all 1000 keys, counted from 0. Counted among the mounted
  // children, `r10` would be 0.
  EXPECT_EQ(find(tree, w.id("r10"))->position_in_set, 10u);
  EXPECT_EQ(find(tree, w.id("r30"))->position_in_set, 30u);
  // A declared position of 3 of 7 on a row sets its parent's size, even on a mounted list.
  more_of(w.rt->tree.nodes[w.index("r12")].cold.deref_mut().a11y).position = std::pair<uint64_t, uint64_t>{3, 7};
  // The declared 3 of 7 becomes position 2, counted from 0, and the set size 7 replaces the 1000
  // from the list.
  const auto declared = w.rt->accessibility_tree();
  EXPECT_EQ(find(declared, w.id("list"))->size_of_set, 7u);
  EXPECT_EQ(find(declared, w.id("r12"))->position_in_set, 2u);
}

TEST(A11yNode, NamesDescriptionsAndValues) {
  A11yWindow w;
  w.show([] {
    el::El heading = el::text("Title").key("heading");
    heading.role = "heading";
    // Levels are declared from 1 and stored from 0, so the node below has level 0.
    heading.rare.deref_mut().a11y.level = 1;
    el::El label = el::text("Body").key("label");
    // The help `Save the document` repeats the name `Save` and is dropped as a description. The
    // next button's help does not contain its name and is kept.
    el::El save = button("save", "  Save  ").help("Save the document");
    el::El store = button("store", "Save").help("Stores the file");
    el::El blank = button("blank", "   ");
    el::El log = el::group().key("log").label("Log");
    log.role = "log";
    el::El quiet = el::group().key("quiet").label("Quiet");
    quiet.role = "log";
    // The role `log` alone makes a region polite; an explicit 0 switches that off.
    quiet.rare.deref_mut().a11y.live_region = 0;
    el::El radio = el::group().key("radio").label("R").focusable(true);
    radio.role = "radio";
    // For a radio the selected state is reported as `toggled`, which is why it needs no focus
    // group around it, unlike the row further down.
    radio.focus_mut().selected = true;
    el::El item = el::group().key("item").children(
        els(el::text("One").key("one"), el::group().label("Two").children(els(el::text("hidden by label"))),
            el::text("secret").key("s")));
    item.role = "listitem";
    // Index 2 is the text `secret`. Marking it secure keeps its words out of the name that the
    // list item gathers from its descendants.
    item.children_[2].rare.deref_mut().a11y.secure = true;
    el::El group = el::group().key("fg").focus_group().children(els(el::group().key("row").label("Row")));
    group.children_[0].role = "row";
    return el::group().children(els(std::move(heading), std::move(label), std::move(save), std::move(store),
                                    std::move(blank), std::move(log), std::move(quiet), std::move(radio),
                                    std::move(item), std::move(group)));
  });
  EXPECT_EQ(w.node("heading").label, "Title");
  EXPECT_EQ(w.node("heading").level, 0u);
  EXPECT_EQ(w.node("label").role, Role::Label);
  // A plain text carries its words in `value`, while a heading carries them in `label`, so a
  // client finds them in different fields.
  EXPECT_EQ(w.node("label").value, "Body");
  EXPECT_EQ(w.node("label").label, std::nullopt);
  EXPECT_EQ(w.node("save").label, "  Save  ") << "a label keeps its spaces";
  EXPECT_EQ(w.node("save").description, std::nullopt) << "help that repeats the name";
  EXPECT_EQ(w.node("store").description, "Stores the file");
  EXPECT_EQ(w.node("blank").label, std::nullopt) << "a label of spaces is none";
  EXPECT_EQ(w.node("log").live, vorn::a11y::Live::Polite);
  EXPECT_EQ(w.node("quiet").live, std::nullopt);
  EXPECT_EQ(w.node("radio").toggled, vorn::a11y::Toggled::True);
  EXPECT_EQ(w.node("item").label, "One Two") << "a labelled descendant covers its own, a secret one says nothing";
  EXPECT_EQ(w.node("item").selected, std::nullopt) << "selected only inside a focus group";
  // Inside a focus group an unselected row says `false`. That differs from no value, which means
  // that selection does not apply.
  EXPECT_EQ(w.node("row").selected, false);
}

TEST(A11yNode, GatheredWordsStopAtFourHundredBytesOnACharacterBoundary) {
  std::string words;
  // The limit is 400 bytes. After 398 letters and the joining space one byte is left, and the
  // first two-byte letter is dropped whole so that the string stays valid UTF-8.
  a11y_node::push_words(words, std::string(398, 'a'));
  a11y_node::push_words(words, "\xc3\xa9\xc3\xa9");  // a space, then only half of a two-byte letter fits
  EXPECT_EQ(words.size(), 399u);
  EXPECT_EQ(words.back(), ' ');
  std::string more(399, 'b');
  a11y_node::push_words(more, "c");
  EXPECT_EQ(more.size(), 400u) << "past 398 bytes only the space goes in";
  std::string few = "x";
  // The added words are trimmed and joined by a single space, so `  y  ` adds two bytes.
  a11y_node::push_words(few, "  y  ");
  EXPECT_EQ(few, "x y");
}

TEST(A11yNode, SecureInputsDisabledButtonsAndBounds) {
  A11yWindow w;
  w.show([] {
    // The document holds real text, so the empty `value` of the field below shows that its content
    // is withheld and not that it was missing.
    edit::TextEdit doc{std::string("hunter2")};
    el::El pass = el::text_input(doc, testing::font()).key("pass").w(100).h(20);
    // The first flag turns the field into a password input, as the role below shows.
    pass.rare.deref_mut().input->flags[0] = 1;
    el::El named = el::text_input(doc, testing::font()).key("named").label("Password").w(100).h(20);
    named.rare.deref_mut().input->flags[0] = 1;
    el::El off = button("off", "Off").disabled(true);
    return el::group().children(els(std::move(pass), std::move(named), std::move(off)));
  });
  EXPECT_EQ(w.node("pass").role, Role::PasswordInput);
  EXPECT_EQ(w.node("pass").value, std::nullopt);
  EXPECT_EQ(w.node("pass").label, std::nullopt);
  // A label given by the view is still passed on; what is held back is the content.
  EXPECT_EQ(w.node("named").label, "Password");
  const auto off = w.node("off");
  EXPECT_TRUE(off.flagged(vorn::a11y::flag::kDisabled));
  EXPECT_EQ(off.actions, 0u) << "a disabled button offers nothing, not even focus";
  a11y_tree::Walk scrolled;
  // Inside a viewport the disabled button gets exactly one action, because bringing it into view
  // does not operate it.
  scrolled.in_viewport = true;
  EXPECT_EQ(w.rt->a11y_node(w.index("off"), Role::Button, scrolled).actions, 1u << uint32_t(Action::ScrollIntoView));
  // Bounds sit on the 1/32 grid: 10.01 wide at 0.3 gives x0 0.3125 and x1 10.3125.
  const size_t b = w.index("off");
  w.rt->drawn.boxes[b] = {0, 0, 10.01f, 5};
  a11y_tree::Walk at;
  at.offset = {0.3f, 0};
  const auto bounds = w.rt->a11y_node(b, Role::Button, at).bounds;
  EXPECT_EQ(bounds, (vorn::a11y::Rect{0.3125, 0, 10.3125, 5}));
}

// While composing, an assistive client reads the caret where it is drawn: at the input method's
// caret inside the marked text, its end when the method names none.
TEST(A11yNode, TheCaretOfAFieldComposingStandsAtTheMethodsCaret) {
  A11yWindow w;
  struct Case {
    const char* name;
    std::optional<std::pair<uint64_t, uint64_t>> cursor;
    // The text is `Hi `, three characters, followed by the two marked ones. A caret at the end of
    // the marked text is therefore at 5.
    size_t at;  // a character index in "Hi 你好!"
  };
  // The method's caret is a byte offset into the marked text. Each of its two letters takes 3
  // bytes in UTF-8, so offset 3 is one character in, and 3 + 1 gives 4.
  for (const Case& c : std::vector<Case>{{"no caret named", std::nullopt, 5},
                                         {"the method's caret after 你", std::pair<uint64_t, uint64_t>{3, 3}, 4},
                                         {"at the composition's start", std::pair<uint64_t, uint64_t>{0, 0}, 3}}) {
    SCOPED_TRACE(c.name);
    w.show([&] {
      edit::TextEdit doc{std::string("Hi !")};
      doc.focused = true;
      // The caret of the stored text is at byte 3, before the exclamation mark, which is where the
      // marked text is inserted.
      doc.set_selection(3, 3);
      doc.preedit = edit::Preedit{SecretBuffer("你好"), c.cursor};
      return el::group().children(els(el::text_input(doc, testing::font()).key("field").w(200).h(20)));
    });
    const NodeId field = w.id("field");
    std::optional<vorn::a11y::TextSelection> caret;
    for (const auto& [id, node] : w.rt->accessibility_tree().nodes)
      if (id == field) caret = node.text_selection;
    // A position is a line identifier with a character index. Both ends of the selection are
    // equal, which makes it a caret.
    const vorn::a11y::TextPosition want{field | 1, c.at};
    EXPECT_EQ(caret, (vorn::a11y::TextSelection{want, want}));
  }
}

// Twenty labelled rows of 40 points in a 200-point scroll viewport.
el::El scrolling_list() {
  std::vector<el::El> rows;
  for (int k = 0; k < 20; ++k) rows.push_back(el::group().key(fmt::format("r{}", k)).label("row").h(40));
  el::El list = el::group().key("list").h(200).children(std::move(rows));
  // The list becomes a scroll viewport although the value is false: the tests below find a scroll
  // state under its id.
  list.rare.deref_mut().scroll = false;
  return el::group().children(els(std::move(list)));
}

TEST(A11yNode, AScrolledViewportTranslatesItsContent) {
  A11yWindow w;
  w.show(scrolling_list);
  const size_t list = w.index("list");
  // The state has to exist before it is taken with `[]`, so that a list without scrolling fails
  // here and not on later numbers.
  ASSERT_TRUE(w.rt->scrolling.states.contains(w.rt->tree.nodes[list].id));
  auto& state = w.rt->scrolling.states[w.rt->tree.nodes[list].id];
  state.offset_y = 120;
  state.painted_offset = 120;
  // Twenty rows of 40 points make 800, and the viewport shows 200, which leaves 600 to scroll.
  state.max_y = 600;
  const auto tree = w.rt->accessibility_tree();
  const auto* node = find(tree, w.id("list"));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, Role::ScrollView);
  EXPECT_EQ(node->transform, (vorn::a11y::Affine{1, 0, 0, 1, 0, -120}));
  // The stored bounds are shifted down by the offset that the transform takes away again. Applying
  // -120 to them gives the drawn place, so the two must change together.
  EXPECT_EQ(node->bounds->y0, w.rt->drawn.boxes[list][1] + 120.0);
  // At 120 of 600 there is room below. Nothing is set for the horizontal direction, so scrolling
  // left is not offered.
  EXPECT_TRUE(node->has(Action::ScrollDown));
  EXPECT_FALSE(node->has(Action::ScrollLeft));
  EXPECT_TRUE(find(tree, w.id("r5"))->has(Action::ScrollIntoView));
  // The dump moves them back where they are drawn.
  const auto row = vorn::a11y::dump::json(tree)["children"][0]["children"][5]["bounds"];
  EXPECT_DOUBLE_EQ(row[1].get<double>(), std::round(w.rt->drawn.boxes[w.index("r5")][1] * 10) / 10);
}

// The update after a commit that changed a few nodes patches the last walk from the commit's
// marks; a window that walks every node each time must receive exactly the same updates.
TEST(A11yTree, PatchedUpdatesEqualWalkedOnesOverRandomEdits) {
  // One row of the model that the random edits change. The view is built from these fields alone,
  // so both windows show the same content at each step.
  struct Row {
    int kind = 0, label = 0, width = 80, help = 0;
    bool toggled = false, disabled = false, hidden = false, faded = false, present = true;
  };
  std::vector<Row> rows(10);
  for (size_t r = 0; r < rows.size(); ++r) rows[r].kind = int(r % 4);
  // The words include one of blanks, which counts as no label, and pairs in which one starts with
  // the other.
  const char* const words[] = {"Save", "Open", "Close", "Quit", "Save as", "  ", "Open recent"};
  const auto view = [&] {
    std::vector<el::El> kids;
    for (size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      if (!row.present) continue;
      const std::string key = "r" + std::to_string(r);
      const std::string label = words[row.label % 7];
      el::El e;
      switch (row.kind) {
        case 0: e = button(key, label).size(float(row.width), 20).disabled(row.disabled); break;
        case 1: e = el::text(label).key(key).selectable(row.toggled); break;
        case 2:
          // The list item has no label of its own and takes its name from the text below it, so an
          // edit to the child has to reach the parent's node as well.
          e = el::group().key(key).size(float(row.width), 24).children(els(el::text(label).key(key + "t")));
          e.role = "listitem";
          break;
        default:
          e = el::group().key(key).label(label).size(float(row.width), 20).on_press<int>([](int&) {});
          e.role = "checkbox";
          e.rare.deref_mut().a11y.toggled = row.toggled ? 1 : 0;
          e.rare.deref_mut().a11y.disabled = row.disabled;
          break;
      }
      // Help of kind 2 repeats the label, so with a usable label its description is dropped.
      // Changing the label or the help can therefore add or remove a description.
      if (row.help) e = std::move(e).help(row.help == 1 ? "Does it" : label + " now");
      e.rare.deref_mut().a11y.hidden = row.hidden;
      // This is below the limit of 0.01, so the row and what is inside it leave the tree.
      if (row.faded) e.visual.opacity = 0.005f;
      kids.push_back(std::move(e));
    }
    return el::group().key("root").children(std::move(kids));
  };
  A11yWindow patched, walked;
  for (A11yWindow* w : {&patched, &walked}) {
    w->show(view);
    w->rt->a11y_activate("Main");
    ASSERT_TRUE(w->rt->a11y_update());
  }
  // The fixed seed makes the edits the same on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(58);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  size_t patches = 0;
  for (int step = 0; step < 120; ++step) {
    for (int edits = 1 + pick(2); edits-- > 0;) {
      Row& row = rows[size_t(pick(int(rows.size())))];
      switch (pick(10)) {
        case 0: case 1: case 2: row.label += 1 + pick(6); break;
        case 3: row.width = 60 + 10 * pick(4); break;
        case 4: row.toggled = !row.toggled; break;
        case 5: row.disabled = !row.disabled; break;
        case 6: row.help = pick(3); break;
        // The conditional picks one of the two fields itself and not a copy, so the edit flips
        // either `hidden` or `faded` in the row.
        case 7: row.kind = pick(4); break;  // a role change, or a child more or less
        case 8: (pick(2) ? row.hidden : row.faded) ^= true; break;
        // An absent row always comes back. A present one stays in one case of three and leaves in
        // the other two.
        default: row.present = !row.present || pick(3) == 0; break;
      }
    }
    // A second later the rows that left have finished leaving.
    for (A11yWindow* w : {&patched, &walked}) {
      *w->view = view;
      w->rt->app.dirty = true;
      w->rt->frame(step);
      w->rt->frame(step + 0.5);
    }
    // The counter is read before the update, so the difference tells whether this step was patched
    // or walked.
    const uint64_t before = patched.rt->a11y_state->patches;
    // This has to be set before each update: it makes the second window ignore the marks and walk
    // all nodes, which gives the result to compare with.
    walked.rt->a11y_state->marks.unknown = true;  // as after a change the marks cannot describe
    const auto a = patched.rt->a11y_update();
    const auto b = walked.rt->a11y_update();
    patches += patched.rt->a11y_state->patches - before;
    ASSERT_EQ(a.has_value(), b.has_value()) << "step " << step;
    if (!a) continue;
    // The comparison covers the order of the nodes as well as their content, so a patch must list
    // them as a walk does.
    ASSERT_EQ(a->nodes, b->nodes) << "step " << step;
    EXPECT_EQ(a->focus, b->focus) << "step " << step;
    EXPECT_EQ(a->tree, b->tree) << "step " << step;
    EXPECT_EQ(patched.rt->a11y_state->sent.size(), walked.rt->a11y_state->sent.size()) << "step " << step;
  }
  // If the first window walked each time too, the comparisons above would hold without a single
  // patch. The lower bound rules that out.
  EXPECT_GT(patches, 30u) << "most steps change only what the marks describe";
}

TEST(A11yTree, ScrollingAloneSendsOnlyTheViewportWithItsChildren) {
  A11yWindow w;
  w.show(scrolling_list);
  w.rt->a11y_activate("Main");
  const auto first = w.rt->a11y_update();
  ASSERT_TRUE(first);
  const NodeId list = w.id("list");
  auto& state = w.rt->scrolling.states[w.rt->tree.nodes[w.index("list")].id];
  // The offset is changed with no new commit. That is what lets the update send the viewport
  // alone; the rows keep their stored bounds, and the viewport's transform moves them.
  state.offset_y = 40;
  state.painted_offset = 40;
  const auto scrolled = w.rt->a11y_update();
  ASSERT_TRUE(scrolled);
  ASSERT_EQ(scrolled->nodes.size(), 1u);
  EXPECT_EQ(scrolled->nodes[0].first, list);
  // The node is sent whole, so its child list has to be repeated although no child changed.
  EXPECT_EQ(scrolled->nodes[0].second.children, find(*first, list)->children);
  EXPECT_EQ(scrolled->nodes[0].second.scroll_y, 40.0);
  w.rt->commits.count += 1;  // the next full update rebuilds the viewport once more
  const auto full = w.rt->a11y_update();
  ASSERT_TRUE(full);
  EXPECT_TRUE(find(*full, list));
  // A sticky node does not simply move with the content, so one transform on the viewport no
  // longer describes the scroll.
  w.rt->paint.sticky_present = true;  // with a sticky node scrolling walks the whole tree
  state.painted_offset = 80;
  state.offset_y = 80;
  const auto sticky = w.rt->a11y_update();
  ASSERT_TRUE(sticky);
  EXPECT_TRUE(find(*sticky, w.id("r0"))) << "the full path: the rows' bounds moved with the scroll";
  EXPECT_FALSE(find(*sticky, 1)) << "and only what changed";
}

// Returns the names of the queued actions and empties the queue, so the next request starts from
// nothing. References into the entries are not valid after this call.
std::vector<std::string> queued(Runtime& rt) {
  std::vector<std::string> out;
  for (const auto& q : rt.frame_input.actions.entries) out.push_back(std::string(action::name(q.action)));
  rt.frame_input.actions.entries.clear();
  return out;
}

TEST(A11yActions, RequestsBecomeOneQueuedActionOrAreRefused) {
  A11yWindow w;
  edit::TextEdit doc{std::string("hello")};
  w.show([&] {
    // The step callbacks do nothing: requests are only queued here, and having a callback is what
    // lets the element be stepped.
    el::El slider = el::group().key("slider").label("S").size(100, 20).set_step(
        el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>([](states::States&, int32_t, el::tx::Tx&) {}));
    slider.role = "slider";
    // The range reads step 1, value 5, minimum 0 and maximum 10. The next element has the two
    // bounds exchanged, and the third has no usable ones.
    more_of(slider.rare.deref_mut().a11y).range = el::a11y::Range{1.0, 5, 0, 10};
    el::El swapped = el::group().key("swapped").label("S2").size(100, 20).set_step(
        el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>([](states::States&, int32_t, el::tx::Tx&) {}));
    more_of(swapped.rare.deref_mut().a11y).range = el::a11y::Range{1.0, 5, 10, 0};
    el::El unbounded = el::group().key("nan").label("S3").size(100, 20).set_step(
        el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>([](states::States&, int32_t, el::tx::Tx&) {}));
    more_of(unbounded.rare.deref_mut().a11y).range =
        el::a11y::Range{1.0, 5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    el::El open = button("open", "Open");
    open.rare.deref_mut().a11y.expanded = true;
    el::El field = el::text_input(doc, testing::font()).key("field").w(100).h(20).set_edit_accessor(
        el::make_callback<edit::TextEdit&(states::States&)>([&](states::States&) -> edit::TextEdit& { return doc; }));
    el::El plain = el::text("plain").key("plain");
    el::El off = button("off", "Off").disabled(true);
    return el::group().children(els(std::move(slider), std::move(swapped), std::move(unbounded), std::move(open),
                                    std::move(field), std::move(plain), std::move(off), button("ok", "OK")));
  });
  // `part` goes into the low bits of the identifier, so 1 addresses the first text line of the
  // element instead of the element itself.
  const auto req = [&](Action a, std::string_view key, std::optional<vorn::a11y::ActionData> data = std::nullopt,
                       uint64_t part = 0) {
    return ActionRequest{a, w.id(key) | part, std::move(data)};
  };
  struct Case {
    const char* name;
    ActionRequest request;
    std::vector<std::string> queued;
    std::optional<int32_t> step;
  };
  // A number is turned into whole steps from the value 5: 7.4 is 2.4 steps and gives 2, 5.3 rounds
  // to none and is refused, and 20 is first limited to 10 and gives 5. A press is queued as
  // `Press`, like one made by the user, and the other requests as `A11y`.
  const std::vector<Case> cases{
      {"click on the window", ActionRequest{Action::Click, 1, {}}, {}, {}},
      {"click on a gone element", ActionRequest{Action::Click, 0x7777u << 16, {}}, {}, {}},
      {"click on a button", req(Action::Click, "ok"), {"Press"}, {}},
      {"click on a button's text line", req(Action::Click, "ok", {}, 1), {"Press"}, {}},
      {"click on a disabled button", req(Action::Click, "off"), {}, {}},
      {"click on a field focuses it", req(Action::Click, "field"), {"A11y"}, {}},
      {"click on plain text", req(Action::Click, "plain"), {}, {}},
      {"increment", req(Action::Increment, "slider"), {"A11y"}, 1},
      {"7.4 is two steps up", req(Action::SetValue, "slider", 7.4), {"A11y"}, 2},
      {"5.3 is no step", req(Action::SetValue, "slider", 5.3), {}, {}},
      {"20 is clamped to 10", req(Action::SetValue, "slider", 20.0), {"A11y"}, 5},
      {"swapped bounds behave alike", req(Action::SetValue, "swapped", 20.0), {"A11y"}, 5},
      {"no bounds at all is refused", req(Action::SetValue, "nan", 7.0), {}, {}},
      {"text on a slider", req(Action::SetValue, "slider", std::string("7")), {}, {}},
      {"text on a field", req(Action::SetValue, "field", std::string("new")), {"A11y"}, {}},
      {"a number on a field", req(Action::SetValue, "field", 3.0), {}, {}},
      {"expand what is expanded", req(Action::Expand, "open"), {}, {}},
      {"collapse it", req(Action::Collapse, "open"), {"Press"}, {}},
      {"expand without a state", req(Action::Expand, "ok"), {}, {}},
      {"context menu without a handler", req(Action::ShowContextMenu, "ok"), {}, {}},
      {"blur is never taken", req(Action::Blur, "field"), {}, {}},
      {"scroll without a viewport", req(Action::ScrollDown, "ok"), {}, {}},
      {"scroll into view", req(Action::ScrollIntoView, "plain"), {"A11y"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool done = w.rt->a11y_action(c.request);
    // The return value has to agree with the queue: true exactly when something was queued.
    EXPECT_EQ(done, !c.queued.empty());
    // The check for an empty queue keeps `back()` from being called on nothing when a request was
    // refused unexpectedly; the comparison below then reports it.
    if (c.step && !w.rt->frame_input.actions.entries.empty()) {
      const auto& act = std::get<action::A11y>(w.rt->frame_input.actions.entries.back().action).act;
      EXPECT_EQ(std::get<a11y_actions::act::Step>(act.kind).delta, *c.step);
    }
    // This also clears the queue for the next case.
    EXPECT_EQ(queued(*w.rt), c.queued);
  }
  // A selection names lines of the field: both ends placed give the bytes, another element refuses.
  const NodeId field = w.id("field");
  // Both ends lie in the first line of `hello`, where each character is one byte, so characters 1
  // and 4 become bytes 1 and 4.
  const vorn::a11y::TextSelection sel{{field | 1, 1}, {field | 1, 4}};
  EXPECT_TRUE(w.rt->a11y_action(req(Action::SetTextSelection, "field", sel)));
  ASSERT_EQ(w.rt->frame_input.actions.entries.size(), 1u);
  // `select` refers into the queue, so it is read before `queued` clears the entries.
  const auto& select = std::get<action::A11y>(w.rt->frame_input.actions.entries[0].action).act;
  EXPECT_EQ(std::get<a11y_actions::act::SetSelection>(select.kind), (a11y_actions::act::SetSelection{1, 4}));
  queued(*w.rt);
  // One end lies in another element. The request is refused as a whole and not cut down to the end
  // that fits.
  const vorn::a11y::TextSelection elsewhere{{field | 1, 1}, {w.id("ok") | 1, 0}};
  EXPECT_FALSE(w.rt->a11y_action(req(Action::SetTextSelection, "field", elsewhere)));
}

TEST(A11yText, LinesCoverEveryByteAndMapBothWays) {
  A11yWindow w(400, 300, 2);
  // 44 faces joined by zero-width joiners: one cluster of 305 bytes.
  const std::string long_cluster = [] {
    // The first face takes 4 bytes and each of the 43 others adds a joiner of 3 and a face of 4: 4
    // + 43 × 7 is 305.
    std::string chain = "\xf0\x9f\x91\xa8";
    for (int k = 0; k < 43; ++k) chain += "\xe2\x80\x8d\xf0\x9f\x91\xa8";
    return chain;
  }();
  // Four people of 4 bytes and three joiners of 3 make 25 bytes, the length that is counted once
  // below.
  const std::string emoji = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6";
  w.show([&] {
    return el::group().children(els(el::text("ab " + emoji + " " + long_cluster + " ").key("t").selectable(true)));
  });
  const size_t t = w.index("t");
  const auto lines = w.rt->a11y_lines(t);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  const auto& line = (*lines)[0];
  // The byte lengths must add up to the whole line, trailing space included, or offsets behind a
  // missing byte would be wrong.
  uint32_t sum = 0;
  for (const uint32_t n : line.byte_lengths) sum += n;
  EXPECT_EQ(sum, line.end - line.start);
  EXPECT_EQ(std::count(line.byte_lengths.begin(), line.byte_lengths.end(), 25u), 1) << "the family is one character";
  // `lengths` stops at 255 while `byte_lengths` keeps the real size. Offsets have to be added up
  // from the latter, or they would be 50 bytes short after this cluster.
  EXPECT_EQ(std::count(line.lengths.begin(), line.lengths.end(), 255u), 1) << "the 305-byte cluster is capped";
  EXPECT_EQ(std::count(line.byte_lengths.begin(), line.byte_lengths.end(), 305u), 1) << "and kept uncapped beside";
  // The first entry is 3, the start of the word after `ab `; the word at the very start of the
  // line is not listed.
  EXPECT_EQ(line.word_starts.front(), 3u);
  // Byte offsets land on character boundaries both ways, past the capped character too.
  const std::string text = w.rt->a11y_display_text(t);
  // The loop includes the index one past the last character, since a caret may stand at the end of
  // the line.
  for (size_t k = 0; k <= line.byte_lengths.size(); ++k) {
    const auto byte = a11y_text::byte_at(*lines, 0, k);
    ASSERT_TRUE(byte);
    EXPECT_EQ(a11y_text::position(*lines, *byte), (std::pair<size_t, size_t>{0, k}));
  }
  // A character index beyond the line is limited to its end, but a line that does not exist gives
  // no value.
  EXPECT_EQ(a11y_text::byte_at(*lines, 0, 1000), line.end);
  EXPECT_EQ(a11y_text::byte_at(*lines, 2, 0), std::nullopt);
  EXPECT_EQ(a11y_text::position({}, 0), std::nullopt);
}

TEST(A11yText, LinesFromTheLastIdentifierOnAreFoldedIntoOne) {
  std::vector<a11y_text::Line> lines(5);
  // Line k covers bytes 2k to 2k + 2 with two one-byte characters and stands 10 points below the
  // line before it.
  for (uint32_t k = 0; k < 5; ++k) {
    lines[k].start = k * 2;
    lines[k].end = k * 2 + 2;
    lines[k].byte_lengths = {1, 1};
    lines[k].lengths = {1, 1};
    lines[k].positions = {0, 5};
    lines[k].widths = {5, 5};
    lines[k].rect = {0, float(k) * 10, 10, 10};
  }
  a11y_text::fold_lines(lines, 2);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].start, 4u);
  EXPECT_EQ(lines[2].end, 10u);
  EXPECT_EQ(lines[2].byte_lengths.size(), 6u);
  EXPECT_EQ(lines[2].rect, (std::array<float, 4>{0, 20, 10, 30}));
  EXPECT_EQ(a11y_text::byte_at(lines, 2, 5), 9u);
  EXPECT_EQ(a11y_text::position(lines, 9), (std::pair<size_t, size_t>{2, 5}));
}

TEST(A11yBridge, TheLogSwitch) {
  EXPECT_FALSE(vorn::a11y::log_setting(nullptr));
  EXPECT_FALSE(vorn::a11y::log_setting("0"));
  EXPECT_TRUE(vorn::a11y::log_setting(""));
  EXPECT_TRUE(vorn::a11y::log_setting("1"));
  // The setting is compared as text and not read as a number: `0` and a missing value switch the
  // log off, while `00` and the empty string switch it on.
  EXPECT_TRUE(vorn::a11y::log_setting("00"));
}

TEST(A11yBridge, RequestsFromAnotherThreadWaitForOneReceive) {
  A11yWindow w;
  w.show([] { return el::group().children(els(button("ok", "OK"))); });
  // The wake callback runs on the other thread, so the counter is atomic.
  std::atomic<int> wakes{0};
  auto record = std::make_shared<vorn::a11y::RecordingAdapter::Record>();
  // The remote end needs both handlers, and these are first available inside the factory that
  // `create` calls, so it is filled in there.
  std::optional<vorn::a11y::RecordingAdapter::Remote> remote;
  auto adapter = vorn::a11y::Adapter::create(
      [&](std::shared_ptr<vorn::a11y::ActivationHandler> activation, std::shared_ptr<vorn::a11y::ActionHandler> actions) {
        remote.emplace(record, activation, actions);
        return std::make_unique<vorn::a11y::RecordingAdapter>(record);
      },
      [&] { wakes.fetch_add(1); });
  ASSERT_TRUE(adapter);
  w.rt->a11y_activate("stale");  // a new bridge never continues from an earlier one
  // The first sync drops the state left by the activation above, and nothing is sent until the
  // remote end itself activates.
  adapter->sync(*w.rt);
  EXPECT_EQ(w.rt->a11y_state, nullptr);
  EXPECT_TRUE(remote->updates().empty());
  const NodeId ok = w.id("ok");
  std::thread at([&] {
    remote->activate();
    for (int k = 0; k < 3; ++k) remote->act({Action::Click, ok, {}});
    // This click names an element that does not exist. It is still carried over and wakes the
    // loop; it is refused when the requests are received.
    remote->act({Action::Click, 0x7777u << 16, {}});
  });
  // Joining first means that all requests are in the inbox before they are counted. One activation
  // and four clicks make 5 wakes.
  at.join();
  EXPECT_EQ(wakes.load(), 5);
  vorn::a11y::set_log(true);
  ::testing::internal::CaptureStderr();
  // `receive` handles the waiting requests on this thread in the order they came, activation
  // first. The quotes in the title have to be escaped in the log, as the expected lines show.
  EXPECT_TRUE(adapter->link().receive(*w.rt, "Main \"1\""));
  adapter->sync(*w.rt);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The log switch applies beyond this adapter, so it is turned off again before the next test.
  vorn::a11y::set_log(false);
  // Three of the four clicks end up in the queue, one for each request on the existing button.
  EXPECT_EQ(queued(*w.rt), (std::vector<std::string>{"Press", "Press", "Press"}));
  const std::string press = fmt::format("vorn: a11y \"Main \\\"1\\\"\": Click on {} queued\n", ok);
  EXPECT_TRUE(log.starts_with("vorn: a11y \"Main \\\"1\\\"\": activated\n" + press + press + press +
                              fmt::format("vorn: a11y \"Main \\\"1\\\"\": Click on {} refused\n", 0x7777u << 16) +
                              "vorn: a11y update: "))
      << log;
  const auto updates = remote->updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].tree) << "the first update after activation is the whole tree";
  EXPECT_FALSE(adapter->link().receive(*w.rt, "Main")) << "an empty inbox queues nothing";
  adapter->focus(true);
  EXPECT_EQ(record->focus, std::vector<bool>{true});
}

}  // namespace
}  // namespace vorn::runtime
