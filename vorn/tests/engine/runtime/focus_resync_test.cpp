// Focus across commits (modal return and trap, focus-group members, successor handoff, edits
// that leave and come back) and the held text selection following remounted elements.
#include <gtest/gtest.h>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/commit/apply_focus.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::Window;
using Path = std::optional<std::string>;

el::El button(std::string key) { return el::group().key(std::move(key)).w(40).h(20).focusable(true); }

// --- modals ------------------------------------------------------------------------------------

// A root holding a focusable "button", a focusable "other" and, last, a modal "dialog" with an
// "ok" button or a "field" whose edit asks for focus.
struct Scene {
  // The scenes below are filled by position: `open{true, true}` has the button and the dialog and
  // keeps the default "ok", while `open_empty` turns "ok" off with its third value.
  bool has_button = true;
  bool dialog = false;
  bool ok = true;
  bool field_asks = false;
};

el::El modal_view(const Scene& s) {
  std::vector<el::El> kids;
  if (s.has_button) kids.push_back(button("button"));
  kids.push_back(button("other"));
  if (s.dialog) {
    std::vector<el::El> inside;
    if (s.ok) inside.push_back(button("ok"));
    if (s.field_asks) {
      edit::TextEdit doc("name");
      // The mark goes on the edit before the input is built from it. This is how the view asks the
      // commit itself to move focus into the dialog.
      doc.focused = true;
      inside.push_back(el::text_input(doc, testing::font()).key("field").w(100).h(24));
    }
    el::El dialog = el::group().key("dialog").w(200).h(100).children(std::move(inside));
    // An empty spec is enough to make the group modal. No dismiss callback is needed, because the
    // tests close the dialog by leaving it out of the next view.
    dialog.handlers.deref_mut().modal = el::ModalSpec{};
    kids.push_back(std::move(dialog));
  }
  return el::group().key("root").children(std::move(kids));
}

TEST(ModalFocus, ReturnsWhenTheModalClosesAndStaysInsideWhileOpen) {
  struct Step {
    Scene scene;
    Path move_to;  // focus the user gave before the commit
    // An empty path means that the user did nothing, so focus stays where the previous step left
    // it.
    Path want;
    size_t returns;
  };
  const Scene plain{}, open{true, true}, open_empty{true, true, false}, asks{true, true, false, true};
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"opening moves focus to the first stop; one entry while open; closing returns it",
       {{plain, "root/button", "root/button", 0},
        {open, {}, "root/dialog/ok", 1},
        {open, {}, "root/dialog/ok", 1},
        {plain, {}, "root/button", 0}}},
      {"a dialog with nothing focusable takes focus itself",
       {{plain, "root/button", "root/button", 0}, {open_empty, {}, "root/dialog", 1}, {plain, {}, "root/button", 0}}},
      {"focus the opening commit moved inside returns to where it was before",
       {{plain, "root/button", "root/button", 0},
        {asks, {}, "root/dialog/field", 1},
        {plain, {}, "root/button", 0}}},
      {"focus moved outside the open dialog goes back inside",
       {{plain, "root/button", "root/button", 0},
        {open, {}, "root/dialog/ok", 1},
        {open, "root/other", "root/dialog/ok", 1}}},
      {"focus the user moved outside as the dialog closes stays there",
       {{plain, "root/button", "root/button", 0}, {open, {}, "root/dialog/ok", 1}, {plain, "root/other", "root/other", 0}}},
      {"the element to return to is gone: no focus",
       {{plain, "root/button", "root/button", 0},
        {open, {}, "root/dialog/ok", 1},
        {Scene{false, false}, {}, std::nullopt, 0}}},
  };
  for (const auto& c : cases) {
    // One window serves all steps of a case, because the entry recorded when the dialog opens has
    // to be there when a later step closes it. A new case starts with no such history.
    Window w;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Writing the path before the commit stands for a move made between two commits. The commit
      // then has to judge it against the dialog of the new view, not the old one.
      if (step.move_to) w.rt->focus.path = step.move_to;
      *w.view = [&](cx::Cx&) { return modal_view(step.scene); };
      w.rt->commit(w.rt->transaction());
      EXPECT_EQ(w.rt->focus.path, step.want) << c.name << ", step " << i;
      // In the first case the sizes run 0, 1, 1, 0: opening adds one entry, the second commit with
      // the same dialog adds none, and closing takes it out again.
      EXPECT_EQ(w.rt->focus.focus_returns.size(), step.returns) << c.name << ", step " << i;
      EXPECT_EQ(w.rt->focus.modal.has_value(), step.scene.dialog) << c.name << ", step " << i;
    }
  }
}

TEST(ModalFocus, AnOpenModalLeavesOnlyItselfLaterNodesAndTheCaptionReachable) {
  Window w;
  *w.view = [](cx::Cx&) {
    std::vector<el::El> kids;
    // The caption and its button stand before the dialog in node order, so their place would make
    // them unreachable. They are expected in the result all the same.
    kids.push_back(el::group().key("vorn-caption").w(40).h(20).child(button("close")));
    kids.push_back(button("before"));
    el::El anchored = button("tip");
    // "tip" also stands before the dialog. Its anchor names "dialog", and that is what sets it
    // apart from "before", which has no such tie and is missing from the expected list.
    anchored.rare.deref_mut().anchor = el::anchor::Anchor{"dialog"};
    kids.push_back(std::move(anchored));
    el::El dialog = el::group().key("dialog").w(100).h(50).child(button("ok"));
    dialog.handlers.deref_mut().modal = el::ModalSpec{};
    kids.push_back(std::move(dialog));
    kids.push_back(button("after"));
    return el::group().key("vorn-frame").children(std::move(kids));
  };
  w.rt->commit(w.rt->transaction());
  ASSERT_TRUE(w.rt->focus.modal);
  std::vector<std::string> reached;
  // The walk follows node order, so the expected paths are listed parent first. The frame's own
  // path is absent: holding the dialog does not make an ancestor reachable.
  for (size_t i = 0; i < w.rt->tree.nodes.size(); ++i) {
    if (w.rt->reachable(i)) reached.push_back(w.rt->tree.nodes[i].path);
  }
  const std::vector<std::string> want = {"vorn-frame/vorn-caption", "vorn-frame/vorn-caption/close", "vorn-frame/tip",
                                         "vorn-frame/dialog", "vorn-frame/dialog/ok", "vorn-frame/after"};
  EXPECT_EQ(reached, want);
}

// --- focus groups --------------------------------------------------------------------------------

struct Member {
  std::string key;
  // The rows fill these by position: `{"field", false, false, true}` is neither focusable nor
  // current but is an input, and a fifth value of true hides the member.
  bool focusable = true, current = false, input = false, hidden = false;
};

TEST(GroupFocus, FocusOnAPartThatCannotHoldItMovesToTheCurrentMember) {
  const struct {
    const char* name;
    bool enter_at_current;
    std::vector<Member> members;
    Path want;
  } cases[] = {
      {"the current member, passing over earlier focusable ones", true,
       {{"a"}, {"b", true, true}, {"c", true, true}}, "root/tabs/b"},
      {"an editable input counts like a current member", true,
       {{"a"}, {"field", false, false, true}, {"b", true, true}}, "root/tabs/field"},
      {"a hidden current member is passed over", true, {{"a", true, true, false, true}, {"b", true, true}}, "root/tabs/b"},
      {"no current member: focus stays", true, {{"a"}, {"b"}}, "root/tabs/label"},
      {"a group that does not move focus keeps it", false, {{"a"}, {"b", true, true}}, "root/tabs/label"},
  };
  for (const auto& c : cases) {
    // Each row runs twice, from a plain part inside the group and from the group itself, because
    // focus resting on either has to be moved on in the same way.
    for (const std::string start : {"root/tabs/label", "root/tabs"}) {
      Window w;
      *w.view = [&](cx::Cx&) {
        std::vector<el::El> kids;
        kids.push_back(el::group().key("label").w(30).h(10));
        for (const Member& m : c.members) {
          el::El e = el::group().key(m.key).w(30).h(10).focusable(m.focusable);
          if (m.input) {
            // This replaces the whole element made above, so `focusable` from the row has no
            // effect on an input. Binding an accessor with `on_edit` is what makes the input
            // editable.
            e = el::text_input(edit::TextEdit("x"), testing::font()).key(m.key).w(30).h(20).on_edit<int>(
                [](int& model) -> edit::TextEdit& {
                  // The accessor returns a reference, so the edit has to outlive the call. Being
                  // static, it is one edit shared by all windows of this test.
                  static edit::TextEdit doc("x");
                  (void)model;
                  return doc;
                });
          }
          e.focus_mut().current = m.current;
          // The member stays in the tree with its size and its current mark. Zero opacity alone is
          // what has to rule it out.
          if (m.hidden) e.visual.opacity = 0;
          kids.push_back(std::move(e));
        }
        el::El tabs = el::group().key("tabs").w(200).h(40).children(std::move(kids));
        tabs.focus_mut().group = true;
        tabs.focus_mut().enter_at_current = c.enter_at_current;
        return el::group().key("root").child(std::move(tabs));
      };
      w.rt->commit(w.rt->transaction());
      // The path is set after the commit and `repair_focus` is called directly, so the result
      // shows the repair alone and not what the commit did with focus.
      w.rt->focus.path = start;
      apply_focus::repair_focus(*w.rt);
      // In the table "root/tabs/label" stands for "focus stays". A run that starts at "root/tabs"
      // therefore expects "root/tabs", while rows that name a member expect it from both starts.
      const Path want = c.want == Path("root/tabs/label") ? Path(start) : c.want;
      EXPECT_EQ(w.rt->focus.path, want) << c.name << ", from " << start;
    }
  }
}

// --- successor handoff -------------------------------------------------------------------------

// "rows" names "next" as its successor and holds "r1" (and, with `marker`, a bare zero-sized marker
// that names it instead); "next" holds "a" and "b" ("b" current when `preferred`). With `carried`
// an unchanged memo stands first, so the commit carries its nodes out of the applied list.
struct Handoff {
  // Some rows fill this by position: `{false, false, true, true}` removes the rows, has no marker,
  // keeps "next" and prefers "b". Rows that set `carried` name their fields instead.
  bool rows = true, marker = false, next = true, preferred = false, carried = false;
};

el::El handoff_view(const Handoff& h) {
  std::vector<el::El> kids;
  // The memo gets the same arguments in both commits, so its content can be carried over. It
  // stands first, so a handoff that took positions in the applied list for positions in the old
  // tree would miss by its nodes.
  if (h.carried)
    kids.push_back(memo::declare("kept", 0, [] {
      return el::group().key("kept").w(10).h(10).child(button("k1")).child(button("k2"));
    }));
  kids.push_back(button("other"));
  if (h.rows) {
    std::vector<el::El> rows;
    if (h.marker) {
      el::El marker = el::group().key("marker").w(0).h(0);
      marker.focus_mut().successor = "next";
      rows.push_back(std::move(marker));
    }
    rows.push_back(button("r1"));
    el::El list = el::group().key("rows").w(100).h(40).children(std::move(rows));
    // With a marker the list names no successor itself, so a handoff in those cases can come from
    // the marker alone.
    if (!h.marker) list.focus_mut().successor = "next";
    kids.push_back(std::move(list));
  } else if (h.marker) {
    // The container stays under the same key but is now empty. Both the marker and "r1" have left,
    // and the marker has to speak for focus that was on its sibling, not inside the marker itself.
    kids.push_back(el::group().key("rows").w(100).h(40));
  }
  if (h.next) {
    el::El b = button("b");
    // "a" stands before "b" and is focusable too, so reaching "b" shows that the current mark
    // outranks node order.
    b.focus_mut().current = h.preferred;
    kids.push_back(el::group().key("next").w(100).h(40).children(std::vector<el::El>{button("a"), std::move(b)}));
  }
  return el::group().key("root").children(std::move(kids));
}

TEST(Handoff, FocusInALeavingElementGoesToItsSuccessor) {
  const struct {
    const char* name;
    Handoff before, after;
    Path focus, last;
    Path want;
  } cases[] = {
      {"to the successor's first focusable node", {}, {false}, "root/rows/r1", "root/rows/r1", "root/next/a"},
      {"to a preferred node even after a focusable one", {}, {false, false, true, true}, "root/rows/r1",
       "root/rows/r1", "root/next/b"},
      {"with no focus, the last focus inside it still hands off", {}, {false}, std::nullopt, "root/rows/r1",
       "root/next/a"},
      {"with no focus and no last focus nothing is handed off", {}, {false}, std::nullopt, std::nullopt, std::nullopt},
      {"focus elsewhere stays", {}, {false}, "root/other", "root/other", "root/other"},
      {"a bare marker that leaves speaks for its container", {true, true}, {false, true}, "root/rows/r1",
       "root/rows/r1", "root/next/a"},
      {"a successor that is not there hands nothing", {}, {false, false, false}, "root/rows/r1", "root/rows/r1",
       std::nullopt},
      {"past a carried memo, to the successor", {.carried = true}, {.rows = false, .carried = true}, "root/rows/r1",
       "root/rows/r1", "root/next/a"},
      {"past a carried memo, a leaving marker speaks for its container", {.marker = true, .carried = true},
       {.rows = false, .marker = true, .carried = true}, "root/rows/r1", "root/rows/r1", "root/next/a"},
  };
  for (const auto& c : cases) {
    Window w;
    *w.view = [&](cx::Cx&) { return handoff_view(c.before); };
    w.rt->commit(w.rt->transaction());
    // Both values are written after the first commit, over whatever it chose. The second commit
    // then has to work out the handoff from them and from the element that left.
    w.rt->focus.path = c.focus;
    w.rt->commits.last_focus = c.last;
    *w.view = [&](cx::Cx&) { return handoff_view(c.after); };
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->focus.path, c.want) << c.name;
  }
}

// --- edits that leave and come back --------------------------------------------------------------

TEST(CommitFocusHistories, AFocusedEditBackFromAwayTakesNoFocusFromAnotherFocusedEdit) {
  const struct {
    const char* name;
    Path focus_before_return;  // none: stay where the commits put it
    Path want;
  } cases[] = {
      {"focus rests on a focused edit: it stays", std::nullopt, "root/a"},
      {"focus rests on a button: the returning edit takes it", "root/button", "root/b"},
  };
  for (const auto& c : cases) {
    edit::TextEdit a("a"), b("b");
    // Both edits claim focus for the whole test, although one at a time can hold it. What decides
    // is which inputs the view shows and where focus rests when one returns.
    a.focused = b.focused = true;
    // The view captures these flags by reference, so flipping one changes what the next commit
    // builds without a new view function.
    bool show_a = false, show_b = true;
    Window w;
    *w.view = [&](cx::Cx&) {
      std::vector<el::El> kids;
      kids.push_back(button("button"));
      if (show_a) kids.push_back(el::text_input(a, testing::font()).key("a").w(100).h(24));
      if (show_b) kids.push_back(el::text_input(b, testing::font()).key("b").w(100).h(24));
      return el::group().key("root").children(std::move(kids));
    };
    w.rt->commit(w.rt->transaction());
    ASSERT_EQ(w.rt->focus.path, Path("root/b")) << c.name;
    show_a = true, show_b = false;  // "b" leaves while focused; "a" asks for focus
    w.rt->commit(w.rt->transaction());
    ASSERT_EQ(w.rt->focus.path, Path("root/a")) << c.name;
    // "b" left while it held focus, so its history is put aside. One entry is the proof that the
    // return below is the case under test and not a first appearance.
    EXPECT_EQ(w.rt->focus.input_histories.size(), 1u) << c.name;
    // With focus on the button both shown edits still claim it. The one that has just come back
    // wins: "root/b", not "root/a". Left alone, focus rests on "a" and the return of "b" does not
    // disturb it.
    if (c.focus_before_return) w.rt->focus.path = c.focus_before_return;
    show_b = true;
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->focus.path, c.want) << c.name;
    EXPECT_TRUE(w.rt->focus.input_histories.empty()) << c.name << ": the history goes once its input is back";
  }
}

// A text drag outlives a commit only while the list still holds its input at the dragged path,
// also where focus stays on that path.
TEST(CommitFocus, AHeldTextDragEndsWhenItsInputLeaves) {
  // The group is the hard case: it takes the same path and can hold focus, so neither the path nor
  // the focus shows that the text input is gone.
  enum class Field { Input, FocusableGroup, Gone };
  const struct {
    const char* name;
    Field next;
    bool kept;
  } cases[] = {
      {"the input stays", Field::Input, true},
      {"a focusable group without an input takes its path", Field::FocusableGroup, false},
      {"the input leaves", Field::Gone, false},
  };
  for (const auto& c : cases) {
    edit::TextEdit doc("text");
    // The edit asks for focus, so the first commit puts it on "root/field" and the test need not
    // write the path itself.
    doc.focused = true;
    Field field = Field::Input;
    Window w;
    *w.view = [&](cx::Cx&) {
      std::vector<el::El> kids;
      kids.push_back(button("button"));
      if (field == Field::Input) kids.push_back(el::text_input(doc, testing::font()).key("field").w(100).h(24));
      if (field == Field::FocusableGroup) kids.push_back(button("field"));
      return el::group().key("root").children(std::move(kids));
    };
    w.rt->commit(w.rt->transaction());
    ASSERT_EQ(w.rt->focus.path, Path("root/field")) << c.name;
    // The drag is set between the commits, so it is the second commit that has to keep or end it.
    w.rt->input_click.drag = "root/field";
    field = c.next;
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(w.rt->input_click.drag.has_value(), c.kept) << c.name;
  }
}

// --- the held selection across rebuilds ------------------------------------------------------------

namespace vs = selectable::virtual_selection;

el::El label(std::string_view key, std::string text) {
  return el::text(std::move(text)).key(std::string(key)).selectable(true).w(120).h(20);
}

// A selection group "root" holding `spacers` unkeyed groups, then an unkeyed wrapper around the
// "label" (once per `copies`), a "middle" text and an "other" text.
el::El selection_view(size_t spacers, size_t copies, std::string label_text, std::string middle) {
  std::vector<el::El> kids;
  // An unkeyed child gets a path segment from its position, such as "#0". One spacer in front
  // therefore moves the wrapper from "root/#0" to "root/#1" and remounts the label under a new
  // path with the same keys.
  for (size_t i = 0; i < spacers; ++i) kids.push_back(el::group().w(10).h(10));
  // No copy means that the holder vanished. Two copies give two labels whose keyed segments are
  // equal, so the search cannot tell which one held the selection.
  for (size_t i = 0; i < copies; ++i) kids.push_back(el::group().w(120).h(20).child(label("label", label_text)));
  kids.push_back(label("middle", std::move(middle)));
  kids.push_back(label("other", "Other text"));
  el::El root = el::group().key("root").children(std::move(kids));
  // The ends of a selection can lie in different texts, so the root is marked as the group that
  // joins them.
  root.rare.deref_mut().select_group = 1;
  return root;
}

TEST(SelectionResync, TheHeldSelectionFollowsARemountedElementOrIsDropped) {
  const struct {
    const char* name;
    bool across;    // the focus end lies in "other" instead of the label
    bool pinned;    // the anchor is kept by virtual row
    size_t spacers, copies;
    std::string text, middle;
    Path anchor;  // none: dropped
  } cases[] = {
      {"nothing changed", false, false, 0, 1, "Hello world", "m", "root/#0/label"},
      {"remounted under another path", false, false, 1, 1, "Hello world", "m", "root/#1/label"},
      {"remounted, text grown after the selection", false, false, 1, 1, "Hello world!", "m", "root/#1/label"},
      {"remounted, selected text changed", false, false, 1, 1, "Help! world", "m", std::nullopt},
      {"two elements could be the holder", false, false, 1, 2, "Hello world", "m", std::nullopt},
      {"the holder vanished", false, false, 0, 0, "Hello world", "m", std::nullopt},
      {"an end kept by row is never re-found by path", false, true, 1, 1, "Hello world", "m", std::nullopt},
      {"across nodes, nothing between changed", true, false, 0, 1, "Hello world", "m", "root/#0/label"},
      {"across nodes, remounted", true, false, 1, 1, "Hello world", "m", "root/#1/label"},
      {"across nodes, the text between changed", true, false, 0, 1, "Hello world", "changed", std::nullopt},
  };
  for (const auto& c : cases) {
    Window w;
    *w.view = [&](cx::Cx&) { return selection_view(0, 1, "Hello world", "m"); };
    w.rt->commit(w.rt->transaction());
    selectable::Held& held = w.rt->selection.held;
    // The selection is written by hand over the first five characters, "Hello". "Hello world!"
    // leaves those as they were, so the selection survives, while "Help! world" changes them and
    // it is dropped.
    held.anchor_path = "root/#0/label";
    held.anchor_text = "Hello world";
    held.anchor_index = 0;
    held.focus_index = c.across ? 3 : 5;
    // Across nodes the focus end lies after "Oth" in "Other text", which puts the whole "middle"
    // text between the two ends.
    if (c.across) held.focus = std::pair<std::string, std::string>{"root/other", "Other text"};
    // The row names a list that the view does not have. The label could still be found by its
    // keys, so a dropped selection shows that an end held by row skips that search.
    if (c.pinned) held.anchor_virtual = selectable::virtual_selection::VirtualEnd{"root/list", "r0", "", 0, 0};
    // The ends are worked out from the held fields, so this has to follow all the writes above.
    // The focus end in turn is looked up from the anchor's end.
    const auto a = vs::selection_holder_end(*w.rt);
    ASSERT_TRUE(a) << c.name;
    // The hash is taken while the first view is applied, and the next commit compares the text
    // between the ends with it. Changing "m" to "changed" must then drop the selection although
    // both ends still match.
    held.between_hash = vs::between_hash_ends(*w.rt, *a, *vs::focus_holder_end(*w.rt, *a));
    EXPECT_EQ(held.between_hash != 0, c.across) << c.name << ": only text between the ends is hashed";
    auto told = std::make_shared<const selectable::text_selection::TextSelection>();
    // One reported selection is stored for the label, its wrapper and the root. The last path has
    // no position in it and stays; the other two have to move when the wrapper does.
    for (const char* p : {"root/#0/label", "root/#0", "root"}) w.rt->selection.heard.seen.insert_or_assign(std::string(p), told);

    *w.view = [&](cx::Cx&) { return selection_view(c.spacers, c.copies, c.text, c.middle); };
    w.rt->commit(w.rt->transaction());
    EXPECT_EQ(held.anchor_path, c.anchor) << c.name;
    // Dropping the anchor must take the focus end with it, or half a selection would stay held.
    // The checks below concern a selection that was kept, so the loop goes on.
    if (!c.anchor) {
      EXPECT_FALSE(held.focus) << c.name;
      continue;
    }
    EXPECT_EQ(held.anchor_text, c.text) << c.name << ": the held text is refreshed";
    // Selections reported under the old path and its prefixes moved along with the holder.
    const std::string wrapper = c.anchor->substr(0, c.anchor->rfind('/'));
    for (const std::string& p : {*c.anchor, wrapper, std::string("root")})
      EXPECT_TRUE(w.rt->selection.heard.seen.contains(p)) << c.name << ": " << p;
    // Entries have to be moved, not copied: after a remount, leftovers under "root/#0" and
    // "root/#0/label" would make the count five.
    EXPECT_EQ(w.rt->selection.heard.seen.size(), 3u) << c.name;
  }
}

TEST(SelectionResync, AnEndInAVirtualRowPinsItsRow) {
  Window w;
  *w.view = [](cx::Cx&) {
    el::El rows = el::group().key("rows").children(std::vector<el::El>{
        el::group().key("r0").h(20).child(label("t", "zero")), el::group().key("r1").h(20).child(label("t", "one"))});
    el::El root = el::group().key("root").child(std::move(rows));
    root.rare.deref_mut().select_group = 1;
    return root;
  };
  w.rt->commit(w.rt->transaction());
  // The view builds plain groups, so the list state is filled in by hand after the commit. Its
  // path has to match the parent of the rows for the ends to count as lying in virtual rows.
  auto& list = w.rt->tree.virtual_lists["root/rows"];
  // Three rows are known but the window covers the first two. "r2" is there to show that a row
  // without an end is not pinned.
  list.set_keys({"r0", "r1", "r2"}, 1, false, 0);
  list.window_start = 0, list.window_end = 2;
  selectable::Held& held = w.rt->selection.held;
  held.anchor_path = "root/rows/r0/t";
  held.anchor_text = "zero";
  held.focus = std::pair<std::string, std::string>{"root/rows/r1/t", "one"};
  held.focus_index = 2;
  const auto a = vs::selection_holder_end(*w.rt);
  ASSERT_TRUE(a);
  held.between_hash = vs::between_hash_ends(*w.rt, *a, *vs::focus_holder_end(*w.rt, *a));

  // The prune turns ends known by path into ends known by row: "root/rows/r0/t" becomes row "r0"
  // with "t" as the path inside it. Both rows are then pinned in the list.
  vs::prune_text_selection(*w.rt);
  ASSERT_TRUE(held.anchor_path);
  ASSERT_TRUE(held.anchor_virtual && held.focus_virtual);
  EXPECT_EQ(held.anchor_virtual->row, "r0");
  EXPECT_EQ(held.focus_virtual->path, "t");
  EXPECT_EQ(list.pinned, (std::vector<std::string>{"r0", "r1"}));

  // `clear_held` is handed the held selection alone and not the runtime, so the pins in the list
  // are released by the sync that follows.
  vs::clear_held(held);
  vs::sync_selection_pins(*w.rt);
  EXPECT_TRUE(list.pinned.empty());
}

TEST(SelectionResync, KeyedPathsMatchAcrossUnkeyedSegments) {
  // A position segment between keyed ones is ignored, so "#0" and "#3" before "label" match. As
  // the last segment it counts: "list/#2" does not match "list/#3". Paths without a key do not
  // match at all, not even "#0/#1" with itself.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"root/#0/label", "root/#3/label", true},
      {"root/#0/label", "root/#0/#1/label", true},
      {"root/list/#2", "root/#1/list/#2", true},
      {"root/list/#2", "root/list/#3", false},
      {"root/a/label", "root/b/label", false},
      {"#0/#1", "#0/#1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(selectable::same_keyed_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
  // Index 0 does not mean "nothing to compare": the shorter text continued by the longer one
  // passes, but the same pair the other way round fails.
  EXPECT_TRUE(selectable::kept("Hello", "Hello world", 0));
  EXPECT_FALSE(selectable::kept("Hello world", "Hello", 0));
  // Indexes count bytes. The accented letter fills bytes 1 and 2, so 3 falls right after it. The
  // texts agree up to there and first differ at byte 4. Index 2 would split the letter and is
  // refused.
  EXPECT_TRUE(selectable::kept("h\xC3\xA9llo", "h\xC3\xA9lp", 3));
  EXPECT_FALSE(selectable::kept("h\xC3\xA9llo", "h\xC3\xA9llo", 2)) << "inside a character";
}

}  // namespace
}  // namespace vorn::runtime
