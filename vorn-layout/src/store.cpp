#include "vorn-layout/src/store.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "base/src/fatal.h"

namespace vorn_layout::store {

namespace {

std::atomic<uint64_t> next_flatten{1};

}  // namespace

LayoutStore LayoutStore::with_capacity(size_t n) {
  LayoutStore s;
  s.reserve_room(n, n);
  s.stack.reserve(64);
  return s;
}

RetainedSlot& LayoutStore::slot(SlotId s) {
  if (s >= slots.size()) vorn::fatal("layout slot id out of range");
  return slots[s];
}

const RetainedSlot& LayoutStore::slot(SlotId s) const {
  if (s >= slots.size()) vorn::fatal("layout slot id out of range");
  return slots[s];
}

SlotChildIter LayoutStore::child_ids(SlotId s) const {
  const RetainedSlot& r = slot(s);
  size_t end = static_cast<size_t>(r.child_start) + r.child_count();
  if (end > children.size()) vorn::fatal("layout child list out of range");
  return {children.data() + r.child_start, children.data() + end};
}

void LayoutStore::reserve(size_t nodes) {
  // A tree of `nodes` nodes fills at least as many slots; keys new to the store may need more
  // while the old ones wait for the flatten's end, and those grow the arrays as usual. The room
  // is what doubling would have reached: blocks of the sizes growth makes keep the C library's
  // reuse of freed memory as it was (an exact 20,000-slot block made it hand a fresh store's
  // pages back and fault them in again at every new store).
  reserve_room(std::bit_ceil(std::max<size_t>(nodes, 1)), nodes);
}

void LayoutStore::reserve_room(size_t slot_room, size_t keys) {
  slots.reserve(slot_room);
  node_of_slot.reserve(slot_room);
  claimed_in_.reserve(slot_room);
  run_of_slot_.reserve(slot_room);
  key_of_slot.reserve(slot_room);
  // Both child lists are swapped at every flatten: each in turn holds the new tree's.
  children.reserve(slot_room);
  prev_children.reserve(slot_room);
  map.reserve(keys);
}

void LayoutStore::begin_flatten(size_t expected_nodes) {
  if (expected_nodes) reserve(expected_nodes);
  std::swap(prev_children, children);
  // The blocks the last flatten kept stand in this buffer while it still holds them: a
  // compaction since emptied it.
  const size_t held = children.size();
  standing_.swap(kept_blocks_);
  kept_blocks_.clear();
  if (!standing_.empty() && standing_.back().second > held) standing_.clear();
  standing_at_ = 0;
  children.clear();
  standing_buffer_ = children.data();
  standing_room_ = children.capacity();
  stack.clear();
  map_len_at_begin = map.size();
  visited = 0;
  last_flatten_ = flatten_;
  flatten_ = next_flatten.fetch_add(1, std::memory_order_relaxed);
  began_unmarked_ = marked.empty();
}

LayoutStore::Synced LayoutStore::sync_node(uint64_t key, uint32_t node_index, style::CompactStyle style, bool measured,
                                           const void* measure_identity, bool measure_changed, size_t children_start,
                                           bool force) {
  if (children_start > stack.size()) vorn::fatal("layout child stack out of range");
  uint32_t p = static_cast<uint32_t>(children.size());
  uint32_t n = static_cast<uint32_t>(stack.size() - children_start);
  children.insert(children.end(), stack.begin() + static_cast<std::ptrdiff_t>(children_start), stack.end());
  // One level above the deepest child.
  // One level above the deepest child; and whether a child's own style, children or measure
  // changed, which voids the questions this node asked its children (a parent reads its
  // children's styles as well as their answers).
  bool child_marked = false;
  auto height_over = [&](uint32_t from, uint32_t count) {
    uint32_t h = 0;
    for (uint32_t i = from; i < from + count; ++i) {
      const RetainedSlot& c = slot(children[i]);
      h = std::max(h, c.height);
      child_marked = child_marked || c.marked();
    }
    return h + 1;
  };

  auto found = map.find(key);
  if (found == map.end()) {
    stack.resize(children_start);
    SlotId id;
    if (!free.empty()) {
      id = free.back();
      free.pop_back();
      forget_questions(id);
      slots[id] = RetainedSlot{};
      node_of_slot[id] = node_index;
      claimed_in_[id] = flatten_;
      key_of_slot[id] = key;
    } else {
      id = static_cast<SlotId>(slots.size());
      slots.emplace_back();
      node_of_slot.push_back(node_index);
      claimed_in_.push_back(flatten_);
      run_of_slot_.push_back(kNoRun);
      key_of_slot.push_back(key);
    }
    note_relaid(id);
    RetainedSlot& r = slots[id];
    r.height = height_over(p, n);
    r.style = std::move(style);
    r.measure = measured ? measure_identity : nullptr;
    r.child_start = p;
    r.child_info = n | kMarkedBit | (measured ? kMeasuredBit : 0);
    marked.push_back(id);
    map.emplace(key, id);
    return {id, true};
  }

  SlotId s = found->second;
  RetainedSlot& r = slot(s);
  bool first_visit = !claimed(s);
  claim_slot(s, node_index);

  const ChildList& old_list = first_visit ? prev_children : children;
  bool children_changed = true;
  size_t old_end = static_cast<size_t>(r.child_start) + r.child_count();
  if (r.child_count() == n && old_end <= old_list.size()) {
    children_changed = !std::equal(children.begin() + p, children.begin() + p + n,
                                   old_list.begin() + r.child_start);
  }

  bool style_changed = !r.style.same_as(style);
  if (style_changed) r.style = std::move(style);

  r.child_start = p;
  r.height = height_over(p, n);
  bool was_marked = r.marked();
  bool mark = false;
  bool changed = false;
  bool was_measured = r.measured();
  if (measured != was_measured) {
    changed = true;
    mark = true;
  } else if (measured) {
    bool m_changed = measure_changed || r.measure != measure_identity;
    changed = style_changed || children_changed || m_changed;
    mark = (!style_changed && !children_changed && !was_marked) ? m_changed : true;
  } else {
    if (!style_changed && !children_changed && !was_marked) {
      mark = false;
      changed = false;
    } else {
      mark = true;
      changed = style_changed || children_changed;
    }
  }
  r.measure = measured ? measure_identity : nullptr;
  r.child_info = n | ((was_marked || mark) ? kMarkedBit : 0) | (measured ? kMeasuredBit : 0);
  if (changed || force) r.cache.clear();
  if (mark || child_marked) forget_questions(s);
  if (mark && !was_marked) marked.push_back(s);
  stack.resize(children_start);
  return {s, changed || force};
}

void LayoutStore::release(SlotId s) {
  note_relaid(s);
  if (run_of_slot_[s] != kNoRun) dissolve_run(run_of_slot_[s]);
  claimed_in_[s] = kNeverClaimed;
  node_of_slot[s] = kUnvisited;
  forget_questions(s);
  slots[s] = RetainedSlot{};
  key_of_slot[s] = kNoKey;
  free.push_back(s);
}

bool LayoutStore::claim_run(std::span<const SlotId> run, uint32_t first_node, uint64_t record, uint32_t* run_hint) {
  // The run claimed from this record before, untouched since: one read and, in place, no write.
  // A record names one list of slots, and a run made from it is the only one holding them, so a
  // kept run holding the record is that run: the hint needs no read of the slots to be trusted.
  uint32_t found = kNoRun;
  if (record != 0 && !run.empty()) {
    if (run_hint && *run_hint < runs_.size() && runs_[*run_hint].record == record) found = *run_hint;
    else if (run[0] < run_of_slot_.size() && run_of_slot_[run[0]] != kNoRun && runs_[run_of_slot_[run[0]]].record == record)
      found = run_of_slot_[run[0]];
  }
  if (run_hint) *run_hint = found;
  if (found != kNoRun) {
    ClaimedRun& kept = runs_[found];
    if (kept.claimed_in == flatten_) return false;
    if (kept.first_node != first_node) {
      for (size_t i = 0; i < kept.slots.size(); ++i) node_of_slot[kept.slots[i]] = first_node + static_cast<uint32_t>(i);
      kept.first_node = first_node;
    }
    kept.claimed_in = flatten_;
    visited += kept.slots.size();
    return true;
  }

  size_t i = 0;
  for (; i < run.size(); ++i) {
    const SlotId s = run[i];
    if (claimed(s) || s >= slots.size()) break;
    claimed_in_[s] = flatten_;
  }
  if (i != run.size()) {
    // Every slot claimed above was unclaimed before.
    for (size_t j = 0; j < i; ++j) claimed_in_[run[j]] = kNeverClaimed;
    return false;
  }
  visited += run.size();
  // A run a slot still belongs to is not claimed in this flatten (the slot would be): it goes.
  for (const SlotId s : run)
    if (run_of_slot_[s] != kNoRun) dissolve_run(run_of_slot_[s]);
  for (size_t k = 0; k < run.size(); ++k) node_of_slot[run[k]] = first_node + static_cast<uint32_t>(k);
  if (record == 0) return true;

  uint32_t r;
  if (!free_runs_.empty()) {
    r = free_runs_.back();
    free_runs_.pop_back();
  } else {
    r = static_cast<uint32_t>(runs_.size());
    runs_.emplace_back();
  }
  ClaimedRun& made = runs_[r];
  made.record = record;
  made.claimed_in = flatten_;
  made.first_node = first_node;
  made.slots.assign(run.begin(), run.end());
  for (const SlotId s : run) run_of_slot_[s] = r;
  if (run_hint) *run_hint = r;
  return true;
}

void LayoutStore::dissolve_run(uint32_t r) {
  ClaimedRun& run = runs_[r];
  const bool claimed_now = run.claimed_in == flatten_;
  for (const SlotId s : run.slots) {
    run_of_slot_[s] = kNoRun;
    if (claimed_now) claimed_in_[s] = flatten_;
  }
  run.record = 0;
  run.claimed_in = kNeverClaimed;
  run.slots.clear();
  free_runs_.push_back(r);
}

void LayoutStore::rekey_and_reuse_batch(std::span<const RekeyItem> items, std::span<const uint64_t> new_keys,
                                        uint32_t base_index) {
  if (new_keys.size() != items.size()) vorn::fatal("rekey batch needs one new key per node");
  ++keys_moved_;
  for (const RekeyItem& item : items) {
    auto old = map.find(item.old_key);
    if (old == map.end()) continue;
    if (old->second < key_of_slot.size() && key_of_slot[old->second] == item.old_key) key_of_slot[old->second] = kNoKey;
    map.erase(old);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    SlotId s = items[i].slot;
    slot(s);
    auto found = map.find(new_keys[i]);
    if (found != map.end() && found->second != s) {
      SlotId evicted = found->second;
      // A slot already visited in this flatten may be a child of a node synced earlier; freeing
      // it would leave that child list pointing at an empty slot.
      if (claimed(evicted)) vorn::fatal("rekey would evict a slot visited in this flatten");
      map.erase(found);
      release(evicted);
      if (map_len_at_begin > 0) --map_len_at_begin;
    }
    map.insert_or_assign(new_keys[i], s);
    key_of_slot[s] = new_keys[i];
    visit(s, base_index + static_cast<uint32_t>(i));
  }
}

void LayoutStore::finish_flatten() {
  if (visited == map_len_at_begin) return;
  std::vector<uint64_t> gone;
  for (const auto& [key, s] : map)
    if (!claimed(s)) gone.push_back(key);
  for (uint64_t key : gone) {
    auto it = map.find(key);
    SlotId s = it->second;
    map.erase(it);
    release(s);
  }
}

void LayoutStore::set_style_and_mark_ancestors(SlotId s, style::CompactStyle style, std::span<const SlotId> ancestors) {
  mark(s);
  forget_questions(s);
  if (!ancestors.empty()) forget_questions(ancestors.front());
  RetainedSlot& r = slot(s);
  r.style = std::move(style);
  r.cache.clear();
  // Ancestors lose their cached layouts up to the first one already empty.
  for (SlotId a : ancestors) {
    RetainedSlot& ar = slot(a);
    if (!ar.cache.any_valid()) break;
    ar.cache.clear();
  }
}

void LayoutStore::compact_with_root(SlotId& root, const std::function<void(uint32_t, SlotId)>& renumber) {
  for (SlotId s : marked)
    if (s < slots.size()) slots[s].child_info &= ~kMarkedBit;
  marked.clear();

  size_t cap = slots.capacity();
  size_t live = map.size();
  if (cap <= 64 || cap < 4 * live) return;
  size_t c = std::max<size_t>(32, 2 * live);
  // `root` may be storage `renumber` writes (the root node's own slot field): it is translated
  // from the number it held before any renumbering, or a root renumbered first would be
  // translated a second time, onto whichever slot the map's order gave its new number.
  const SlotId old_root = root;
  ++keys_moved_;
  asked.clear();

  std::vector<SlotId> table(slots.size(), kUnvisited);
  SlotArray new_slots;
  new_slots.reserve(c);
  std::vector<uint32_t> new_nodes;
  new_nodes.reserve(c);
  std::vector<uint64_t> new_claims;
  new_claims.reserve(c);
  std::vector<uint64_t> new_keys;
  new_keys.reserve(c);
  SlotId k = 0;
  for (auto& [key, id] : map) {
    table[id] = k;
    new_slots.push_back(std::move(slots[id]));
    slots[id] = RetainedSlot{};
    new_slots.back().cache.clear();
    new_nodes.push_back(node_of_slot[id]);
    new_claims.push_back(claimed(id) ? flatten_ : kNeverClaimed);
    new_keys.push_back(key);
    renumber(node_of_slot[id], k);
    id = k;
    ++k;
  }
  if (old_root < table.size() && table[old_root] != kUnvisited) root = table[old_root];
  // Listed slots keep their places in the list under their new numbers; released ones leave it.
  std::erase_if(relaid, [&](SlotId& s) {
    if (s >= table.size() || table[s] == kUnvisited) return true;
    s = table[s];
    return false;
  });
  for (SlotId& child : children) {
    if (child >= table.size() || table[child] == kUnvisited) vorn::fatal("layout child refers to a released slot");
    child = table[child];
  }
  slots = std::move(new_slots);
  node_of_slot = std::move(new_nodes);
  // Runs name slots by their old numbers: each slot keeps its claim on its own.
  claimed_in_ = std::move(new_claims);
  run_of_slot_.assign(node_of_slot.size(), kNoRun);
  runs_.clear();
  free_runs_.clear();
  key_of_slot = std::move(new_keys);
  free.clear();
  absl::flat_hash_map<uint64_t, SlotId, FxU64> shrunk;
  shrunk.reserve(c);
  for (const auto& kv : map) shrunk.insert(kv);
  map = std::move(shrunk);
  auto shrink = []<class List>(List& v, size_t to) {
    List t;
    t.reserve(std::max(v.size(), to));
    t.assign(v.begin(), v.end());
    v = std::move(t);
  };
  if (children.capacity() > c) shrink(children, c);
  prev_children = ChildList();
  prev_children.reserve(c);
  // Renumbered, the child list no longer matches the one it was kept from.
  kept_blocks_.clear();
  if (stack.capacity() > 64) shrink(stack, 64);
}

void LayoutStore::mark_all_dirty() {
  asked.clear();
  for (const auto& [key, s] : map) slots[s].cache.clear();
}

}  // namespace vorn_layout::store

