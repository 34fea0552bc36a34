// Text selection through the pointer, over real text layouts: drags across the texts of a group,
// multiple presses picking words and lines, Shift extension, presses that keep or clear the
// selection, the secondary word pick, copying with its separators and hook, and select-all.
#include <gtest/gtest.h>

#include <cmath>

#include "sys/pasteboard/memory_pasteboard.h"
#include "vorn/src/window/clipboard_client/client.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/decorations.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using el::El;
using Point = std::array<float, 2>;

El as_column(El e) {
  e.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return e;
}
El row(El e) {
  e.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Row; });
  return e;
}
El words(std::string_view key, std::string text) { return el::text(std::move(text)).key(key).selectable(true); }
// Makes the element a selection group, so that a drag can run across the texts below it. The value
// does not tell groups apart: the Shift test marks two elements with this same 1 and expects them
// to be separate.
El grouped(El e) {
  e.rare.deref_mut().select_group = 1;
  return e;
}

// Drives a real runtime in a 400 by 300 window through its pointer entry points. The reference rt
// is bound to the window's runtime, so w has to stay declared before it.
struct Selecting {
  testing::Window w{400, 300};
  Runtime& rt = *w.rt;
  double now = 0;

  explicit Selecting(El root) {
    rt.tracing.names.emplace();  // the event log is on
    show(std::move(root));
  }
  std::string last_log() const { return rt.tracing.log.empty() ? "<empty>" : rt.tracing.log.back(); }
  // The view returns a copy of the same root on each call, so a later commit of a new transaction
  // rebuilds an identical tree. The pasteboard test relies on that to check that a rebuild is not
  // taken for a new selection.
  void show(El root) {
    *w.view = [r = std::make_shared<El>(std::move(root))](cx::Cx&) { return *r; };
    rt.commit(rt.transaction());
    rt.frame(0);  // paints: hit boxes and drawn boxes
  }
  // The path must name a node of the current tree, because the lookup's result is dereferenced
  // directly.
  size_t at(std::string_view path) const { return *rt.node(path); }
  // A window point over byte `index` of the text at `path` (on its first line holding it).
  Point over(std::string_view path, size_t index) const {
    // Searches the laid-out box (left, top, right, bottom) for a point that the runtime itself
    // maps to the byte, so the tests need no font metrics. Rows are 2 points apart starting 1
    // below the top, columns a quarter point apart, and the first hit is the leftmost one on its
    // row. The scan runs slightly past the right edge so that an index at the end of the text can
    // be found too.
    const size_t n = at(path);
    const auto& r = rt.tree.nodes[n].layout_result;
    for (float y = r[1] + 1; y < r[3]; y += 2)
      for (float x = r[0]; x < r[2] + 1; x += 0.25f)
        if (rt.text_index_at(n, {x, y}) == index) return {x, y};
    // The failure is recorded without stopping the test, which goes on with the text's top left
    // corner.
    ADD_FAILURE() << "no point over byte " << index << " of " << path;
    return {r[0], r[1]};
  }
  void press(Point p) { rt.pointer_down(p[0], p[1]); }
  void drag(Point p) { rt.move_pointer(p[0], p[1], true); }
  void release(Point p) { rt.release_capture(p[0], p[1]); }
  void click(Point p) {
    press(p);
    release(p);
  }
  std::string copied() { return rt.copy_text().value_or("<none>"); }
  // Replaces node indices with paths, so expectations do not depend on where a node sits in the
  // tree. Starts and ends are byte offsets, with the end outside the range.
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> ranges() const {
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> out;
    for (const auto& [n, s, e] : rt.selection_ranges()) out.push_back({rt.tree.nodes[n].path, s, e});
    return out;
  }
};

// One group of three texts in a column. In "b" the newline is byte 3 and "two" is 4..7, so a
// single text covers two lines.
El three_texts() {
  return grouped(as_column(el::group().key("doc").children(
      std::vector<El>{words("a", "hello world"), words("b", "one\ntwo"), words("c", "third line")})));
}

TEST(Selection, ADragAcrossAGroupSelectsFromTheAnchorToTheFocusInTreeOrder) {
  Selecting s(three_texts());
  s.press(s.over("doc/a", 2));
  EXPECT_TRUE(s.rt.selection.held.selecting);
  // The drag stops inside "b" first, so the last move has to extend the selection past a text that
  // was partly selected before.
  s.drag(s.over("doc/b", 5));
  s.drag(s.over("doc/c", 3));
  s.release(s.over("doc/c", 3));
  EXPECT_FALSE(s.rt.selection.held.selecting);
  // The anchor's text is taken from byte 2 to its end at 11, the one between whole, and the
  // focus's text up to byte 3.
  EXPECT_EQ(s.ranges(), (decltype(s.ranges()){{"doc/a", 2, 11}, {"doc/b", 0, 7}, {"doc/c", 0, 3}}));
  // The newlines after "world" and "two" are added between texts that stand below each other; the
  // one after "one" belongs to the text.
  EXPECT_EQ(s.copied(), "llo world\none\ntwo\nthi");
  EXPECT_FALSE(s.rt.selection_backward());

  // Back above the anchor: the selection runs backwards from it.
  s.press(s.over("doc/c", 3));
  s.drag(s.over("doc/a", 6));
  s.release(s.over("doc/a", 6));
  // The anchor is now byte 3 of "c" and the focus byte 6 of "a", yet the copy still reads in tree
  // order. The direction shows only in selection_backward.
  EXPECT_EQ(s.copied(), "world\none\ntwo\nthi");
  EXPECT_TRUE(s.rt.selection_backward());
}

TEST(Selection, MultiplePressesPickWordThenLineAndAMovedPressStartsAgain) {
  Selecting s(three_texts());
  const Point p = s.over("doc/b", 5);  // in "two"
  // The rows are one sequence on the same state, not separate cases. The clock is not moved
  // between them, so distance alone decides: a press 1 point away continues the count, one 5
  // points away starts again at 1. The count stops at 3.
  const struct {
    Point at;
    uint8_t count;
    std::string text;
  } presses[] = {
      {p, 1, "<none>"},
      {p, 2, "two"},
      {{p[0] + 1, p[1]}, 3, "two"},  // the line: the last line has no newline
      {p, 3, "two"},                 // a fourth press stays at the line
      {{p[0] + 5, p[1]}, 1, "<none>"},
  };
  for (const auto& c : presses) {
    s.click(c.at);
    EXPECT_EQ(s.rt.selection.held.press_count, c.count);
    EXPECT_EQ(s.copied(), c.text) << "press " << int(c.count);
  }
  // These presses land on the other line of the same text. The line picked is bytes 0..4, its
  // newline included.
  s.click(s.over("doc/b", 1));
  s.click(s.over("doc/b", 1));
  s.click(s.over("doc/b", 1));
  EXPECT_EQ(s.copied(), "one\n") << "a triple press keeps the line's newline";
}

TEST(Selection, AWordDragFromTheMiddleOfAWordKeepsItAndGrowsByWords) {
  Selecting s(grouped(el::group().key("doc").child(words("a", "alpha beta gamma"))));
  // The words are alpha 0..5, beta 6..10 and gamma 11..16, so byte 8 lies in the middle of beta.
  const Point in_beta = s.over("doc/a", 8);
  s.click(in_beta);
  s.press(in_beta);  // the double press: "beta", then a drag to the left
  EXPECT_EQ(s.copied(), "beta");
  // Byte 2 is inside alpha, and the selection grows to that word's start: 0..10. For beta to stay
  // selected in a backwards drag, the anchor has to move from its start, 6, to its end, 10.
  s.drag(s.over("doc/a", 2));
  EXPECT_EQ(s.copied(), "alpha beta");
  EXPECT_EQ(s.rt.selection.held.anchor_index, 10u) << "backwards from the end of the anchor word";
  // Crossing to the other side within the same drag turns the anchor round again: beta's start at
  // 6 to gamma's end at 16. Alpha is let go, so the range is worked out from the first word and
  // not from the widest reach.
  s.drag(s.over("doc/a", 13));
  EXPECT_EQ(s.copied(), "beta gamma");
  s.release(s.over("doc/a", 13));
}

TEST(Selection, ShiftExtendsOnlyWithinTheAnchorsGroup) {
  // Both groups hang under one page, so a common ancestor is not enough to let a selection run
  // from one into the other.
  Selecting s(as_column(el::group().key("page").children(std::vector<El>{
      grouped(as_column(el::group().key("g1").children(std::vector<El>{words("a", "first"), words("b", "second")}))),
      grouped(el::group().key("g2").child(words("c", "other")))})));
  s.click(s.over("page/g1/a", 2));
  // Set on the state directly, and it stays set for both clicks that follow.
  s.rt.selection.held.shift = true;
  // Extends from the caret at byte 2 of "first" to byte 3 of "second", which gives "rst" and
  // "sec".
  s.click(s.over("page/g1/b", 3));
  EXPECT_EQ(s.copied(), "rst\nsec");
  s.click(s.over("page/g2/c", 3));
  EXPECT_EQ(s.rt.selection.held.anchor_path, "page/g2/c") << "another group: a new selection";
  EXPECT_EQ(s.copied(), "<none>");
}

TEST(Selection, PressesElsewhereClearUnlessInsideAnElementThatKeepsIt) {
  // Both boxes get a press handler that does nothing, so the one difference between them is
  // keeps_selection. The clearing seen below therefore does not come from the handler.
  El keeper = el::group().key("keep").w(50).h(20);
  keeper.focus_mut().keeps_selection = true;
  keeper.handlers.deref_mut().press = el::make_callback<void(states::States&, el::tx::Tx&)>([](states::States&, el::tx::Tx&) {});
  El plain = el::group().key("plain").w(50).h(20);
  plain.handlers.deref_mut().press = el::make_callback<void(states::States&, el::tx::Tx&)>([](states::States&, el::tx::Tx&) {});
  Selecting s(as_column(el::group().key("page").children(std::vector<El>{words("a", "hello world"), std::move(keeper), std::move(plain)})));
  const auto centre = [&](std::string_view path) {
    const auto& r = s.rt.tree.nodes[s.at(path)].layout_result;
    return Point{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
  };
  s.press(s.over("page/a", 0));
  s.drag(s.over("page/a", 5));
  s.release(s.over("page/a", 5));
  EXPECT_EQ(s.copied(), "hello");
  s.click(centre("page/keep"));
  EXPECT_EQ(s.copied(), "hello");
  s.click(centre("page/plain"));
  EXPECT_EQ(s.copied(), "<none>");
  // The anchor goes too, not just the range, so nothing is left for a later Shift press to extend.
  EXPECT_FALSE(s.rt.selection.held.anchor_path);
}

TEST(Selection, APressWithoutMovingMakesNoSelection) {
  Selecting s(three_texts());
  const Point p = s.over("doc/a", 3);
  s.press(p);
  // Calls the selection's own release step instead of the helper, because its return value says
  // whether a selection was made.
  EXPECT_FALSE(s.rt.select_release()) << "a release after no drag made nothing";
  EXPECT_TRUE(s.ranges().empty());
}

TEST(Selection, SecondaryReleasePicksTheWordOnlyOutsideTheSelection) {
  Selecting s(three_texts());
  // Byte 8 lies in "world", 6..11. With nothing selected yet, the secondary click picks that word
  // by itself.
  s.rt.secondary_down(s.over("doc/a", 8)[0], s.over("doc/a", 8)[1]);
  s.rt.secondary_up(s.over("doc/a", 8)[0], s.over("doc/a", 8)[1]);
  EXPECT_EQ(s.copied(), "world");
  EXPECT_EQ(s.last_log(), "selection menu doc/a");
  // Inside the selection: kept as it is.
  s.press(s.over("doc/a", 0));
  s.drag(s.over("doc/b", 2));
  s.release(s.over("doc/b", 2));
  // Byte 3 of "a" is inside the selection, which covers all of "a" and two bytes of "b". Picking
  // the word here would reduce the copy to "hello".
  const Point inside = s.over("doc/a", 3);
  s.rt.secondary_down(inside[0], inside[1]);
  s.rt.secondary_up(inside[0], inside[1]);
  EXPECT_EQ(s.copied(), "hello world\non");
}

TEST(Selection, SideBySideTextsCopyWithATabAndAHookOnTheCommonAncestorFormatsTheCopy) {
  // Shared with the hook, which lives in the tree and is called later, when copied() asks for the
  // text.
  auto seen = std::make_shared<std::vector<std::string>>();
  // The row puts the two texts on the same line, and that is what makes their separator a tab
  // where a column gives a newline.
  El line = row(el::group().key("line").children(std::vector<El>{words("x", "left"), words("y", "right")}));
  line.handlers.deref_mut().copy_hook = el::make_callback<std::optional<std::string>(
      const selectable::text_selection::TextSelection&)>([seen](const selectable::text_selection::TextSelection& t) {
    // Piece paths are relative to the element that holds the hook: "x", not "doc/line/x".
    for (const auto& p : t.pieces) seen->push_back(p.path + ":" + std::to_string(p.start) + "-" + std::to_string(p.end));
    return std::optional<std::string>("[" + t.text + "]");
  });
  Selecting s(grouped(as_column(el::group().key("doc").children(std::vector<El>{std::move(line), words("z", "below")}))));
  s.press(s.over("doc/line/x", 1));
  s.drag(s.over("doc/line/y", 3));
  s.release(s.over("doc/line/y", 3));
  // The hook gets the joined text, tab included, and its return value replaces the copy.
  EXPECT_EQ(s.copied(), "[eft\trig]");
  EXPECT_EQ(*seen, (std::vector<std::string>{"x:1-4", "y:0-3"}));
  // Past the hook's element: its hook no longer holds both ends.
  s.rt.selection.held.press_path.reset();  // a fresh press, not the second of a double press
  s.press(s.over("doc/line/x", 1));
  s.drag(s.over("doc/z", 2));
  s.release(s.over("doc/z", 2));
  // The ends now meet at "doc", which has no hook, so the text comes out without brackets. "x" and
  // "y" are still parted by a tab, and a newline comes before the next row.
  EXPECT_EQ(s.copied(), "eft\tright\nbe");
}

TEST(Selection, SelectAllTakesTheScopeOfTheAnchorThePickOrTheWindow) {
  const auto doc = [](bool two_loose) {
    std::vector<El> kids{grouped(as_column(el::group().key("g").children(std::vector<El>{words("a", "one"), words("b", "two")}))),
                         words("loose", "alone")};
    if (two_loose) kids.push_back(words("loose2", "more"));
    return as_column(el::group().key("page").children(std::move(kids)));
  };
  Selecting s(doc(false));
  // With no anchor and no earlier pick, select-all needs a single scope in the window. Two
  // candidates make it decline instead of choosing one.
  EXPECT_FALSE(s.rt.select_all_key()) << "a group and a loose text are two scopes";
  // A click leaves no range but does leave an anchor, and the anchor's group is enough to settle
  // the scope.
  s.click(s.over("page/g/b", 1));  // a caret in the group
  EXPECT_TRUE(s.rt.select_all_key());
  EXPECT_EQ(s.copied(), "one\ntwo");
  EXPECT_EQ(s.last_log(), "select all page/g");
  // A selectable text outside any group is a scope of its own, so the group beside it stays out.
  s.click(s.over("page/loose", 1));
  EXPECT_TRUE(s.rt.select_all_key());
  EXPECT_EQ(s.copied(), "alone");
  // Nothing selected: the pick of the last selection.
  s.rt.selection.held.anchor_path.reset();
  EXPECT_TRUE(s.rt.select_all_key());
  EXPECT_EQ(s.copied(), "alone");

  // The window holds one scope, so no earlier click is needed.
  Selecting one(as_column(el::group().key("page").child(words("only", "just this"))));
  EXPECT_TRUE(one.rt.select_all_key());
  EXPECT_EQ(one.copied(), "just this");
  // The text here is not selectable, so there is no scope at all and the key reports that it did
  // nothing.
  Selecting none(as_column(el::group().key("page").child(el::text("plain").key("t"))));
  EXPECT_FALSE(none.rt.select_all_key());
}

TEST(Selection, CopyingOnlyUncopiedTextCopiesNothingAndAWordPickSkipsIt) {
  El t = words("a", "abcword rest");
  // Bytes 0..3, "abc", can be selected but are left out of a copy. The word around them is
  // "abcword", 0..7.
  t.text_mut().rare.deref_mut().no_copy.push_back({0, 3});
  El page = as_column(el::group().key("page").child(std::move(t)));
  // The hook adds a prefix to whatever it is given, so a copy of nothing would come back as
  // "HOOK:" if the hook's answer were used for an empty text.
  page.handlers.deref_mut().copy_hook = el::make_callback<std::optional<std::string>(
      const selectable::text_selection::TextSelection&)>([](const selectable::text_selection::TextSelection& t) {
    return std::optional<std::string>("HOOK:" + t.text);
  });
  Selecting s(std::move(page));
  s.press(s.over("page/a", 0));
  s.drag(s.over("page/a", 2));
  s.release(s.over("page/a", 2));
  // The selection does exist, which shows that the missing copy comes from the uncopied range and
  // not from a failed drag.
  EXPECT_EQ(s.ranges().size(), 1u);
  EXPECT_FALSE(s.rt.copy_text()) << "an empty copy would empty the clipboard";
  s.rt.selection.held.press_path.reset();  // the next two presses are a double press of their own
  s.click(s.over("page/a", 1));
  s.click(s.over("page/a", 1));
  EXPECT_EQ(s.rt.selection.held.anchor_index, 3u) << "the word starts after its uncopied part";
  EXPECT_EQ(s.copied(), "HOOK:word");
  // The third press turns the word pick into a line pick, whose range starts at byte 0 again. The
  // uncopied part is then selected, though copying still skips it.
  s.click(s.over("page/a", 1));
  EXPECT_EQ(s.rt.selection.held.anchor_index, 0u) << "a line pick keeps it";
}

TEST(Selection, AFinishedSelectionIsOfferedOnceToOtherApplicationsMiddleButtonPaste) {
  namespace pb = sys::pasteboard;
  // One state stands for the clipboard and one for the selection that a middle button pastes. The
  // test keeps a share of each, so it can count writes and act as another application while the
  // worker uses them.
  auto board = std::make_shared<pb::MemoryState>(), selected = std::make_shared<pb::MemoryState>();
  std::unique_ptr<clipboard::native::Worker> worker = clipboard::native::Worker::spawn(
      [board] { return std::make_unique<pb::MemoryPasteboard>(board); },
      [selected] { return std::make_unique<pb::MemoryPasteboard>(selected); });
  clipboard::Client client({[&] { return worker.get(); }, [&] { return worker.get(); }});
  Selecting s(as_column(el::group().key("page").child(words("a", "hello world"))));
  // Flushes four times around one drag: once while the button is down, twice after the release and
  // once after a rebuild. One offer should come of it.
  const auto drag_select = [&](size_t from, size_t to) {
    s.press(s.over("page/a", from));
    s.drag(s.over("page/a", to));
    client.flush(s.rt);  // a drag still running offers nothing
    s.release(s.over("page/a", to));
    client.flush(s.rt);
    client.flush(s.rt);
    s.rt.commit(s.rt.transaction());  // the same selection rebuilt is not offered again
    client.flush(s.rt);
  };
  drag_select(2, 9);
  // Another application's selection takes over; selecting the same words again takes it back.
  pb::MemoryPasteboard::copy_from_elsewhere(*selected, {pb::Item{{{std::string(pb::kText), "theirs"}}}});
  s.rt.clock.now += 1;
  // The click drops the old selection, and the flush lets the client see it gone. The clock steps
  // around it keep these presses from counting as a double press with their neighbours.
  s.click(s.over("page/a", 0));
  client.flush(s.rt);
  s.rt.clock.now += 1;
  drag_select(2, 9);
  // A read answered by the worker comes after every request sent before it.
  pb::MemoryPasteboard::copy_from_elsewhere(*board, {pb::Item{{{std::string(pb::kText), "copied"}}}});
  auto replies = std::make_shared<clipboard::Channel<clipboard::Reply>>();
  // The writes happen on the worker, so the test sends a read and waits for its reply. Once the
  // reply is here the earlier writes are done and can be counted without a race.
  worker->send(clipboard::request::Read{replies, clipboard::NumberedRead{1}, nullptr});
  ASSERT_TRUE(replies->receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
  // One write for each drag_select, out of eight flushes inside them. What copy_from_elsewhere
  // puts in is not counted.
  EXPECT_EQ(selected->writes, 2);
  ASSERT_EQ(selected->items.size(), 1u);
  EXPECT_EQ(*selected->items[0].find(pb::kText), "llo wor");
  EXPECT_EQ(board->writes, 0) << "the clipboard is left alone";
}

TEST(Selection, SelectRequestsRangeSubtreeAndClear) {
  using el::tx::SelectRequest;
  // Gives three kinds of target: a group, a loose text inside an element that is no group, and a
  // text that cannot be selected. The accented letter of the second text takes bytes 3 and 4, so
  // offset 4 is not a character boundary.
  const auto doc = [] {
    return as_column(el::group().key("page").children(std::vector<El>{
        grouped(as_column(el::group().key("g").children(std::vector<El>{words("a", "hello world"), words("b", "caf\xC3\xA9!")}))),
        as_column(el::group().key("box").child(words("loose", "alone"))), el::text("plain").key("t")}));
  };
  Selecting s(doc());
  // The rows run in order on one window, and each starts from the selection left by the row
  // before. The row for the unselectable text depends on this: its "af" is what the previous
  // request selected.
  const struct {
    SelectRequest request;
    std::string copied;
  } cases[] = {
      {SelectRequest::text_range("page/g/a", 2, 9), "llo wor"},
      {SelectRequest::text_range("page/g/a", 9, 2), "<none>"},        // reversed: empty at its start
      {SelectRequest::text_range("page/g/a", 2, 100), "llo world"},   // clamped to the text
      {SelectRequest::text_range("page/g/b", 1, 4), "af"},            // 4 lies inside the é: moved back
      {SelectRequest::text_range("page/t", 0, 3), "af"},              // not selectable: unchanged
      {SelectRequest::subtree("page/g"), "hello world\ncaf\xC3\xA9!"},
      {SelectRequest::subtree("page/box"), "alone"},
      {SelectRequest::clear(), "<none>"},
  };
  for (const auto& c : cases) {
    // Applies the request directly, without a handler or a frame; the test of a key's request
    // covers that way in.
    s.rt.apply_select_request(c.request);
    EXPECT_EQ(s.copied(), c.copied) << (c.request.key ? *c.request.key : "clear");
  }
  // A copy of nothing cannot tell a caret from no selection, so this looks at the ends: both sit
  // at the requested start, 9, and the smaller end, 2, is dropped.
  s.rt.apply_select_request(SelectRequest::text_range("page/g/a", 9, 2));
  EXPECT_EQ(s.rt.selection.held.anchor_index, 9u);
  EXPECT_EQ(s.rt.selection.held.focus_index, 9u);
}

TEST(Selection, AQuietRequestIsNotReportedAndALoudOneIs) {
  El g = grouped(as_column(el::group().key("g").child(words("a", "hello world"))));
  // The handler is empty because the test reads the reports straight from selection_changes; it
  // marks the group as an element that wants them.
  g.handlers.deref_mut().selection_change = el::make_callback<void(states::States&, const el::SelectionReport&, el::tx::Tx&)>(
      [](states::States&, const el::SelectionReport&, el::tx::Tx&) {});
  Selecting s(as_column(el::group().key("page").child(std::move(g))));
  // The first check takes in the starting state. Its result is dropped, so later calls report
  // changes from here on.
  s.rt.selection_changes();
  // The last argument makes the request quiet.
  s.rt.apply_select_request(el::tx::SelectRequest::text_range("page/g/a", 0, 5, true));
  EXPECT_TRUE(s.rt.selection_changes().empty());
  s.rt.apply_select_request(el::tx::SelectRequest::text_range("page/g/a", 6, 11));
  const auto reports = s.rt.selection_changes();
  ASSERT_EQ(reports.size(), 1u);
  const auto& change = std::get<action::SelectionChange>(reports[0]);
  EXPECT_EQ(change.key, "page/g");
  EXPECT_EQ(change.report.selection->text, "world");
  // The previous selection is the quiet one, "hello". A quiet request is thus still recorded as
  // the state to compare with; just its report is left out.
  EXPECT_TRUE(change.report.had_previous);
  EXPECT_TRUE(s.rt.selection_changes().empty()) << "a second check with nothing changed";
  // Clearing quietly removes a selection that was reported, and still nothing is sent.
  s.rt.apply_select_request(el::tx::SelectRequest::clear(true));
  EXPECT_TRUE(s.rt.selection_changes().empty());
}

TEST(Selection, AKeysSelectRequestLandsBeforeTheNextKey) {
  // "x" asks for "hello"; Cmd+C in the same frame copies it, so the request has landed by then.
  Selecting s(as_column(el::group().key("page").child(grouped(as_column(el::group().key("g").child(words("a", "hello world")))))));
  // Takes keys that carry text and returns false for the rest, so Cmd+C goes on to the runtime's
  // own copy.
  s.rt.app.on_key = [](states::States&, const edit::keys::KeyEvent& e, el::tx::Tx& tx) {
    if (!std::holds_alternative<edit::keys::key::Text>(e.key)) return false;
    tx.select_request = el::tx::SelectRequest::text_range("page/g/a", 0, 5);
    return true;
  };
  // Both keys are queued before a single frame. If requests were applied once at the end of the
  // frame, the copy would run with nothing selected.
  s.rt.frame_input.actions.push(action::Key{edit::keys::KeyEvent::text("x")});
  s.rt.frame_input.actions.push(action::Key{edit::keys::KeyEvent::command(U'c')});
  s.rt.frame(0);
  // Searches the whole log, since the copy need not be its last entry.
  EXPECT_NE(std::find(s.rt.tracing.log.begin(), s.rt.tracing.log.end(), "copy page/g/a"), s.rt.tracing.log.end())
      << "the copy saw the selection the key before asked for";
  EXPECT_EQ(s.copied(), "hello");
}

// "see one and two": links over "one" (4..7) and "two" (12..15).
El link_text(std::shared_ptr<std::vector<std::string>> pressed) {
  // The handler notes the address of the link it is given, so a test can tell which link acted and
  // how many times.
  El t = words("a", "see one and two");
  t.text_mut().rare.deref_mut().links = {text::span::Link{"https://one.test/p?token=secret#top", 4, 7}, text::span::Link{"https://two.test", 12, 15}};
  t.text_mut().rare.deref_mut().link_press = el::make_callback<void(states::States&, el::tx::Tx&, const text::span::Link&)>(
      [pressed](states::States&, el::tx::Tx&, const text::span::Link& l) { pressed->push_back(l.url); });
  return t;
}
El linked(std::shared_ptr<std::vector<std::string>> pressed) {
  return as_column(el::group().key("page").child(link_text(std::move(pressed))));
}

TEST(Selection, ALinkActsOnlyWhenReleasedOnTheLinkItWasPressedOn) {
  auto pressed = std::make_shared<std::vector<std::string>>();
  Selecting s(linked(pressed));
  const Point one = s.over("page/a", 5), two = s.over("page/a", 13), plain = s.over("page/a", 1);
  // The result is the link's position in the text's list of links, not a byte offset. Plain text
  // gives none.
  EXPECT_EQ(s.rt.link_at(s.at("page/a"), one), std::optional<uint32_t>(0));
  EXPECT_EQ(s.rt.link_at(s.at("page/a"), two), std::optional<uint32_t>(1));
  EXPECT_EQ(s.rt.link_at(s.at("page/a"), plain), std::nullopt);

  s.press(plain);  // a selection first: a press on a link clears it
  s.drag(s.over("page/a", 3));
  s.release(s.over("page/a", 3));
  ASSERT_FALSE(s.ranges().empty());
  // The press alone already clears the old selection, before it is known whether the link will
  // act.
  s.press(one);
  EXPECT_FALSE(s.rt.selection.held.selecting) << "a press on a link starts no selection";
  EXPECT_TRUE(s.ranges().empty());
  s.release(two);  // released on the other link: nothing
  // Handlers are given a frame to run, so the empty list means that nothing was called and not
  // that the check came too early.
  s.rt.frame(1.0 / 60);
  EXPECT_TRUE(pressed->empty());
  s.press(one);
  s.release(one);
  s.rt.frame(1.0 / 60);
  EXPECT_EQ(*pressed, (std::vector<std::string>{"https://one.test/p?token=secret#top"}));
  EXPECT_EQ(s.last_log(), "link page/a https://one.test/p") << "the log keeps no query or fragment";
}

TEST(Selection, ALinkBoxHoldsItsLeftAndTopEdgesButNotItsRightAndBottom) {
  Selecting s(linked(std::make_shared<std::vector<std::string>>()));
  const size_t n = s.at("page/a");
  // Passes the node's own laid-out box as the area, so the boxes come back in the window
  // coordinates that link_at takes.
  const auto boxes = s.rt.link_boxes(n, {s.rt.tree.nodes[n].layout_result[0], s.rt.tree.nodes[n].layout_result[1],
                                         s.rt.tree.nodes[n].layout_result[2], s.rt.tree.nodes[n].layout_result[3]});
  ASSERT_EQ(boxes.size(), 2u);
  const auto& [link, b] = boxes[0];
  EXPECT_EQ(link, 0u);
  // The box is half open: its top left corner hits, while a point exactly on the right or bottom
  // edge misses. Two boxes that touch therefore never both claim the shared edge.
  EXPECT_EQ(s.rt.link_at(n, {b[0], b[1]}), std::optional<uint32_t>(0));
  EXPECT_EQ(s.rt.link_at(n, {b[2], (b[1] + b[3]) / 2}), std::nullopt);
  EXPECT_EQ(s.rt.link_at(n, {(b[0] + b[2]) / 2, b[3]}), std::nullopt);
}


// The three looks a link can show, each a different colour in one part.
text::span::LinkPaint glyph_look(float r) { return {color::Color{r, 0, 0, 1}, std::nullopt, std::nullopt, std::nullopt}; }

TEST(Selection, LinkStatesFollowThePointerThePressAndTheShownFocus) {
  Selecting s(linked(std::make_shared<std::vector<std::string>>()));
  const size_t n = s.at("page/a");
  const Point one = s.over("page/a", 5), two = s.over("page/a", 13), plain = s.over("page/a", 1);
  using L = links::LinkStates;
  // Writes the pointer state directly, so each expectation depends on the position and the hovered
  // path alone, without a frame to update them.
  const auto hover = [&](Point p) {
    s.rt.pointer.position = p;
    s.rt.pointer.hovered = "page/a";
  };
  hover(plain);
  EXPECT_EQ(s.rt.link_states(n), L{});
  hover(two);
  // The fields are the hovered, the pressed and the focused link, in that order.
  EXPECT_EQ(s.rt.link_states(n), (L{1, std::nullopt, std::nullopt}));
  // The position is still over the second link. The hovered element has to be this text as well,
  // so something lying on top of it hides the hover.
  s.rt.pointer.hovered = "page";  // the pointer over another element
  EXPECT_EQ(s.rt.link_states(n), L{});

  s.press(one);
  hover(one);
  EXPECT_EQ(s.rt.link_states(n), (L{0, 0, std::nullopt})) << "held over the link it pressed";
  // The press is still held, but it shows just while the pointer is over the link it began on. The
  // other link looks hovered, not pressed.
  hover(two);
  EXPECT_EQ(s.rt.link_states(n), (L{1, std::nullopt, std::nullopt})) << "over another link the press shows nowhere";
  // Released over plain text, the press is over: going back to the first link gives a hover
  // without a press.
  s.release(plain);
  hover(one);
  EXPECT_EQ(s.rt.link_states(n), (L{0, std::nullopt, std::nullopt}));

  // The focused link is set once, and the change of focus_visible alone decides whether it shows.
  s.rt.focus.path = "page/a";
  s.rt.focus.focused_link = 1;
  s.rt.paint.focus_visible = false;
  EXPECT_EQ(s.rt.link_states(n).focused, std::nullopt) << "focus by pointer shows no focused link";
  s.rt.paint.focus_visible = true;
  EXPECT_EQ(s.rt.link_states(n).focused, std::optional<uint32_t>(1));
}

TEST(Selection, ALinkShowsTheLookOfItsStrongestState) {
  el::text_spec::TextSpec spec;
  spec.content = "see one and two";
  spec.color = {0, 0, 1, 1};
  // Covers the second link's bytes. Its colour is green despite the variable's name and differs
  // from the text's own blue, so the ring's colour tells where it was taken from. The pad of 5
  // shows up as the ring's inset.
  text::span::Span blue;
  blue.start = 12;
  blue.end = 15;
  blue.color = color::Color{0, 1, 0, 1};
  blue.highlight_pad = 5;
  spec.spans = {blue};
  text::span::Link a{"https://a.test", 4, 7};
  a.hover = glyph_look(0.25f);
  a.press = glyph_look(0.5f);
  text::span::Link b{"https://b.test", 12, 15};
  spec.rare.deref_mut().links = {a, b};
  types::Node node;
  using L = links::LinkStates;
  // States are hovered, pressed, focused. The pressed row also has the hover set, so its 0.5 red
  // shows that the press look wins over the 0.25 of the hover. Focus borrows the hover look when
  // there is one and otherwise draws a ring.
  const struct {
    const char* name;
    L states;
    std::vector<std::pair<uint32_t, color::Color>> looks;  // start, glyph or ring colour
    float inset = 2;
  } cases[] = {
      {"resting", {}, {}},
      {"hovered", {0, std::nullopt, std::nullopt}, {{4, {0.25f, 0, 0, 1}}}},
      {"pressed", {0, 0, std::nullopt}, {{4, {0.5f, 0, 0, 1}}}},
      {"a hovered link without a hover look", {1, std::nullopt, std::nullopt}, {}},
      {"focused, hover look", {std::nullopt, std::nullopt, 0}, {{4, {0.25f, 0, 0, 1}}}},
      {"focused, no look: a ring in the span's colour", {std::nullopt, std::nullopt, 1}, {{12, {0, 1, 0, 1}}}, 5},
  };
  for (const auto& c : cases) {
    const links::LinkFx fx = links::link_fx(node, spec, c.states);
    // Stops the test on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(fx.items.size(), c.looks.size()) << c.name;
    for (size_t k = 0; k < c.looks.size(); ++k) {
      const links::LinkFxItem& item = fx.items[k];
      EXPECT_EQ(item.start, c.looks[k].first) << c.name;
      // An item without a glyph colour must be the ring, so its border colour is compared instead.
      EXPECT_EQ(item.glyph ? *item.glyph : item.border, c.looks[k].second) << c.name;
      EXPECT_EQ(item.border_kind, item.glyph ? 0 : 1) << c.name;
      EXPECT_EQ(item.inset, c.inset) << c.name;
    }
  }
  b.hover = text::span::LinkPaint{};  // a look that sets nothing counts as none when focused
  spec.rare.deref_mut().links = {a, b};
  // With the span gone, the ring has to fall back to the colour of the whole text.
  spec.spans.clear();
  const links::LinkFx ring = links::link_fx(node, spec, {std::nullopt, std::nullopt, 1});
  ASSERT_EQ(ring.items.size(), 1u);
  EXPECT_EQ(ring.items[0].border, spec.color) << "the text's own colour when no span sets one";

  // Link 1 is hovered and link 0 pressed at once. The colour is looked up by byte: 4 is the first
  // inside the pressed link, while 3 and 7 lie just outside 4..7.
  const links::LinkFx both = links::link_fx(node, spec, {1, 0, std::nullopt});
  EXPECT_EQ(both.glyph_color(3), std::nullopt);
  EXPECT_EQ(both.glyph_color(4), (std::optional<color::Color>(color::Color{0.5f, 0, 0, 1})));
  EXPECT_EQ(both.glyph_color(7), std::nullopt) << "the end byte is outside";
}

TEST(Selection, LinkBoxesAndUnderlinesMergeWithWhatIsAlreadyThere) {
  Selecting s(linked(std::make_shared<std::vector<std::string>>()));
  const sys::paragraph::Layout& layout = *s.rt.tree.nodes[s.at("page/a")].text_layout;
  const float scale = 2;
  // Two items over the same bytes, one filling a box and one drawing an underline, so one call has
  // to produce both kinds of decoration.
  links::LinkFxItem fill;
  fill.fill_kind = 1;
  fill.fill = {1, 0, 0, 1};
  fill.start = 4;
  fill.end = 7;
  links::LinkFxItem under;
  under.underline_kind = 1;
  under.underline = {0, 0, 1, 1};
  under.start = 4;
  under.end = 7;
  std::vector<text::decorations::PaintedDeco> out;
  // The origin is in device pixels and is added to the layout's boxes as it is, while insets,
  // radii and widths are multiplied by the scale.
  links::LinkFx{{fill, under}}.decos(layout, {10, 20}, scale, out);
  ASSERT_EQ(out.size(), 2u);
  const auto box = text::cursor::range_boxes(layout, 4, 7, false).at(0).box;
  EXPECT_FLOAT_EQ(out[0].x, 10 + float(box.x0) - 2 * scale) << "two points of inset on each side";
  // The inset is 2 points, 4 pixels at scale 2, on the left and again on the right: 8 pixels more
  // than the text's box.
  EXPECT_FLOAT_EQ(out[0].width, float(box.x1 - box.x0) + 4 * scale);
  EXPECT_EQ(out[0].radius, 4 * scale);
  // The last byte is inclusive here, so a range ending at 7 gives 6.
  EXPECT_EQ(out[0].last, 6u);
  EXPECT_EQ(out[0].color, fill.fill);
  EXPECT_FALSE(out[0].ring);
  EXPECT_EQ(out[1].radius, 0);
  EXPECT_EQ(out[1].height, scale) << "an underline as thick as a device pixel per point";
  EXPECT_EQ(out[1].color, under.underline);
  // The underline sits on a whole pixel row; between rows its edges would be blurred.
  EXPECT_EQ(out[1].y, std::round(out[1].y));

  // The same places again, with a ring and another underline colour: nothing new is drawn.
  links::LinkFxItem ring = fill;
  ring.fill_kind = 0;
  ring.border_kind = 1;
  ring.border = {0, 1, 0, 1};
  ring.border_width = 1;
  under.underline = {1, 1, 0, 1};
  // Passes the list that already holds the first two decorations. The ring is merged into the box
  // and the underline recoloured in place, so the size stays 2.
  links::LinkFx{{ring, under}}.decos(layout, {10, 20}, scale, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].color, fill.fill) << "a ring keeps the fill it lands on";
  EXPECT_TRUE(out[0].ring);
  EXPECT_EQ(out[0].ring_color, ring.border);
  EXPECT_EQ(out[0].ring_width, scale);
  EXPECT_EQ(out[1].color, under.underline);

  // Another link's box is its own.
  links::LinkFxItem other = fill;
  other.start = 12;
  other.end = 15;
  links::LinkFx{{other}}.decos(layout, {10, 20}, scale, out);
  EXPECT_EQ(out.size(), 3u);
}

TEST(Selection, AHoveredLinkIsPaintedInItsLook) {
  El t = words("a", "see one and two");
  text::span::Link a{"https://a.test", 4, 7};
  a.hover = text::span::LinkPaint{color::Color{1, 0, 0, 1}, std::nullopt, color::Color{0, 1, 0, 1}, std::nullopt};
  t.text_mut().rare.deref_mut().links = {a};
  t.text_mut().color = {0, 0, 1, 1};
  Selecting s(as_column(el::group().key("page").child(std::move(t))));
  const auto count = [&](auto&& is) {
    return std::count_if(s.rt.output.instances.begin(), s.rt.output.instances.end(), is);
  };
  // Glyphs and boxes are told apart by params[1]. The text's own colour is blue, so a resting
  // glyph fails both colour tests, and a threshold of 0.5 does not depend on exact values.
  const auto red_glyph = [](const render::Instance& r) { return r.params[1] == 2 && r.fill[0] > 0.5f && r.fill[2] < 0.5f; };
  const auto green_box = [](const render::Instance& r) { return r.params[1] == 0 && r.fill[1] > 0.5f && r.fill[0] < 0.5f; };
  // Counted before the hover too, so the later counts are known to come from it.
  EXPECT_EQ(count(red_glyph), 0);
  EXPECT_EQ(count(green_box), 0);
  const Point one = s.over("page/a", 5);
  s.rt.move_pointer(one[0], one[1], true);
  // The first frame settles which element is under the pointer, and the picture is examined after
  // a second one.
  s.rt.frame(1.0 / 60);
  ASSERT_EQ(s.rt.pointer.hovered, std::optional<std::string>("page/a"));
  s.rt.frame(1.0 / 60);
  EXPECT_EQ(count(red_glyph), 3) << "the three glyphs of \"one\"";
  EXPECT_EQ(count(green_box), 1);
}

TEST(Selection, ASecondaryPressOnALinkGoesToTheLinksSecondaryHandler) {
  auto calls = std::make_shared<std::vector<std::string>>();
  El t = link_text(std::make_shared<std::vector<std::string>>());
  t.text_mut().rare.deref_mut().link_secondary =
      el::make_callback<void(states::States&, el::tx::Tx&, const text::span::Link&, float, float)>(
          [calls](states::States&, el::tx::Tx&, const text::span::Link& l, float x, float y) {
            calls->push_back(l.url + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
          });
  Selecting s(as_column(el::group().key("page").child(std::move(t))));
  const Point one = s.over("page/a", 5), two = s.over("page/a", 13);
  // Cut to whole numbers in the same way as in the handler, so the two strings can be compared.
  const std::string at = std::to_string(int(one[0])) + "," + std::to_string(int(one[1]));

  // Press and release must be on the same link for the secondary button as well. The miss does not
  // fall back to picking a word and opening its menu.
  s.rt.secondary_down(one[0], one[1]);
  s.rt.secondary_up(two[0], two[1]);  // released on another link: nothing, and no word menu
  s.rt.frame(1.0 / 60);
  EXPECT_TRUE(calls->empty());
  EXPECT_TRUE(s.rt.turn.latched.popups.empty());

  s.rt.secondary_down(one[0], one[1]);
  s.rt.secondary_up(one[0], one[1]);
  s.rt.frame(2.0 / 60);
  EXPECT_EQ(*calls, (std::vector<std::string>{"https://one.test/p?token=secret#top " + at})) << "at the window point";
  EXPECT_EQ(s.last_log(), "link secondary page/a https://one.test/p");
  el::tx::Tx tx;
  // The text has links 0 and 1, so index 2 is refused, as is a path that names no node. Both
  // return false without calling the handler.
  EXPECT_FALSE(s.rt.secondary_press_link("page/a", 2, 0, 0, tx)) << "no third link";
  EXPECT_FALSE(s.rt.secondary_press_link("page/nothing", 0, 0, 0, tx));
}

TEST(Selection, AHighlightTargetIsTheBoxAroundEveryHighlightNamingIt) {
  // Builds a text in which several byte ranges carry the same highlight key, "term".
  const auto marked = [](std::string_view key, std::string text, std::vector<std::pair<uint32_t, uint32_t>> ranges) {
    El t = words(key, std::move(text));
    for (const auto& [a, b] : ranges) {
      text::span::TextHighlight h;
      h.key = "term";
      h.start = a;
      h.end = b;
      t.text_mut().rare.deref_mut().highlights.push_back(h);
    }
    return t;
  };
  // "x" comes first and holds no highlight, so the search has to pass over it. In "a" the word
  // stands at 4..8 and 21..25, in "b" at 5..9.
  Selecting s(as_column(el::group().key("page").children(std::vector<El>{
      words("x", "nothing here"), marked("a", "one term and another term", {{4, 8}, {21, 25}}),
      marked("b", "last term", {{5, 9}})})));
  const auto& a = s.rt.tree.nodes[s.at("page/a")].layout_result;
  const auto& b = s.rt.tree.nodes[s.at("page/b")].layout_result;
  // A bare key gathers the highlights of both texts into one box, and the node returned is the
  // first that has one.
  const auto all = s.rt.highlight_target_with(s.rt.tree.nodes, nullptr, "term");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->first, s.at("page/a")) << "the first node holding one";
  const auto [x0, y0, x1, y1] = all->second;
  // Line boxes may reach a fraction of a point past the laid-out box.
  EXPECT_GT(y0, a[1] - 1);
  EXPECT_LT(y0, a[3]) << "starts on a's line";
  EXPECT_GT(y1, b[1]) << "and reaches down into b";
  EXPECT_LT(x0, x1);

  // A path in front of the key limits the search to that element, so the box no longer reaches up
  // into "a".
  const auto only_b = s.rt.highlight_target_with(s.rt.tree.nodes, nullptr, "b/term");
  ASSERT_TRUE(only_b);
  EXPECT_EQ(only_b->first, s.at("page/b"));
  EXPECT_GT(only_b->second[1], b[1] - 1);
  // This element exists but has no such highlight, and the next key is not used anywhere. Both
  // give no target, not an empty box.
  EXPECT_FALSE(s.rt.highlight_target_with(s.rt.tree.nodes, nullptr, "x/term"));
  EXPECT_FALSE(s.rt.highlight_target_with(s.rt.tree.nodes, nullptr, "nothing"));
}

}  // namespace
}  // namespace vorn::runtime
