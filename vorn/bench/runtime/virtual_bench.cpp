// The commit's fast roads beside the full pass on the same screens, in the same run.
//
// Scrolling: a list of 1,000 or 100,000 rows (40 pt each) in a 600 pt viewport beside a panel of
// 2,000 nodes, scrolled 24 pt a frame, one commit a frame, through the row remount (`Remount`)
// or the full pass (`Full`). The remount's cost should not grow with the list.
// Resizing: the same screen with 1,000 rows, the window's height moving by one point a frame,
// through relayout or the full pass.
// Counters: `fast` is the share of commits the fast road completed.
// Selected scrolling: 60 frames scrolling a 10,000-row list of text rows, with a selection from
// row 3 to row 9,000 (`Selected`, its ends captured as the rows leave) or none (`Unselected`);
// each frame opens a transaction, which reads the selection. Selected should stay within 1.2×.
#include <benchmark/benchmark.h>

#include <memory>

#include "vorn/bench/runtime/fontless_text.h"
#include "vorn/bench/runtime/geist_text.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/engine/runtime/commit/fast_roads.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using namespace vorn;
using el::El;

El column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el;
}

El screen(size_t rows) {
  el::virtual_rows::RowSource source;
  source.count_rows = el::make_callback<size_t()>([rows] { return rows; });
  source.key_of = el::make_callback<std::string(size_t)>([](size_t i) { return "r" + std::to_string(i); });
  source.build_with = el::make_callback<El(const states::States&, size_t)>([](const states::States&, size_t) {
    return el::group().h(40).padding(4).child(el::group().key("icon").w(16).h(16)).child(el::group().key("body").grow(1).h(20));
  });
  El list = column(el::group().key("list")).virtualize(40).virtual_rows(Rc<el::virtual_rows::RowSource>::make(std::move(source)), 1);
  list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  El view = column(el::group().key("view").grow(1)).child(std::move(list));
  view.rare.deref_mut().scroll = false;
  El root = el::group().key("root").child(std::move(view));
  std::vector<El> groups;
  for (int g = 0; g < 100; ++g) {
    std::vector<El> cells;
    for (int c = 0; c < 19; ++c) cells.push_back(el::group().key("c" + std::to_string(c)).w(6).h(6));
    groups.push_back(el::group().key("g" + std::to_string(g)).children(std::move(cells)));
  }
  return std::move(root).child(column(el::group().key("panel").w(200)).children(std::move(groups)));
}

struct Window {
  std::unique_ptr<runtime::ModelRuntime<int>> rt;

  explicit Window(size_t rows) {
    auto text = bench::fontless_text();
    rt = runtime::ModelRuntime<int>::with_text(
        0, [rows](const int&, runtime::cx::Cx&) { return screen(rows); }, false, std::move(text), 800, 600, 2);
    rt->commit(rt->transaction());
  }
  void commit(bool fast) {
    rt->commits.relayout_ok = fast;
    rt->commits.reads_moved = !fast;
    rt->commit(rt->transaction());
  }
};

void scroll(benchmark::State& state, bool fast) {
  const size_t rows = size_t(state.range(0));
  Window w(rows);
  runtime::types::ScrollState& s = w.rt->scrolling.states[w.rt->tree.node_ids.at("root/view")];
  const double end = double(rows) * 40 - 600;
  s.offset_y = end / 2;
  w.commit(false);
  runtime::fast_roads::COUNTS = {};
  double fast_commits = 0;
  for (auto _ : state) {
    s.offset_y += 24;
    if (s.offset_y > end) s.offset_y = 0;
    w.commit(fast);
  }
  fast_commits = double(runtime::fast_roads::COUNTS.remounted);
  state.counters["fast"] = benchmark::Counter(fast_commits, benchmark::Counter::kAvgIterations);
}

void BM_ScrollRemount(benchmark::State& state) { scroll(state, true); }
void BM_ScrollFull(benchmark::State& state) { scroll(state, false); }
BENCHMARK(BM_ScrollRemount)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFull)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void resize(benchmark::State& state, bool fast) {
  Window w(1000);
  runtime::fast_roads::COUNTS = {};
  float h = 600;
  for (auto _ : state) {
    h = h == 600 ? 601 : 600;
    w.rt->window.viewport = {800, h};
    w.rt->commits.viewport_changed = true;
    w.commit(fast);
  }
  state.counters["fast"] =
      benchmark::Counter(double(runtime::fast_roads::COUNTS.relaid), benchmark::Counter::kAvgIterations);
}

void BM_ResizeRelayout(benchmark::State& state) { resize(state, true); }
void BM_ResizeFull(benchmark::State& state) { resize(state, false); }
BENCHMARK(BM_ResizeRelayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeFull)->Unit(benchmark::kMicrosecond);

El text_rows(size_t rows) {
  el::virtual_rows::RowSource source;
  source.count_rows = el::make_callback<size_t()>([rows] { return rows; });
  source.key_of = el::make_callback<std::string(size_t)>([](size_t i) { return "r" + std::to_string(i); });
  source.build_with = el::make_callback<El(const states::States&, size_t)>([](const states::States&, size_t i) {
    return el::group().h(24).child(el::text("row " + std::to_string(i)).key("t").selectable(true).grow(1).h(20));
  });
  El list = column(el::group().key("list")).virtualize(24).virtual_rows(Rc<el::virtual_rows::RowSource>::make(std::move(source)), 1);
  list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  El view = column(el::group().key("view").grow(1)).child(std::move(list));
  view.rare.deref_mut().scroll = false;
  El root = el::group().key("root").child(std::move(view));
  root.rare.deref_mut().select_group = 1;
  return root;
}

void scroll_selection(benchmark::State& state, bool selected) {
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [](const int&, runtime::cx::Cx&) { return text_rows(10000); }, false, bench::geist_text(), 800, 600, 2);
  rt->commit(rt->transaction());
  runtime::types::ScrollState& s = rt->scrolling.states[rt->tree.node_ids.at("root/view")];
  if (selected) {
    // Row 3 to row 9,000: the far end is pinned by the request that selects it.
    rt->apply_select_request(el::tx::SelectRequest::text_range("root/view/list/r9000/t", 0, 8));
    const auto far = runtime::selectable::virtual_selection::selection_holder_end(*rt);
    rt->apply_select_request(el::tx::SelectRequest::text_range("root/view/list/r3/t", 0, 0));
    const auto near = runtime::selectable::virtual_selection::selection_holder_end(*rt);
    rt->apply_select_request(el::tx::SelectRequest::text_range("root/view/list/r9000/t", 0, 8));
    const auto far_again = runtime::selectable::virtual_selection::selection_holder_end(*rt);
    if (!far || !near || !far_again) state.SkipWithError("no selection");
    else runtime::selectable::virtual_selection::select_span_ends(
        *rt, *runtime::selectable::virtual_selection::resolve_end(*rt, "root/view/list/r3/t", std::nullopt), *far_again);
    if (!rt->selection.held.focus) state.SkipWithError("the selection has one end");
  }
  // The selection's text is built once, at the first transaction that reads it; the frames below
  // measure what scrolling costs on top.
  rt->commit(rt->transaction());
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) {
      s.offset_y += 24 * 7;
      if (s.offset_y > 24 * 9000) s.offset_y = 0;
      rt->commits.relayout_ok = true;
      rt->commits.reads_moved = false;
      rt->commit(rt->transaction());
    }
  }
  if (selected && !rt->selection.held.focus) state.SkipWithError("the selection was dropped while scrolling");
}

void BM_ScrollSelected(benchmark::State& state) { scroll_selection(state, true); }
void BM_ScrollUnselected(benchmark::State& state) { scroll_selection(state, false); }
BENCHMARK(BM_ScrollUnselected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollSelected)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
