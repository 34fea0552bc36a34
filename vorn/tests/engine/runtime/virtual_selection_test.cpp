// Selections that reach rows of a virtual list that are not mounted: ends held in captured rows
// while scrolling, copying across rebuilt rows under the row and size caps, select-all and select
// requests that reach unmounted rows.
#include <gtest/gtest.h>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/engine/runtime/virtual/offscreen_text.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/engine/runtime/virtual/selection_collect.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace virtual_selection_test {
namespace {

using el::El;
using el::group;
using el::tx::SelectRequest;
namespace vs = selectable::virtual_selection;

// The direction matters beyond layout: cells laid side by side are captured with a tab before each
// later one, stacked cells without it.
El as_column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el;
}

// The height of 20 equals the estimate given to `virtualize(20)` below, so row i stands at 20 × i
// points and a scroll offset of 400 puts r20 at the top.
El text(std::string key, std::string s) { return el::text(std::move(s)).key(std::move(key)).selectable(true).w(300).h(20); }

// Rows "row {i}" (or `row_text`) of a list the tests resize between commits; counts the builds.
struct Rows {
  size_t count = 0;
  size_t builds = 0;
  // Called again for the length when a row is uncopied, so it must give the same text for the same
  // index.
  std::function<std::string(size_t)> row_text = [](size_t i) { return "row " + std::to_string(i); };
  // A non-empty list also replaces `count`, so the number of rows then follows the number of keys.
  std::vector<std::string> keys;  // when set, the row keys (else "r{i}")
  std::function<bool(size_t)> copyable = [](size_t) { return true; };  // else all its text is uncopied
  std::function<bool(size_t)> selectable = [](size_t) { return true; };
};

// The callbacks share `rows` with the test, so a changed text, key or flag is seen the next time a
// row is asked for. A mounted row shows the change only after another commit.
Rc<el::virtual_rows::RowSource> source_of(std::shared_ptr<Rows> rows) {
  el::virtual_rows::RowSource s;
  s.count_rows = el::make_callback<size_t()>([rows] { return rows->keys.empty() ? rows->count : rows->keys.size(); });
  s.key_of = el::make_callback<std::string(size_t)>(
      [rows](size_t i) { return rows->keys.empty() ? "r" + std::to_string(i) : rows->keys[i]; });
  s.build_with = el::make_callback<El(const states::States&, size_t)>([rows](const states::States&, size_t i) {
    // Counts each build whatever asked for it: mounting, copying or looking for the ends of a
    // selection. Tests set it to 0 just before the step they measure.
    ++rows->builds;
    El t = text("t", rows->row_text(i));
    // The range is in bytes and spans the whole text: "row 500" gives {0, 7}.
    if (!rows->copyable(i)) t.text_mut().rare.deref_mut().no_copy.push_back({0, uint32_t(rows->row_text(i).size())});
    if (!rows->selectable(i)) t = std::move(t).selectable(false);
    // The row element carries no key of its own. Its place in a path comes from `key_of`, which
    // makes the text of row 3 "doc/view0/list0/r3/t".
    return as_column(group().h(20)).child(std::move(t));
  });
  return Rc<el::virtual_rows::RowSource>::make(std::move(s));
}

// A selection group "doc": a "head" text, lists "doc/view{n}/list{n}" in 200 pt viewports, and a
// "tail" text.
struct App {
  std::vector<std::shared_ptr<Rows>> lists;
  // Declared before `rt`, which binds to the runtime inside it; members are initialized in the
  // order they are declared.
  testing::Window w{400, 400};
  Runtime& rt = *w.rt;

  // `counts` holds one row count per list; `around` false leaves out "head" and "tail", so the
  // lists hold the only text. The view callback keeps `this`, so an App must stay where it was
  // constructed.
  explicit App(std::vector<size_t> counts, bool around = true) {
    for (size_t c : counts) lists.push_back(std::make_shared<Rows>(Rows{c}));
    *w.view = [this, around](cx::Cx&) {
      El doc = as_column(group().key("doc"));
      if (around) doc = std::move(doc).child(text("head", "head"));
      for (size_t l = 0; l < lists.size(); ++l) {
        const std::string n = std::to_string(l);
        El list = as_column(group().virtualize(20).virtual_rows(source_of(lists[l])).key("list" + n));
        // A virtualized element without a growth spec stops the program when it is measured.
        list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
        El view = as_column(group().key("view" + n).h(200));
        // Having a value at all makes the view a scroll viewport, which a virtual list needs as
        // its direct parent. False leaves it unstuck, so it starts at its first rows instead of
        // its last.
        view.rare.deref_mut().scroll = false;
        doc = std::move(doc).child(std::move(view).child(std::move(list)));
      }
      if (around) doc = std::move(doc).child(text("tail", "tail"));
      doc.rare.deref_mut().select_group = 1;
      return doc;
    };
    commit();
  }
  void commit() { rt.commit(rt.transaction()); }
  // The offset is written straight into the scroll state, so the window moves only when a commit
  // measures the list again. Each call makes two commits, which tests that count builds have to
  // allow for.
  void scroll_to(size_t l, double y) {
    rt.scrolling.states[rt.tree.node_ids.at("doc/view" + std::to_string(l))].offset_y = y;
    commit();
    commit();
  }
  const el::virtual_list::VirtualList& list(size_t l) {
    return rt.tree.virtual_lists.at("doc/view" + std::to_string(l) + "/list" + std::to_string(l));
  }
  void request(SelectRequest r) { rt.apply_select_request(r); }
  std::string copied() { return rt.copy_text().value_or("<none>"); }
};

// Both ends are included, and a non-empty `last` stands in for the text of row `to` when a
// selection ends inside it: (3, 40, "row 4") gives "row 3" to "row 39" and then "row 4".
std::string rows_text(size_t from, size_t to, std::string_view last = "") {
  std::string out;
  for (size_t i = from; i <= to; ++i) {
    if (!out.empty()) out += '\n';
    out += i == to && !last.empty() ? std::string(last) : "row " + std::to_string(i);
  }
  return out;
}

TEST(VirtualSelection, AnEndInARowScrolledAwayIsHeldByItsCapturedText) {
  App app({10000});
  // Only ten rows of 20 points fit the 200-point viewport. The rest of the test needs row 40
  // outside the window, or its end would be read from a live node.
  ASSERT_LT(app.list(0).window_end, 40u) << "row 40 starts unmounted";
  // Row 3 to the middle of row 40: the request pins row 40 and holds the focus in its text.
  app.request(SelectRequest::text_range("doc/view0/list0/r3/t", 0, 0));
  const auto a = vs::selection_holder_end(app.rt);
  ASSERT_TRUE(a && !a->offscreen);
  // This replaces the range in row 3 instead of extending it, which is why the copy below holds
  // "row 40" alone.
  app.request(SelectRequest::subtree("doc/view0/list0/r40"));
  ASSERT_TRUE(app.rt.selection.held.anchor_virtual);
  EXPECT_EQ(app.rt.selection.held.anchor_virtual->row, "r40");
  EXPECT_EQ(app.list(0).pinned, std::vector<std::string>{"r40"});
  EXPECT_EQ(app.copied(), "row 40") << "a request into an unmounted row selects its text";

  // Now a selection from row 3 to row 40 made the way select-all does.
  const auto r3 = vs::resolve_end(app.rt, "doc/view0/list0/r3/t", std::nullopt);
  const auto r40 = vs::selection_holder_end(app.rt);
  ASSERT_TRUE(r3 && r40 && r40->offscreen);
  vs::select_span_ends(app.rt, *r3, *r40);
  // Byte 5 of "row 40" lies before the "0", so the last row gives "row 4". The index is written by
  // hand, so `seal_between` runs after it, once both ends are final.
  app.rt.selection.held.focus_index = 5;  // "row 4|0"
  app.rt.seal_between();
  const std::string want = rows_text(3, 40, "row 4");
  EXPECT_EQ(app.copied(), want);
  ASSERT_TRUE(app.rt.selection_snapshot());
  EXPECT_EQ(app.rt.selection_snapshot()->text, want);

  // Scrolled far away, both rows are captured; scrolled back, both resolve to live nodes.
  app.scroll_to(0, 5000 * 20);
  // An offset of 100,000 points puts r5000 at the top, so rows 3 and 40 are both far above the
  // window.
  ASSERT_GT(app.list(0).window_start, 40u);
  ASSERT_TRUE(app.rt.selection.held.anchor_path);
  EXPECT_EQ(app.copied(), want);
  // One captured text for each end: the 36 rows between them are not held but built again for a
  // copy.
  EXPECT_EQ(app.list(0).pinned_selection.pins.size(), 2u);
  app.scroll_to(0, 0);
  ASSERT_TRUE(app.rt.selection.held.anchor_path);
  EXPECT_EQ(app.copied(), want);
  const auto back = vs::selection_holder_end(app.rt);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->offscreen) << "a mounted row is read from its live node again";

  // A row inserted between the ends changes the rows between them: the selection goes.
  app.lists[0]->keys.clear();
  for (size_t i = 0; i < 10000; ++i) app.lists[0]->keys.push_back("r" + std::to_string(i));
  // "new" lands between r19 and r20, so both end rows keep their keys and texts and only the
  // content between them differs. That alone must drop the selection.
  app.lists[0]->keys.insert(app.lists[0]->keys.begin() + 20, "new");
  app.commit();
  EXPECT_FALSE(app.rt.selection.held.anchor_path);
}

TEST(VirtualSelection, SelectAllAndCopyReachEveryRowAndTheTextAroundTheList) {
  App app({2000});
  // Puts a small selection in the group first. Select-all then replaces it, as the ends in
  // "doc/head" and "doc/tail" show.
  app.request(SelectRequest::text_range("doc/head", 0, 2));
  ASSERT_TRUE(app.rt.select_all_key());
  const std::string want = "head\n" + rows_text(0, 1999) + "\ntail";
  EXPECT_EQ(app.copied(), want);
  EXPECT_EQ(app.rt.selection.held.anchor_path, "doc/head");
  ASSERT_TRUE(app.rt.selection.held.focus);
  EXPECT_EQ(app.rt.selection.held.focus->first, "doc/tail");
}

TEST(VirtualSelection, ACopyStopsAtTheRowCapAndSaysSo) {
  App app({20000});
  app.request(SelectRequest::text_range("doc/head", 0, 2));
  ASSERT_TRUE(app.rt.select_all_key());
  // Reset after select-all, which may build rows itself, so that only the builds of the copy count
  // against the cap.
  app.lists[0]->builds = 0;
  ::testing::internal::CaptureStderr();
  const std::optional<std::string> text = app.rt.copy_text();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(text);
  // Rows this short reach the row cap first: 10,000 of them come to roughly 100 KB, far below the
  // 4 MiB size cap.
  EXPECT_LE(app.lists[0]->builds, vs::kRebuildCap);
  EXPECT_FALSE(text->ends_with("tail")) << "nothing after the cap is collected";
  EXPECT_TRUE(text->starts_with("head\nrow 0\nrow 1\n"));
  EXPECT_NE(err.find("vorn: copy truncated at " + std::to_string(text->size()) + " bytes"), std::string::npos) << err;
}

// Each row adds 2,999 bytes and a line break, so 3,000 rows come to about 9,000,000 bytes against
// a cap of 4,194,304. The row count stays under the row cap, which leaves size as the limit that
// stops the copy.
TEST(VirtualSelection, ACopyStopsAt4MiBOnACharacterStart) {
  App app({3000});
  // 2 + 3 × 999 bytes a row: the cap falls inside a three-byte character.
  app.lists[0]->row_text = [](size_t) {
    std::string s = "ab";
    for (int i = 0; i < 999; ++i) s += "\xe2\x82\xac";
    return s;
  };
  app.commit();
  app.request(SelectRequest::text_range("doc/head", 0, 2));
  ASSERT_TRUE(app.rt.select_all_key());
  ::testing::internal::CaptureStderr();
  const std::optional<std::string> text = app.rt.copy_text();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(text);
  EXPECT_LE(text->size(), vs::kCopyCap);
  // Backing off to the start of a three-byte character gives up at most two bytes, so the result
  // is never three or more short of the cap.
  EXPECT_GT(text->size(), vs::kCopyCap - 3);
  EXPECT_TRUE(text->ends_with("\xe2\x82\xac")) << "never ends inside a character";
}

// The result says whether anything was left out, not whether the cap was reached: 2 + 2 bytes
// under a cap of 4 is no cut. With "a" and two two-byte characters under the same cap, the second
// would end at byte 5, so the text stops at 3 bytes.
TEST(VirtualSelection, PushCappedCutsAtCharacterStartsAndDropsASeparatorThatDoesNotFit) {
  const struct {
    const char* name;
    std::string text, piece;
    std::optional<char> separator;
    size_t cap;
    std::string want;
    bool cut;
  } cases[] = {
      {"fits", "ab", "cd", '\n', 10, "ab\ncd", false},
      {"cut in the piece", "ab", "cdef", std::nullopt, 4, "abcd", true},
      {"cut inside a character", "a", "\xc3\xa9\xc3\xa9", std::nullopt, 4, "a\xc3\xa9", true},
      {"no room for the separator", "abcd", "e", '\t', 4, "abcd", true},
      {"exactly full", "ab", "cd", std::nullopt, 4, "abcd", false},
  };
  for (const auto& c : cases) {
    // `push_capped` appends in place, so each case works on a copy of its starting text.
    std::string text = c.text;
    EXPECT_EQ(vs::push_capped(text, c.piece, c.separator, c.cap), c.cut) << c.name;
    EXPECT_EQ(text, c.want) << c.name;
  }
}

TEST(VirtualSelection, AListWithoutRowsDoesNotEndTheCollection) {
  // An empty list first in the group, then a long one: the text after the empty list still
  // counts (one list is expanded per collection, the first: the rest give their mounted rows).
  App app({0, 500});
  app.request(SelectRequest::text_range("doc/head", 0, 2));
  ASSERT_TRUE(app.rt.select_all_key());
  ASSERT_TRUE(vs::selection_spans_unmounted(app.rt));
  const std::string text = app.copied();
  // "row 0" comes straight after "head": the empty list adds neither text nor a blank line.
  EXPECT_TRUE(text.starts_with("head\nrow 0\n")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with("\ntail")) << text.substr(text.size() - 40);
}

TEST(VirtualSelection, RequestsReachUnmountedRows) {
  App app({1000});
  const struct {
    const char* name;
    SelectRequest request;
    std::string copied;
    // The key of the row the list must keep pinned after the request, or none when no row answers.
    std::optional<std::string> pinned;
  } cases[] = {
      {"range in an unmounted row", SelectRequest::text_range("doc/view0/list0/r500/t", 2, 100), "w 500", "r500"},
      {"reversed range", SelectRequest::text_range("doc/view0/list0/r500/t", 5, 1), "<none>", "r500"},
      {"by the element's own key and the row key", SelectRequest::text_range("r700/t", 0, 3), "row", "r700"},
      {"the row as a subtree", SelectRequest::subtree("doc/view0/list0/r900"), "row 900", "r900"},
      {"a mounted row (held by row, nothing captured)", SelectRequest::text_range("doc/view0/list0/r1/t", 0, 5), "row 1", "r1"},
      {"nothing answers", SelectRequest::text_range("doc/view0/list0/nope/t", 0, 5), "<none>", std::nullopt},
  };
  for (const auto& c : cases) {
    // All cases share one App, so each starts from a cleared selection; otherwise a pin left by
    // the case before could pass for its own. An end past the text is clamped: 2 to 100 in "row
    // 500" copies "w 500". A reversed range copies nothing, yet its row stays pinned.
    app.request(SelectRequest::clear());
    app.request(c.request);
    EXPECT_EQ(app.copied(), c.copied) << c.name;
    const auto& pinned = app.list(0).pinned;
    EXPECT_EQ(pinned.empty() ? std::nullopt : std::optional(pinned.front()), c.pinned) << c.name;
  }
  // A subtree over the group selects everything, building only the rows holding its ends.
  app.lists[0]->builds = 0;
  app.request(SelectRequest::subtree("doc"));
  EXPECT_EQ(app.rt.selection.held.anchor_path, "doc/head");
  // The group's ends are the head and the tail, so selecting all of it must not build the 1,000
  // rows between them.
  EXPECT_LE(app.lists[0]->builds, 2u);
  app.request(SelectRequest::clear());
  EXPECT_FALSE(app.rt.selection.held.anchor_path);
  EXPECT_TRUE(app.list(0).pinned.empty());
}

TEST(VirtualSelection, TextThatIsAllUncopiedInAnUnmountedRowCopiesNothing) {
  App app({1000});
  app.lists[0]->copyable = [](size_t i) { return i != 500; };
  app.commit();
  app.request(SelectRequest::text_range("doc/view0/list0/r500/t", 0, 7));
  // Shows that a selection is really held over the unmounted row, so the missing copy comes from
  // the uncopied text and not from a request that failed.
  ASSERT_TRUE(vs::selection_spans_unmounted(app.rt));
  EXPECT_FALSE(app.rt.copy_text()) << "an empty copy would empty the clipboard";
}

TEST(VirtualSelection, SelectAllOverAListWithoutTextGivesUpAfterTheRowCap) {
  // Only the last row of a long list holds selectable text: the search for the span stops
  // after 10,000 rebuilt rows instead of building the whole list.
  App app({60000}, false);
  app.lists[0]->selectable = [](size_t i) { return i == 59999; };
  // The rows already mounted were built as selectable; this commit builds them again without that,
  // leaving row 59,999 as the only text to find.
  app.commit();
  const std::optional<size_t> doc = app.rt.node("doc");
  ASSERT_TRUE(doc);
  app.lists[0]->builds = 0;
  EXPECT_FALSE(vs::virtual_span_under(app.rt, *doc));
  // Equality shows that the search ran right up to the cap and built no row beyond it, out of
  // 60,000.
  EXPECT_EQ(app.lists[0]->builds, vs::kRebuildCap);
  EXPECT_FALSE(app.rt.select_all_key());
}

TEST(VirtualSelection, ScrollingKeepsTheSnapshotOfASelectionOverUnmountedRows) {
  App app({5000});
  app.request(SelectRequest::text_range("doc/head", 0, 2));
  ASSERT_TRUE(app.rt.select_all_key());
  // Taken before the counter is reset, so that collecting all 5,000 rows once is not counted
  // against the scrolling.
  ASSERT_TRUE(app.rt.selection_snapshot());
  app.lists[0]->builds = 0;
  // Five steps of 400 points move the window 20 rows at a time, over ten commits. Collecting the
  // list again even once would build thousands of rows and break the limit of 500 below.
  for (int step = 1; step <= 5; ++step) app.scroll_to(0, step * 400.0);
  ASSERT_TRUE(app.rt.selection.held.anchor_path);
  // Each commit reads the snapshot for its transaction; only rows entering the window (and the
  // rows holding the ends) are built, not the whole list again.
  EXPECT_LT(app.lists[0]->builds, 500u);
}

TEST(VirtualSelection, AnEndKeptPastAChangeOfThePinsStopsTheProgram) {
  App app({100});
  app.request(SelectRequest::text_range("doc/view0/list0/r90/t", 0, 3));
  const auto end = vs::selection_holder_end(app.rt);
  ASSERT_TRUE(end && end->offscreen);
  // Clearing drops the captured row that `end` refers to. An end is good only until the pins
  // change and has to be resolved again after that.
  app.request(SelectRequest::clear());
  EXPECT_DEATH(vs::end_content(app.rt, *end), "no longer exists");
}

TEST(VirtualSelection, CapturedRowsKeepCaseSeparatorsAndGroups) {
  El upper = el::text("Upper").key("c").selectable(true);
  upper.text_mut().case_ = text::case_::Case::Upper;
  const El cells = group().key("cells").child(text("a", "one")).child(text("b", "two")).child(std::move(upper));
  std::vector<vs::OffscreenText> pins;
  vs::CopyHooks hooks;
  // "feed" is the list's path, "r1" the row's key and "doc" the selection group handed on to each
  // captured text. The row key takes the place of the root's own key "cells" in the paths.
  vs::collect_virtual_row_selection(cells, "feed", "r1", 1, std::string("doc"), false, pins, hooks);
  ASSERT_EQ(pins.size(), 3u);
  EXPECT_EQ(pins[0].path, "feed/r1/a");
  EXPECT_EQ(pins[0].row_path, "a");
  EXPECT_EQ(pins[2].ordinal, 2u);
  EXPECT_FALSE(pins[0].tab_before);
  EXPECT_TRUE(pins[1].tab_before) << "a row's cells sit side by side";
  // The captured text keeps both forms: its content is what is shown, with the case applied, while
  // a piece taken for copying comes from the source text.
  EXPECT_EQ(vs::pin_content(pins[2]), "UPPER");
  EXPECT_EQ(vs::offscreen_piece(pins[2], 0, 5, "feed/r1").text, "Upper") << "copies the source text";
  EXPECT_EQ(vs::offscreen_piece(pins[2], 0, 5, "feed/r1").path, "c");
  // "feed/r1" is a prefix of "feed/r10" as a string but names another row, so the piece keeps its
  // full path. Only a base that is the text's own row shortens it to "c".
  EXPECT_EQ(vs::offscreen_piece(pins[2], 0, 5, "feed/r10").path, "feed/r1/c");
  EXPECT_EQ(pins[1].group, "doc");

  pins.clear();
  // `as_column` takes its element by value, so a copy is stacked here and `cells` keeps its
  // side-by-side layout for the last call.
  vs::collect_virtual_row_selection(as_column(El(cells)), "feed", "r1", 1, std::nullopt, false, pins, hooks);
  EXPECT_FALSE(pins[1].tab_before) << "stacked cells are not";
  pins.clear();
  vs::collect_virtual_row_selection(cells, "feed", "r1", 1, std::nullopt, true, pins, hooks);
  EXPECT_TRUE(pins.empty()) << "an inert list captures nothing";
}

}  // namespace
}  // namespace virtual_selection_test
}  // namespace vorn::runtime
