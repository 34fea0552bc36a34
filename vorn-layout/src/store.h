#pragma once
// LayoutStore: numbered slots mirroring one window's flattened element tree, each with its
// compact style, child list, cached layouts and last placement, kept from commit to commit.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "base/src/fatal.h"
#include "sys/layout_engine/large_block.h"
#include "vorn-layout/src/cache.h"
#include "vorn-layout/src/child_list.h"
#include "vorn-layout/src/child_questions.h"
#include "vorn-layout/src/slot_run.h"
#include "vorn-layout/src/style/compact_style.h"

namespace vorn_layout::store {

using SlotId = uint32_t;
inline constexpr uint32_t kUnvisited = 0xFFFFFFFFu;
// What a slot outside every run of claimed slots holds as its run.
inline constexpr uint32_t kNoRun = 0xFFFFFFFFu;
inline constexpr uint32_t kChildCountMask = 0x3FFFFFFFu;
inline constexpr uint32_t kMarkedBit = 1u << 30;
inline constexpr uint32_t kMeasuredBit = 1u << 31;
// What `key_of_slot` holds for a slot no key maps to.
inline constexpr uint64_t kNoKey = ~uint64_t{0};

// The single-multiply FxHash of a u64 key.
struct FxU64 {
  size_t operator()(uint64_t key) const { return static_cast<size_t>(key * 0x517cc1b727220a95ull); }
};

// A slot is five cache lines, aligned to them. A wide container's passes each sweep all its
// children's slots, and past a few tens of thousands of children none of them stays in the
// processor's caches, so what one request reads is kept to as few lines as possible: the style
// (line 0), the child count with the cache's validity bits and the measured size a leaf's first
// question fills (line 1), its other measured sizes and the final entry's key (lines 2 and 3),
// the final sizes and the placement (lines 3 and 4). Lengths are double: single precision holds
// 1/64 px only below 2^18 px, and the browser's lengths stay exact to 1/64 px far past that.
struct alignas(64) RetainedSlot {
  style::CompactStyle style = style::CompactStyle::engine_default();
  uint32_t child_start = 0;
  uint32_t child_info = 0;
  // Levels of boxes from this slot down to its deepest leaf (1 for a leaf), kept by the flatten.
  uint32_t height = 1;
  const void* measure = nullptr;
  cache::CompactCache cache;
  // Padding plus border on the left, top, right and bottom; then x, y, width, height.
  double layout[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  uint32_t child_count() const { return child_info & kChildCountMask; }
  bool marked() const { return child_info & kMarkedBit; }
  bool measured() const { return child_info & kMeasuredBit; }
};

static_assert(sizeof(style::CompactStyle) == 64 && sizeof(RetainedSlot) == 320,
              "a slot's fields are grouped by the cache line a request reads them from");

// The slot array: a large one on huge pages (see large_block.h).
using SlotArray = std::vector<RetainedSlot, layout_engine::LargeBlockAllocator<RetainedSlot>>;

// A reused node moved to a new key.
struct RekeyItem {
  uint64_t old_key = 0;
  SlotId slot = 0;
};

class SlotChildIter {
 public:
  SlotChildIter(const SlotId* begin, const SlotId* end) : begin_(begin), end_(end) {}
  const SlotId* begin() const { return begin_; }
  const SlotId* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }

 private:
  const SlotId* begin_;
  const SlotId* end_;
};

class LayoutStore {
 public:
  SlotArray slots;
  // The node each slot was last handed to. Only a slot `claimed` in the flatten under way (or,
  // between flattens, in the last one) is its node's now; the others keep what an earlier flatten
  // gave them until they are claimed or released (a released slot holds kUnvisited).
  std::vector<uint32_t> node_of_slot;
  std::vector<SlotId> free;
  ChildList prev_children;
  ChildList children;
  std::vector<SlotId> stack;
  std::vector<SlotId> marked;
  absl::flat_hash_map<uint64_t, SlotId, FxU64> map;
  // The key `map` sends to each slot, or kNoKey: a slot says which key holds it without a
  // look-up. Kept so that a key it names always maps back to that slot.
  std::vector<uint64_t> key_of_slot;
  uint64_t map_len_at_begin = 0;
  uint64_t visited = 0;
  // The slots whose placement (`layout`) took a different value, or that were made or emptied,
  // since the owner last called `clear_relaid`: a run of nodes none of whose slots is listed still
  // has the boxes it was last placed with. Past one entry a live key the list stops and
  // `relaid_overflow` says that any slot may have changed.
  std::vector<SlotId> relaid;
  bool relaid_overflow = false;
  // The questions each wide flex container asked its children in its last full final layout
  // (see child_questions.h). A container's record goes when its style, children or measure
  // change, when one of its children's does, and when its slot is released or renumbered.
  absl::flat_hash_map<SlotId, questions::ChildQuestions> asked;

  static LayoutStore new_store() { return with_capacity(32); }
  static LayoutStore with_capacity(size_t n);

  // `expected_nodes`: how many nodes the coming flatten syncs, where the caller knows (or has a
  // close estimate); the store reserves for them ahead instead of growing as they arrive.
  void begin_flatten(size_t expected_nodes = 0);
  // Room for a tree of `nodes` nodes in the slots, the slot-to-node table, the child list and
  // the key map, so that a large tree fills them without reallocating (each move of the slot
  // array would copy every slot into fresh pages). Never shrinks.
  void reserve(size_t nodes);
  void push_child(SlotId id) { stack.push_back(id); }
  struct Synced {
    SlotId slot;
    bool changed;
  };
  Synced sync_node(uint64_t key, uint32_t node_index, style::CompactStyle style, bool measured,
                   const void* measure_identity, bool measure_changed, size_t children_start, bool force);
  // Whether `key` holds slot `s` in the map (never for kNoKey).
  bool holds(SlotId s, uint64_t key) const {
    return s < key_of_slot.size() && key_of_slot[s] == key && key != kNoKey;
  }
  void reuse_slot(SlotId s, uint32_t node_index) { visit(s, node_index); }
  // Whether slot `s` was handed to a node in this flatten, on its own or with a run.
  bool claimed(SlotId s) const {
    if (s >= claimed_in_.size()) return false;
    if (claimed_in_[s] == flatten_) return true;
    const uint32_t r = run_of_slot_[s];
    return r != kNoRun && runs_[r].claimed_in == flatten_;
  }
  // The node slot `s` went to in this flatten, or kUnvisited.
  uint32_t node_in_flatten(SlotId s) const { return claimed(s) ? node_of_slot[s] : kUnvisited; }

  // --- runs of slots carried whole ---
  // The record of the block of child lists listed since `children_begin` in this flatten.
  SlotRun run_from(uint32_t children_begin) const {
    return {flatten_, children_begin, static_cast<uint32_t>(children.size()), keys_moved_};
  }
  // Whether every slot of a run as listed is still held by the key it was listed for: no slot
  // went to another key or another number since (a re-key, the slot it evicts, a compaction).
  // Slots that flatten did not visit were released at its end, never one of the run's.
  bool keys_as_listed(const SlotRun& run) const { return run_as_listed(run) && run.keys_moved == keys_moved_; }
  // Whether the slots of a run the last flatten listed still hold what it listed: no flatten ran
  // since, and none of the store's slots was marked when this one began (every change to a slot's
  // style, children or measure marks it until the layout clears the marks; what this flatten
  // changes it marks only in slots it claimed). Each slot's key and claim are the caller's to check
  // (`holds`, `node_of_slot`): a run that passes both needs none of its slots read.
  bool run_as_listed(const SlotRun& run) const {
    return began_unmarked_ && run.flatten != 0 && run.flatten == last_flatten_ &&
           run.children_begin <= run.children_end && run.children_end <= prev_children.size();
  }
  // Copies the child lists of a run as listed to the end of this flatten's, when they land at the
  // very place they were listed at: every slot's child start then still holds, and each slot is
  // claimed with `claim_slot` instead of a visit. False (nothing copied) where they would land
  // elsewhere.
  // A block that stands in the buffer already, as the flatten before this one kept it at the
  // same place, is taken as it stands: nothing is copied.
  bool keep_run_children(const SlotRun& run) {
    if (children.size() != run.children_begin) return false;
    if (block_stands(run.children_begin, run.children_end)) {
      children.resize(run.children_end);
    } else {
      children.insert(children.end(), prev_children.begin() + run.children_begin,
                      prev_children.begin() + run.children_end);
    }
    kept_blocks_.emplace_back(run.children_begin, run.children_end);
    return true;
  }
  // Hands slot `s`, whose child start holds, to node `node_index` without reading the slot.
  void claim_slot(SlotId s, uint32_t node_index) {
    if (!claimed(s)) ++visited;
    if (run_of_slot_[s] != kNoRun) dissolve_run(run_of_slot_[s]);
    claimed_in_[s] = flatten_;
    node_of_slot[s] = node_index;
  }
  // Hands the slots `run` lists, in order, to nodes `first_node` on, each claimed as `claim_slot`
  // would, when none of them is claimed yet in this flatten; false (nothing claimed) when one is,
  // or when the run lists a slot twice. One pass over the run: the check is the claim.
  // `record`, where not 0, is a number that names this list of slots and no other. The store then
  // keeps the slots together as one run: while no slot of it is claimed on its own or released,
  // the next flatten claims it by that number alone, without a read of its slots, and without a
  // write where it starts at the node it started at before. A run of memo nodes kept in place
  // costs the same whatever its size.
  // `run_hint`, where given, is where the store kept the run the last time it was claimed under
  // `record`: the run is found there without a read of its slots (a stale hint is only not used).
  // It is set to where the store keeps the run now, or kNoRun.
  bool claim_run(std::span<const SlotId> run, uint32_t first_node, uint64_t record = 0, uint32_t* run_hint = nullptr);
  // Asks for the record of the run a hint names, ahead of `claim_run`.
  void prefetch_run(uint32_t run_hint) const {
    if (run_hint < runs_.size()) __builtin_prefetch(&runs_[run_hint]);
  }
  void rekey_and_reuse_batch(std::span<const RekeyItem> items, std::span<const uint64_t> new_keys,
                             uint32_t base_index);
  void finish_flatten();
  // Marks `s` for layout until the marks are cleared (`compact_with_root`).
  void mark(SlotId s) {
    RetainedSlot& r = slot(s);
    if (r.marked()) return;
    r.child_info |= kMarkedBit;
    marked.push_back(s);
  }
  void set_style_and_mark_ancestors(SlotId s, style::CompactStyle style, std::span<const SlotId> ancestors);
  // Clears the layout marks; when the slots are mostly free, renumbers the live ones densely,
  // telling `renumber` each node's new slot, and moves `root` to its root's new number (`root`
  // may be a field `renumber` writes too).
  void compact_with_root(SlotId& root, const std::function<void(uint32_t node_index, SlotId new_id)>& renumber);
  void mark_all_dirty();
  void forget_questions(SlotId s) {
    if (!asked.empty()) asked.erase(s);
  }
  void clear_cache(SlotId s) { slot(s).cache.clear(); }
  void note_relaid(SlotId s) {
    if (relaid_overflow) return;
    if (relaid.size() > map.size() + 64) {
      relaid_overflow = true;
      relaid.clear();
      return;
    }
    relaid.push_back(s);
  }
  void clear_relaid() {
    relaid.clear();
    relaid_overflow = false;
  }

  RetainedSlot& slot(SlotId s);
  const RetainedSlot& slot(SlotId s) const;
  SlotChildIter child_ids(SlotId s) const;

 private:
  // Every flatten takes a number no flatten of any store took before; `last_flatten_` is the
  // number of the one before the flatten under way.
  uint64_t flatten_ = 0;
  uint64_t last_flatten_ = 0;
  bool began_unmarked_ = false;
  uint64_t keys_moved_ = 0;

  static constexpr uint64_t kNeverClaimed = ~uint64_t{0};  // no flatten's number

  // Slots claimed together under one record (`claim_run`): each holds node `first_node` plus its
  // place in `slots`, and the run counts as claimed in flatten `claimed_in`.
  struct ClaimedRun {
    uint64_t record = 0;
    uint64_t claimed_in = kNeverClaimed;
    uint32_t first_node = 0;
    std::vector<SlotId> slots;
  };
  // Per slot: the flatten that claimed it on its own (kNeverClaimed for none), and the run it
  // belongs to, or kNoRun. A claim is never cleared: it counts only in the flatten whose number it
  // holds, so a flatten begins without touching a slot.
  std::vector<uint64_t> claimed_in_;
  std::vector<uint32_t> run_of_slot_;
  std::vector<ClaimedRun> runs_;
  std::vector<uint32_t> free_runs_;

  // Its slots leave run `r`, each keeping its node and, where the run was claimed in this flatten,
  // its claim.
  void dissolve_run(uint32_t r);

  // The child lists alternate between two buffers, one flatten each. A block `keep_run_children`
  // kept is, once it is kept, the same in both buffers at the same place; and a buffer's entries
  // past the list it holds are only written when the list grows over them. So a block kept by the
  // last flatten still stands in this flatten's buffer, and one this flatten keeps again needs no
  // copy, while the buffer has not moved since this flatten began (a move keeps only the list;
  // growing, it moves to a larger one, so its address and room together tell).
  // `kept_blocks_`: the blocks this flatten kept, in list order; `standing_`: those of the last
  // flatten, which this flatten's buffer holds as the last list has them; `standing_at_` the next
  // one to ask about.
  std::vector<std::pair<uint32_t, uint32_t>> kept_blocks_;
  std::vector<std::pair<uint32_t, uint32_t>> standing_;
  size_t standing_at_ = 0;
  const SlotId* standing_buffer_ = nullptr;
  size_t standing_room_ = 0;
  bool block_stands(uint32_t begin, uint32_t end) {
    if (children.data() != standing_buffer_ || children.capacity() != standing_room_ || end > standing_room_)
      return false;
    while (standing_at_ < standing_.size() && standing_[standing_at_].second <= begin) ++standing_at_;
    return standing_at_ < standing_.size() && standing_[standing_at_].first <= begin &&
           end <= standing_[standing_at_].second;
  }

  void reserve_room(size_t slot_room, size_t keys);
  // The slot keeps its key and its children from the last flatten, at a new node index.
  void visit(SlotId s, uint32_t node_index) {
    RetainedSlot& r = slot(s);
    claim_slot(s, node_index);
    const uint32_t n = r.child_count();
    if (n == 0) {
      r.child_start = static_cast<uint32_t>(children.size());
      return;
    }
    const size_t end = static_cast<size_t>(r.child_start) + n;
    if (end > prev_children.size()) vorn::fatal("layout child list out of range");
    const uint32_t p = static_cast<uint32_t>(children.size());
    children.insert(children.end(), prev_children.begin() + r.child_start,
                    prev_children.begin() + static_cast<std::ptrdiff_t>(end));
    r.child_start = p;
  }
  void release(SlotId s);
};

}  // namespace vorn_layout::store
