// Keys that move focus: the Tab order, focus groups by role, step keys, type-ahead, paging
// inside a group, the default button, and a modal's Escape.
#include <gtest/gtest.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using edit::keys::KeyEvent;
using test::DispatchWindow;
namespace key = edit::keys::key;

KeyEvent shifted(KeyEvent e) {
  e.shift = true;
  return e;
}

// Sends one key through the runtime inside a transaction that lives for this call alone. The
// result is true when the key was taken and false when it is passed on; a key can be taken without
// moving focus or running a handler, so the tests check these separately.
bool route(DispatchWindow& w, const KeyEvent& e, bool repeat = false) {
  el::tx::Tx tx = w.rt->transaction();
  return w.rt->route_key(e, repeat, tx);
}

// Focusable buttons under "root", named by their keys, with the given tab indexes.
struct Buttons {
  // Declared before root because members are initialised in declaration order and root's
  // initialiser already adds a node to w.
  DispatchWindow w;
  size_t root = w.add("root");
  // Returns the node's index in tree.nodes, and builds its path from the parent's, so "g1" under
  // "root/g" is focused as "root/g/g1". Pressing the button appends its name to the model's calls,
  // which is how tests see what was pressed. Tests also count on consecutive adds getting
  // consecutive indexes.
  size_t add(const std::string& name, int32_t tab_index = 0, std::optional<size_t> parent = std::nullopt) {
    const size_t under = parent.value_or(root);
    const size_t i = w.add(w.rt->tree.nodes[under].path + "/" + name, under);
    w.focus(i).focusable = true;
    w.focus(i).tab_index = tab_index;
    w.handlers(i).press = w.recorder(name);
    return i;
  }
  // Gives "none" when nothing has focus, so an empty focus can be compared as a string like a
  // path.
  std::string focused() const { return w.rt->focus.path.value_or("none"); }
};

TEST(TabOrder, PositiveIndexesFirstThenTreeOrderAndBackwards) {
  Buttons b;
  b.add("two", 2);
  b.add("zero", 0);
  b.add("one", 1);
  b.add("never", -1);
  std::vector<std::string> visited;
  // Three stops and four presses: the last one shows that Tab wraps from "zero" back to "one". The
  // button with index -1 is never visited.
  for (int i = 0; i < 4; ++i) {
    route(b.w, KeyEvent{key::Tab{}});
    visited.push_back(b.focused());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"root/one", "root/two", "root/zero", "root/one"}));
  route(b.w, shifted(KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.focused(), "root/zero");
  b.w.rt->focus.path.reset();
  route(b.w, shifted(KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.focused(), "root/zero") << "nothing focused: Shift+Tab takes the last stop";
}

TEST(TabOrder, AGroupIsOneStopAtItsCurrentOrFocusedMember) {
  Buttons b;
  b.add("before");
  const size_t g = b.w.add("root/g", b.root);
  b.w.focus(g).group = true;
  for (const char* m : {"g1", "g2", "g3", "g4"}) b.add(m, 0, g);
  // Members follow their group directly in the node list, so g + 1 is g1 and g + 3 is g3.
  b.w.focus(g + 3).current = true;  // g3
  auto stops = [&] {
    std::vector<std::string> out;
    for (const size_t i : b.w.rt->tab_order()) out.push_back(b.w.rt->tree.nodes[i].key.value());
    return out;
  };
  EXPECT_EQ(stops(), (std::vector<std::string>{"before", "g3"}));
  // The focused member outranks the current one: g3 is still marked current, yet the group's
  // single stop is now g4.
  b.w.rt->focus.path = "root/g/g4";
  EXPECT_EQ(stops(), (std::vector<std::string>{"before", "g4"}));
}

TEST(TabOrder, LimitedReachStopsOnlyAtInputsKeyHandlersAndListGroups) {
  Buttons b;
  b.w.rt->keys.full_keyboard_access = false;
  b.add("plain");
  const size_t keys = b.add("keys");
  // The second Tab below starts from this node, so the test needs its key handler to let Tab
  // through.
  b.w.focus(keys).key_handler = b.w.key_recorder("keys", false);
  const size_t list = b.w.add("root/list", b.root);
  b.w.focus(list).group = true;
  b.w.rt->tree.nodes[list].role = "list";
  b.add("row", 0, list);
  EXPECT_TRUE(route(b.w, KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.focused(), "root/keys");
  EXPECT_TRUE(route(b.w, KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.focused(), "root/list/row");
  // With every control reachable the order is plain, keys, row. Focus is on the row, the last
  // stop, so Tab wraps to "plain", which was skipped before.
  b.w.rt->keys.tab_to_all = true;
  EXPECT_TRUE(route(b.w, KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.focused(), "root/plain") << "the window's switch reaches every control";
}

TEST(TabOrder, LinksOfTheFocusedTextComeFirst) {
  Buttons b;
  const size_t para = b.add("para");
  el::text_spec::TextSpec text;
  // Each of the three links is a stop of its own, told apart by focused_link while the focus path
  // stays "root/para". Only after link 2 does Tab leave for "after", where focused_link is empty
  // and no suffix is added.
  text.rare.deref_mut().links.resize(3);
  b.w.rt->tree.nodes[para].text = Rc<el::text_spec::TextSpec>::make(std::move(text));
  b.add("after");
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    route(b.w, KeyEvent{key::Tab{}});
    seen.push_back(b.focused() + (b.w.rt->focus.focused_link ? "#" + std::to_string(*b.w.rt->focus.focused_link) : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"root/para#0", "root/para#1", "root/para#2", "root/after"}));
  route(b.w, shifted(KeyEvent{key::Tab{}}));
  EXPECT_EQ(b.w.rt->focus.focused_link, 2u) << "reached backwards, the last link first";
}

TEST(TabOrder, NoStopPassesTheKeyExceptInsideAModal) {
  for (const bool with_modal : {false, true}) {
    Buttons b;
    if (with_modal) {
      const size_t m = b.w.add("root/sheet", b.root);
      b.w.handlers(m).modal = el::ModalSpec{b.w.recorder("dismiss")};
      // The modal was written straight into the node's handlers, so the modal index is refreshed
      // by hand before a key is routed.
      b.w.rt->refresh_modal_index();
    }
    // Neither tree has a focusable node. Without a modal the key is passed on; with one it is
    // taken although focus has nowhere to go.
    EXPECT_EQ(route(b.w, KeyEvent{key::Tab{}}), with_modal);
    EXPECT_EQ(b.focused(), "none");
  }
}

// One key press in a group of five members, m0 to m4. The start is a member's number, the target
// its name, and pressed lists the presses expected along the way; an empty list asserts that
// moving focus pressed nothing.
struct GroupCase {
  const char* role;
  bool enter_at_current;
  KeyEvent event;
  size_t from;
  std::string to;
  std::vector<std::string> pressed;
};

TEST(FocusGroups, ArrowsMoveByTheGroupsRole) {
  const std::vector<GroupCase> cases{
      {"listbox", false, KeyEvent{key::Down{}}, 4, "m0", {}},  // wraps
      {"list", false, KeyEvent{key::Down{}}, 4, "m4", {}},     // stops at the end
      {"list", false, KeyEvent{key::Up{}}, 0, "m0", {}},
      {"menu", false, KeyEvent{key::Right{}}, 1, "m1", {}},  // vertical: not taken
      {"group", false, KeyEvent{key::Right{}}, 1, "m2", {}},
      {"group", false, KeyEvent{key::Left{}}, 0, "m4", {}},
      {"group", false, KeyEvent{key::End{}}, 0, "m4", {}},
      {"listbox", false, KeyEvent{key::Home{}}, 3, "m0", {}},
      {"tablist", false, KeyEvent{key::Right{}}, 0, "m1", {}},
      {"group", true, KeyEvent{key::Right{}}, 0, "m1", {"m1"}},  // entering presses
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + edit::keys::describe(c.event.key));
    Buttons b;
    const size_t g = b.w.add("root/g", b.root);
    b.w.focus(g).group = true;
    b.w.focus(g).enter_at_current = c.enter_at_current;
    b.w.rt->tree.nodes[g].role = c.role;
    // A member with tab index -1 can still hold focus inside the group: the Home case starts on m3
    // and reaches m0.
    for (int i = 0; i < 5; ++i) b.add("m" + std::to_string(i), i == 3 ? -1 : 0, g);  // m3 is no Tab stop
    b.w.rt->focus.path = "root/g/m" + std::to_string(c.from);
    b.w.rt->paint.focus_visible = true;
    route(b.w, c.event);
    EXPECT_EQ(b.focused(), "root/g/" + c.to);
    EXPECT_EQ(b.w.model().calls, c.pressed);
  }
}

TEST(FocusGroups, TabsAndRadiosArePressedWhenReached) {
  Buttons b;
  const size_t g = b.w.add("root/g", b.root);
  b.w.focus(g).group = true;
  b.w.rt->tree.nodes[g].role = "tablist";
  // The group does not set enter_at_current, so the press expected below comes with the member's
  // "tab" role. Only "b" is recorded, since "a" was focused directly and not reached by a key.
  for (const char* m : {"a", "b"}) b.w.rt->tree.nodes[b.add(m, 0, g)].role = "tab";
  b.w.rt->focus.path = "root/g/a";
  b.w.rt->paint.focus_visible = true;
  route(b.w, KeyEvent{key::Right{}});
  EXPECT_EQ(b.w.model().calls, std::vector<std::string>{"b"});
}

TEST(FocusGroups, TheFirstArrowUnderAHighlightOnlyShowsFocus) {
  for (const bool current : {false, true}) {
    Buttons b;
    const size_t g = b.w.add("root/g", b.root);
    b.w.focus(g).group = true;
    b.w.rt->tree.nodes[g].role = "listbox";
    for (const char* m : {"a", "b", "c"}) b.w.focus(b.add(m, 0, g)).highlight = color::Color{1, 1, 1, 1};
    b.w.focus(g + 2).current = current;  // b
    b.w.rt->focus.path = "root/g/b";  // focused by a press: highlights not showing
    route(b.w, KeyEvent{key::Down{}});
    EXPECT_EQ(b.focused(), "root/g/b");
    // Hides the highlight again so that Up also meets a focus that is not showing. If b is
    // current, focus stays there; if no member is current, Up lands on the last member, c, and not
    // on a, the one before b.
    b.w.rt->paint.focus_visible = false;
    route(b.w, KeyEvent{key::Up{}});
    EXPECT_EQ(b.focused(), current ? "root/g/b" : "root/g/c");
  }
}

TEST(FocusKeys, StepKeysAndJumps) {
  Buttons b;
  const size_t slider = b.add("slider");
  std::vector<int32_t> steps;
  // The handler receives a signed step count: 10 for the page keys, 1 for the arrows, with PageUp,
  // Up and Right positive and PageDown, Down and Left negative.
  b.w.focus(slider).on_step = el::make_callback<void(states::States&, int32_t, el::tx::Tx&)>(
      [&](states::States&, int32_t n, el::tx::Tx&) { steps.push_back(n); });
  b.w.rt->focus.path = "root/slider";
  for (const KeyEvent& e : {KeyEvent{key::PageUp{}}, KeyEvent{key::PageDown{}}, KeyEvent{key::Up{}},
                            KeyEvent{key::Right{}}, KeyEvent{key::Down{}}, KeyEvent{key::Left{}}})
    EXPECT_TRUE(route(b.w, e));
  EXPECT_EQ(steps, (std::vector<int32_t>{10, -10, 1, 1, -1, -1}));
  EXPECT_TRUE(route(b.w, KeyEvent{key::Home{}})) << "no jump handler: consumed, nothing runs";
  EXPECT_FALSE(route(b.w, shifted(KeyEvent{key::Down{}}))) << "shifted arrows are not this stage's";
}

TEST(FocusKeys, EscapeDismissesTheModalOnceAndItsRepeatsOnlyConsume) {
  Buttons b;
  const size_t m = b.w.add("root/sheet", b.root);
  b.w.handlers(m).modal = el::ModalSpec{b.w.recorder("dismiss")};
  b.add("in", 0, m);
  b.w.rt->refresh_modal_index();
  b.w.rt->focus.path = "root/sheet/in";
  // The repeat flag stands for a held key. It is taken but leaves focus in the sheet, and the
  // single "dismiss" checked at the end proves that it ran nothing.
  EXPECT_TRUE(route(b.w, KeyEvent{key::Escape{}}, true));
  EXPECT_EQ(b.focused(), "root/sheet/in");
  EXPECT_TRUE(route(b.w, KeyEvent{key::Escape{}}));
  EXPECT_EQ(b.focused(), "none");
  EXPECT_EQ(b.w.model().calls, std::vector<std::string>{"dismiss"});
}

TEST(FocusKeys, SpaceActivatesUnlessAHiddenHighlightIsOnlyShown) {
  for (const bool highlight : {false, true}) {
    Buttons b;
    const size_t button = b.add("button");
    if (highlight) b.w.focus(button).highlight = color::Color{1, 1, 1, 1};
    b.w.rt->focus.path = "root/button";
    // Space is taken in both cases, but the press runs only for the button without a highlight.
    EXPECT_TRUE(route(b.w, KeyEvent::text(" ")));
    EXPECT_EQ(b.w.model().calls, highlight ? std::vector<std::string>{} : std::vector<std::string>{"button"});
    EXPECT_FALSE(b.w.rt->paint.focus_visible);
  }
}

TEST(DefaultButton, TheLastReachableOneIsPressed) {
  Buttons b;
  for (const char* name : {"first", "second", "hidden"}) {
    // Added through the window and not through b.add, so these nodes are not made focusable and
    // Enter must find the default button with nothing focused.
    const size_t i = b.w.add(std::string("root/") + name, b.root);
    b.w.focus(i).default_button = true;
    b.w.handlers(i).press = b.w.recorder(name);
  }
  // Relies on "hidden" having been added last. At opacity 0 it is passed over, which leaves
  // "second" as the last candidate.
  b.w.rt->tree.nodes.back().visual.opacity = 0;
  EXPECT_TRUE(route(b.w, KeyEvent{key::Enter{}}));
  EXPECT_EQ(b.w.model().calls, std::vector<std::string>{"second"});
  EXPECT_EQ(b.w.rt->tracing.log.back(), "default root/second");
}

TEST(TypeAhead, LettersPickMembersByLabel) {
  struct Step {
    double at;
    const char* typed;
    const char* lands;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Focus starts on Apple, among Apple, Banana, Avocado and Cherry. The first "a" searches onward
  // and finds Avocado, the second wraps round to Apple, and "aab" matches no label, so focus
  // stays. In the pause cases the landing shows the buffer's state: a kept "bc" would match
  // nothing, so reaching Cherry means it was cleared, while "ba" stays on Banana where a fresh "a"
  // would move on to Avocado.
  const std::vector<Case> cases{
      {"one letter cycles, a third letter matches nothing",
       {{0.0, "a", "Avocado"}, {0.5, "a", "Apple"}, {0.9, "b", "Apple"}}},
      {"two letters search from the first member", {{0.0, "c", "Cherry"}, {0.5, "h", "Cherry"}}},
      {"a pause of 1.5 s starts over", {{0.0, "b", "Banana"}, {1.5, "c", "Cherry"}}},
      {"a pause of exactly 1 s keeps the buffer", {{0.0, "b", "Banana"}, {1.0, "a", "Banana"}}},
      {"labels compare lowercased", {{0.0, "B", "Banana"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buttons b;
    const size_t g = b.w.add("root/g", b.root);
    b.w.focus(g).group = true;
    b.w.rt->tree.nodes[g].role = "listbox";
    for (const char* label : {"Apple", "Banana", "Avocado", "Cherry"})
      b.w.rt->tree.nodes[b.add(label, 0, g)].cold.deref_mut().label = label;
    b.w.rt->focus.path = "root/g/Apple";
    for (const Step& s : c.steps) {
      // Time is set by hand, so the pauses are exact, including the one of exactly 1 s on the
      // limit.
      b.w.rt->clock.now = s.at;
      route(b.w, KeyEvent::text(s.typed));
      EXPECT_EQ(b.focused(), std::string("root/g/") + s.lands) << s.typed << " at " << s.at;
    }
  }
  Buttons b;
  b.w.rt->clock.now = 0;
  b.w.rt->keys.type_ahead = "b";
  // An empty member list gives no result, even with a start position of 0 and a letter already in
  // the buffer.
  EXPECT_EQ(b.w.rt->type_select(std::vector<size_t>{}, 0, "c"), std::nullopt);
}

TEST(PageItem, RowsOfTwentyInAViewportOfAHundred) {
  Buttons b;
  const size_t viewport = b.w.add("root/scroll", b.root, {0, 0, 100, 100});
  // Having a value at all, even false, is what makes this node count as a scrolling ancestor; the
  // reset near the end of the test takes that away.
  b.w.rt->tree.nodes[viewport].cold.deref_mut().scroll = false;
  const size_t g = b.w.add("root/scroll/g", viewport, {0, 0, 100, 600});
  b.w.focus(g).group = true;
  b.w.rt->tree.nodes[g].role = "listbox";
  for (int i = 0; i < 30; ++i) b.add("r" + std::to_string(i), 0, g);
  for (int i = 0; i < 30; ++i) {
    auto& r = b.w.rt->tree.nodes[g + 1 + size_t(i)].layout_result;
    // Row i spans i * 20 to i * 20 + 20, so row 4 spans 80 to 100 and row 5 would end at 120, past
    // one viewport height from row 0.
    r[1] = float(i * 20), r[3] = float(i * 20 + 20), r[7] = 20;
  }
  b.w.rt->focus.path = b.w.rt->tree.nodes[g + 1].path;
  b.w.rt->paint.focus_visible = true;
  route(b.w, KeyEvent{key::PageDown{}});
  EXPECT_EQ(b.focused(), b.w.rt->tree.nodes[g + 5].path) << "rows 0 to 4 end at 100 points";
  route(b.w, KeyEvent{key::PageUp{}});
  EXPECT_EQ(b.focused(), b.w.rt->tree.nodes[g + 1].path);
  // A row taller than the viewport moves one row; no scrolling ancestor reaches the ends.
  const std::vector<size_t> members = b.w.rt->group_members(g);
  // Row 2 now spans 40 to 200, which is 160 points against a viewport of 100. No row ends within
  // one page of its top, so paging down falls back to the next row, 3.
  b.w.rt->tree.nodes[members[2]].layout_result[3] = 200;
  EXPECT_EQ(b.w.rt->page_item(members, 2, true), 3u);
  b.w.rt->tree.nodes[viewport].cold.deref_mut().scroll.reset();
  // Arguments and results of page_item are positions in members, not node indexes: 29 is the last
  // of the 30 rows and 0 the first.
  EXPECT_EQ(b.w.rt->page_item(members, 5, true), 29u);
  EXPECT_EQ(b.w.rt->page_item(members, 5, false), 0u);
}

}  // namespace
}  // namespace vorn::runtime
