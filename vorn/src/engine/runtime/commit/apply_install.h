#pragma once
// Apply's install and end phases: the new list (live nodes, then the exiting records) becomes the
// runtime's, everything that depends on the list follows it, loops are created, re-timed or
// stopped, and the measured layout store becomes the runtime's.
#include <cstddef>
#include <span>
#include <vector>

#include "vorn-layout/src/store.h"
#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/clean_spans.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::commit { struct Measured; }

namespace vorn::runtime::apply_install {

struct InstallInputs {
  bool scales_synced = false;  // the time-scale pass ran before presence
  size_t live_count = 0;       // nodes before the exiting records
  bool travel_landed = false;  // some travel landed early in the travel step
  commit::Measured* measured = nullptr;  // its memo spans go to the memo cache
};

// Installs `fresh` with its summaries and trims the per-node maps; hands `scratch` and the
// emptied `clean` buffer back to the runtime.
void install(Runtime& rt, std::vector<types::Node> fresh, apply_scratch::ApplyScratch scratch,
             std::vector<memo_reuse::CleanSpan> clean, const InstallInputs& in);

struct EndInputs {
  bool scales_synced = false;
  bool instant = false;
};

// Loops of the installed nodes, then the layout store compacted to what its root reaches, and
// the text engine's commit closed.
void end(Runtime& rt, vorn_layout::store::LayoutStore store, const EndInputs& in);

}  // namespace vorn::runtime::apply_install
