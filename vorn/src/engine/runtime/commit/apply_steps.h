#pragma once
// Apply, step by step. `Runtime::apply` (apply.cpp) builds one `ApplyRun` from the measured
// commit and runs the steps of `kApplySteps` in order over it; each step reads what the earlier
// ones left in the run and in the runtime. Steps 1 to 15 and 25 live in apply.cpp (the per-node
// work of step 11 in apply_nodes.cpp), steps 16 to 24 in apply_install.cpp.
//
// Every step carries the numbers of the phases it carries out. Two steps carry two: the property
// phase runs inside the per-node loop, node by node after its presence and travel, and the text
// of an exiting record is made safe just before the exit phase appends it.
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/apply_snap.h"
#include "vorn/src/engine/runtime/commit/clean_spans.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::apply_steps {

// What the steps of one apply hand each other.
struct ApplyRun {
  ApplyRun(commit::Measured& m, const el::tx::Tx& t) : measured(m), tx(t) {}
  commit::Measured& measured;  // its node list and layout store move into `fresh` and `store`
  const el::tx::Tx& tx;

  std::optional<std::chrono::steady_clock::time_point> started;  // when apply is timed
  bool budgeted = false, interaction_timed = false;

  std::vector<types::Node> fresh;  // the live nodes, then (from step 14) the exiting records
  vorn_layout::store::LayoutStore store = vorn_layout::store::LayoutStore::with_capacity(0);
  apply_scratch::ApplyScratch scratch;
  // The rare nodes of `fresh`: of its live nodes from step 2, of the whole list from step 16.
  list_traits::Traits* traits = nullptr;

  bool reduced_changed = false;  // the reduced-motion flag changed in this commit
  uint64_t commits_before = 0;
  apply_snap::SnapDecision snap;
  bool reconceal = false;     // some node hides a secret it showed in the last commit
  bool nothing_left = false;  // every previous node is still in the tree

  std::vector<bool> unseen;          // per previous node: drew nothing in the last paint
  FxHashSet<vorn_motion::props::NodeId> unseen_ids;  // those nodes, while virtual lists exist

  bool scales_synced = false;  // node time scales were brought in step with the tree
  bool skip_ok = false;        // settled nodes may be passed over
  std::vector<memo_reuse::CleanSpan> clean;       // found in this apply, from step 10
  std::vector<memo_reuse::CleanSpan> were_clean;  // the last apply's, in the previous list
  uint64_t clean_presence = 0;                    // the scene's count of lost presences at step 10
  std::vector<bool> unseen_entry;  // per new node: enters, or comes back, out of sight

  bool travel_landed = false;  // some queued travel landed in the per-node loop
  size_t live_count = 0;       // nodes before the exiting records
};

using StepFn = void (*)(Runtime& rt, ApplyRun& run);

// A step and the numbered phases it carries out, `first` to `last`.
struct Step {
  int first = 0;
  int last = 0;
  StepFn run = nullptr;
};

void start_timing(Runtime& rt, ApplyRun& run);                //  1
void take_over_measured(Runtime& rt, ApplyRun& run);          //  2
void take_scratch(Runtime& rt, ApplyRun& run);                //  3
void note_reduced_motion(Runtime& rt, ApplyRun& run);         //  4
void end_flights_when_instant(Runtime& rt, ApplyRun& run);    //  5
void unmount_left_rows(Runtime& rt, ApplyRun& run);           //  6
void decide_snap(Runtime& rt, ApplyRun& run);                 //  7
void find_unseen(Runtime& rt, ApplyRun& run);                 //  8
void apply_stacks(Runtime& rt, ApplyRun& run);                //  9
void prepare_node_loop(Runtime& rt, ApplyRun& run);           // 10
void place_nodes(Runtime& rt, ApplyRun& run);                 // 11-12
void match_and_carry(Runtime& rt, ApplyRun& run);             // 13
void run_exits(Runtime& rt, ApplyRun& run);                   // 14-15
void install_list(Runtime& rt, ApplyRun& run);                // 16
void hand_spans_to_memo(Runtime& rt, ApplyRun& run);          // 17
void summarise_and_trim(Runtime& rt, ApplyRun& run);          // 18
void drop_unlisted(Runtime& rt, ApplyRun& run);               // 19
void subscribe_and_index_modals(Runtime& rt, ApplyRun& run);  // 20
void repair_focus(Runtime& rt, ApplyRun& run);                // 21
void time_loops(Runtime& rt, ApplyRun& run);                  // 22
void install_layout(Runtime& rt, ApplyRun& run);              // 23
void note_title_bar(Runtime& rt, ApplyRun& run);              // 24
void finish_timing(Runtime& rt, ApplyRun& run);               // 25

inline constexpr Step kApplySteps[] = {
    {1, 1, start_timing},         {2, 2, take_over_measured},
    {3, 3, take_scratch},         {4, 4, note_reduced_motion},
    {5, 5, end_flights_when_instant}, {6, 6, unmount_left_rows},
    {7, 7, decide_snap},          {8, 8, find_unseen},
    {9, 9, apply_stacks},         {10, 10, prepare_node_loop},
    {11, 12, place_nodes},        {13, 13, match_and_carry},
    {14, 15, run_exits},          {16, 16, install_list},
    {17, 17, hand_spans_to_memo}, {18, 18, summarise_and_trim},
    {19, 19, drop_unlisted},      {20, 20, subscribe_and_index_modals},
    {21, 21, repair_focus},       {22, 22, time_loops},
    {23, 23, install_layout},     {24, 24, note_title_bar},
    {25, 25, finish_timing},
};

inline constexpr int kPhases = 25;

// The steps cover phases 1 to `kPhases` once each, in order. (Whether each names a body is not
// asked here: under AddressSanitizer GCC does not compare a function's address at compile time;
// every entry above is a function's name, which links only when the function has one.)
consteval bool numbered_in_order() {
  int next = 1;
  for (const Step& s : kApplySteps) {
    if (s.first != next || s.last < s.first) return false;
    next = s.last + 1;
  }
  return next == kPhases + 1;
}
static_assert(numbered_in_order(), "apply's steps must number phases 1 to 25 in order");

}  // namespace vorn::runtime::apply_steps
