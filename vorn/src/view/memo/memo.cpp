#include "vorn/src/view/memo/memo.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/view/el/input_spec.h"

namespace vorn::memo {

namespace {

// A key starts with `prefix`, or some "/" in it is followed by text that does.
bool has_segment_prefix(std::string_view key, std::string_view prefix) {
  if (key.starts_with(prefix)) return true;
  for (size_t slash = key.find('/'); slash != std::string_view::npos; slash = key.find('/', slash + 1))
    if (key.substr(slash + 1).starts_with(prefix)) return true;
  return false;
}

void write_words(FxState& state, const void* words) {
  state.add(4);  // the length, as a slice of four words is hashed
  state.write(words, 16);
}

// The first run of `runs` holding the old nodes [start, end) whole; null when none does.
const MovedSpan* first_cover(std::span<const MovedSpan> runs, uint64_t start, uint64_t end) {
  for (const MovedSpan& moved : runs)
    if (moved.old_start <= start && end <= uint64_t{moved.old_start} + moved.len) return &moved;
  return nullptr;
}

// `runs` copied into `out` in the order of their old starts, empty runs left out; whether the
// old ranges of the runs left are disjoint (then at most one run can hold a node).
bool sort_by_old_start(std::span<const MovedSpan> runs, std::vector<MovedSpan>& out) {
  out.clear();
  for (const MovedSpan& moved : runs)
    if (moved.len != 0) out.push_back(moved);
  std::sort(out.begin(), out.end(), [](const MovedSpan& a, const MovedSpan& b) { return a.old_start < b.old_start; });
  for (size_t k = 1; k < out.size(); ++k)
    if (uint64_t{out[k - 1].old_start} + out[k - 1].len > out[k].old_start) return false;
  return true;
}

// `first_cover` of a non-empty range over disjoint runs sorted by their old starts: only the
// last run starting at or before the range's start can hold it.
const MovedSpan* disjoint_cover(std::span<const MovedSpan> sorted, uint64_t start, uint64_t end) {
  const auto after = std::upper_bound(sorted.begin(), sorted.end(), start,
                                      [](uint64_t at, const MovedSpan& m) { return at < m.old_start; });
  if (after == sorted.begin()) return nullptr;
  const MovedSpan& moved = *std::prev(after);
  return end <= uint64_t{moved.old_start} + moved.len ? &moved : nullptr;
}

}  // namespace

uint64_t next_memo_id() {
  thread_local uint64_t next = 1;
  return next++;
}

// --- the cache's lifetimes ---

void MemoCache::sweep_flattened() {
  if (flattened.empty()) return;
  FxHashSet<uint64_t> alive;
  for (const auto& [key, entry] : entries)
    if (entry.built) alive.insert(entry.built->memo_id);
  absl::erase_if(flattened, [&](const auto& span) { return !alive.contains(span.first); });
}

void MemoCache::keep_since(uint64_t keep_from) {
  if (generation < keep_from) return;
  const size_t before = entries.size();
  absl::erase_if(entries, [&](const auto& entry) { return entry.second.generation < keep_from; });
  if (entries.size() != before) sweep_flattened();
}

void MemoCache::evict_prefix(std::string_view prefix) {
  const size_t before = entries.size();
  absl::erase_if(entries, [&](const auto& entry) { return has_segment_prefix(entry.first.view(), prefix); });
  if (entries.size() != before) sweep_flattened();
}

void MemoCache::clear() {
  entries.clear();
  flattened.clear();
  committed = 0;
}

void MemoCache::commit_flattened_ids(absl::FunctionRef<vorn_motion::props::NodeId(size_t)> id_at,
                                     size_t committed_now, std::optional<std::vector<PendingFlat>> new_pending,
                                     std::vector<MovedSpan> new_moved_spans,
                                     std::vector<std::pair<uint32_t, uint32_t>> new_moved_paths) {
  committed = committed_now;
  moved_paths = std::move(new_moved_paths);
  moved_paths.clear();
  moved_spans = std::move(new_moved_spans);
  if (!new_pending) {
    moved_spans.clear();
    return;
  }
  // The spans this flattening recorded replace the ones the memos held. With a memo a row each
  // row records its span anew, so they go first: a span one of them replaced is not looked at
  // again, and when they replaced every span there is nothing left to follow.
  const uint64_t install = ++installs;
  const size_t held = flattened.size();
  size_t replaced = 0;
  for (PendingFlat& flat : *new_pending) {
    if (flat.len == 0 || uint64_t{flat.start} + flat.len > committed) continue;
    // Ids the flattening noted spare a read of the list, which a large one does not hold in cache.
    const vorn_motion::props::NodeId first = flat.first_id.value ? flat.first_id : id_at(flat.start);
    const vorn_motion::props::NodeId last = flat.last_id.value ? flat.last_id : id_at(size_t{flat.start} + flat.len - 1);
    auto [at, inserted] = flattened.try_emplace(flat.memo_id);
    if (!inserted && at->second.recorded != install) ++replaced;
    at->second = FlattenedMemo{flat.start, flat.len, first, last, std::move(flat.hover_anims), std::move(flat.inherited),
                               flat.slots, std::move(flat.nodes), install, flat.claimed_run};
  }
  // The other spans carried over follow their nodes; a span no moved run covers whole is
  // forgotten rather than guessed at. With a memo a row, both lists are as long as the rows: the
  // covering run is found by a binary search over the runs in their old order, not by a scan per
  // span.
  if (replaced != held) {
    const bool runs_disjoint = sort_by_old_start(moved_spans, by_old_start);
    for (auto it = flattened.begin(); it != flattened.end();) {
      FlattenedMemo& span = it->second;
      if (span.recorded == install) {
        ++it;
        continue;
      }
      const uint64_t end = uint64_t{span.start} + span.len;
      const MovedSpan* cover = runs_disjoint && span.len != 0 ? disjoint_cover(by_old_start, span.start, end)
                                                              : first_cover(moved_spans, span.start, end);
      if (!cover) {
        flattened.erase(it++);
        continue;
      }
      span.start = span.start - cover->old_start + cover->new_start;
      if (!cover->path_kept) {
        span.first_id = id_at(span.start);
        span.last_id = id_at(size_t{span.start} + span.len - 1);
      }
      ++it;
    }
  }
  pending = std::move(*new_pending);
  pending.clear();
  moved_spans.clear();
  by_old_start.clear();
}

void MemoCache::on_prune(std::span<const std::optional<uint32_t>> remap) {
  const size_t seen = std::min(remap.size(), committed);
  size_t present = 0;
  for (size_t i = 0; i < seen; ++i) present += remap[i].has_value();
  committed = present;
  absl::erase_if(flattened, [&](auto& entry) {
    FlattenedMemo& span = entry.second;
    const size_t last = size_t{span.start} + span.len - 1;
    if (span.len == 0 || last >= remap.size() || !remap[span.start] || !remap[last]) return true;
    if (uint64_t{*remap[last]} + 1 != uint64_t{*remap[span.start]} + span.len) return true;
    span.start = *remap[span.start];
    return false;
  });
}

// --- scopes ---

std::vector<Scope>& SCOPES() {
  thread_local std::vector<Scope> scopes;
  return scopes;
}

uint64_t scope_key(const ScopeInputs& in, const std::optional<platform::scroll_bars::ViewScope>& scroll_bars) {
  FxState state;
  state.add(in.dark);
  state.add(std::bit_cast<uint32_t>(in.pixel_scale));
  state.add(in.motion_pref);
  state.add(2);
  for (size_t which : {size_t{in.dark}, size_t{in.dark} + 2}) {
    const color::Color& c = in.accent[which];
    const std::array<uint32_t, 4> words{std::bit_cast<uint32_t>(c.r), std::bit_cast<uint32_t>(c.g),
                                        std::bit_cast<uint32_t>(c.b), std::bit_cast<uint32_t>(c.a)};
    write_words(state, words.data());
  }
  if (!scroll_bars) {
    state.add(0);
  } else {
    state.add(1);
    const auto& bytes = scroll_bars->settings.bytes;
    state.add(bytes[2]);
    state.add(bytes[0]);
    state.add(bytes[1]);
  }
  state.add(in.blends_srgb);
  write_words(state, in.chrome.data());
  return std::rotl(state.finish(), 26);
}

Guard push_scope(Scope scope) {
  SCOPES().push_back(std::move(scope));
  Guard guard;
  guard.armed_ = true;
  return guard;
}

Guard enter(MemoCache cache, bool dark, const std::array<color::Color, 4>& accent, bool motion_pref, bool blends_srgb,
            std::array<uint32_t, 4> chrome, float pixel_scale, Caret caret, layout_read::LayoutRects rects,
            const std::optional<platform::scroll_bars::ViewScope>& scroll_bars) {
  ++cache.generation;
  cache.scope_table.clear();
  Scope scope;
  scope.key = scope_key({dark, accent, motion_pref, blends_srgb, chrome, pixel_scale}, scroll_bars);
  scope.cache = std::move(cache);
  scope.seen = Seen{std::move(caret), std::move(rects)};
  scope.pixel_scale = pixel_scale;
  return push_scope(std::move(scope));
}

Guard enter_partial(MemoCache cache, const FxHashSet<uint64_t>& keep_tags, bool dark,
                    const std::array<color::Color, 4>& accent, bool motion_pref, bool blends_srgb,
                    std::array<uint32_t, 4> chrome, float pixel_scale, Caret caret,
                    layout_read::LayoutRects rects,
                    const std::optional<platform::scroll_bars::ViewScope>& scroll_bars) {
  cache.nested_work.clear();
  if (!cache.entries.empty()) {
    const uint64_t g = cache.generation + 1;
    for (auto& [key, entry] : cache.entries) {
      if (entry.row_tag != 0 && !keep_tags.contains(entry.row_tag)) continue;
      entry.generation = g;
      for (const MemoKey& nested : entry.nested) cache.nested_work.emplace_back(nested, entry.row_tag);
    }
    // Marking with g as it goes, so a cycle of nested keys ends.
    while (!cache.nested_work.empty()) {
      auto [key, tag] = std::move(cache.nested_work.back());
      cache.nested_work.pop_back();
      auto found = cache.entries.find(key);
      if (found == cache.entries.end() || found->second.generation == g) continue;
      found->second.generation = g;
      found->second.row_tag = tag;
      for (const MemoKey& nested : found->second.nested) cache.nested_work.emplace_back(nested, tag);
    }
  }
  return enter(std::move(cache), dark, accent, motion_pref, blends_srgb, chrome, pixel_scale, std::move(caret),
               std::move(rects), scroll_bars);
}

Guard::~Guard() {
  if (!armed_) return;
  std::vector<Scope>& scopes = SCOPES();
  if (!scopes.empty()) scopes.pop_back();
}

std::pair<MemoCache, Replayed> Guard::finish() && {
  std::vector<Scope>& scopes = SCOPES();
  if (scopes.empty()) vorn::fatal("memo scope");
  armed_ = false;
  Scope top = std::move(scopes.back());
  scopes.pop_back();
  return {std::move(top.cache), std::move(top.replayed)};
}

uint64_t virtual_row_tag(std::string_view list_key, std::string_view row_key) {
  FxState state;
  state.write_str(list_key);
  state.write_str(row_key);
  const uint64_t tag = state.finish();
  return tag == 0 ? 1 : tag;
}

bool has_focused_input(const el::El& el) {
  if (el.rare->input && el.rare->input->edit.focused) return true;
  if (el.memo && el.memo->holds_focused_input) return true;
  for (const el::El& child : el.children_)
    if (has_focused_input(child)) return true;
  return false;
}

// --- snapshot tables ---

namespace snapshot {

std::vector<Table>& SCOPES() {
  thread_local std::vector<Table> tables;
  return tables;
}

Guard enter() {
  SCOPES().emplace_back();
  return Guard();
}

Guard::~Guard() {
  std::vector<Table>& tables = SCOPES();
  if (!tables.empty()) tables.pop_back();
}

}  // namespace snapshot
}  // namespace vorn::memo

// --- the element side ---

namespace vorn::el {

void El::expand_memo() {
  memo_built.reset();
  Rc<memo::Shared> content = std::move(memo);
  memo.reset();
  if (!content) return;
  subtree_flag = subtree_flag || (content->subtree_flags & 1);
  std::vector<El> expanded;
  if (content.strong_count() == 1) expanded = std::move(content->children);
  else expanded = content->children;
  expanded.insert(expanded.end(), std::make_move_iterator(children_.begin()), std::make_move_iterator(children_.end()));
  children_ = std::move(expanded);
}

AllChildren El::all_children() const {
  std::span<const El> content;
  if (memo) content = memo->children;
  return AllChildren(content, children_);
}

}  // namespace vorn::el
