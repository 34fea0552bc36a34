#pragma once
// What one commit leaves for the next (commit/commit.cpp, commit/apply*.cpp, prune_exited.cpp):
// the counters and times, the causes the motion gate takes, the one-shot marks, the focus and
// scale the last apply saw, the content height asked for, the clean spans it found, and the
// buffers apply and prune reuse.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/apply_snap.h"

namespace vorn::runtime::commit_state {

struct CommitState {
  uint64_t count = 0;           // applies so far
  uint64_t measure_commit = 0;  // the counter the next measure pass sees
  double time = 0;
  uint64_t generation = 0;
  uint16_t frame_events = 0;  // per-frame event bits, read and cleared by the motion gate
  uint16_t reasons = 0;       // causes of every commit since the motion gate last took them
  bool viewport_changed = false;
  bool reads_moved = false;  // answers to layout reads moved since the last commit
  bool relayout_ok = false;  // one-shot: nothing but layout can have changed
  float applied_scale = 0;
  bool srgb_blend = false;
  std::optional<bool> applied_srgb_blend;  // none before the first apply
  std::optional<std::string> measured_focus;
  std::optional<std::string> last_focus;
  apply_snap::HeightState window_height;  // the content height asked for and the pending request
  bool track_resize = false;
  // The clean spans the last apply found, in the installed list, and the scene's count of lost
  // presences when it found them: while the count stands, their nodes are still present. The
  // spare holds the allocation of the list before.
  std::vector<memo_reuse::CleanSpan> clean_spans, clean_spare;
  uint64_t clean_presence = 0;
  apply_scratch::ApplyScratch apply_scratch;
  size_t apply_visited = 0;  // nodes the last apply worked on (the rest were skipped as settled)
  std::optional<std::vector<std::string>> warnings;  // kept only when tooling asks for them
  std::vector<std::optional<uint32_t>> prune_remap;  // reused by every prune
};

}  // namespace vorn::runtime::commit_state
