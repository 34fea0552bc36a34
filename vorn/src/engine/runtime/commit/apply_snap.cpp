/*
 * Settles how a commit lands before nodes are visited. The secret scan matches both node lists by
 * id, and its outcome feeds the snap decision as `reconceal`, so the scan has to come first. The
 * height request rounds the root's height to device pixels, compares it with the height in force
 * and records any change in the caller's `HeightState`.
 */
#include "vorn/src/engine/runtime/commit/apply_snap.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "base/src/fx_hash.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::apply_snap {

SnapDecision decide_snap(uint64_t commits, const el::tx::Tx& tx, bool reconceal) {
  SnapDecision d;
  d.first_commit = commits == 0;
  d.snap = d.first_commit || tx.snap;
  d.snap_all = d.snap || reconceal;
  d.snapped_event = d.snap && !d.first_commit;
  // Hiding a secret sets `snap_all` without `snap`, so it raises no event by itself, yet it rules
  // this out.
  d.keep_converging = !d.first_commit && tx.snap && !tx.instant && !reconceal;
  return d;
}

std::optional<float> wanted_height(float root_height, float pixel_scale) {
  // A NaN root or a broken scale would otherwise become a NaN window size.
  if (!std::isfinite(root_height) || !std::isfinite(pixel_scale) || !(pixel_scale > 0)) return std::nullopt;
  // At scale 2, a root of 100.3 gives 200.6 pixels, rounded up to 201, so 100.5 points. 200.0004
  // pixels stays 200.
  return std::max(std::ceil(root_height * pixel_scale - 0.001f) / pixel_scale, 1.0f);
}

bool request_fit_height(HeightState& state, const HeightInputs& in, const el::tx::Tx& tx) {
  const auto wanted = wanted_height(in.root_height, in.pixel_scale);
  if (!wanted) return false;  // `content_height` stays as it was
  const float current = state.content_height.value_or(in.viewport_height);
  if (current == *wanted) return false;
  state.content_height = *wanted;

  SizeRequest request;
  request.kind = SizeRequest::kSize;
  request.width = in.viewport_width;
  request.height = *wanted;
  // A request still waiting is replaced, but its `carried` value survives.
  request.carried = state.request.kind == SizeRequest::kNone ? 0 : state.request.carried;
  if (!(in.snap || tx.no_layout_motion || in.reduced_motion)) {
    request.spring = tx.spring.value_or(vorn_motion::spring::Spring{0.3f, 0.0f});
    request.animated = true;
    if (in.track_resize) state.resize_pending = true;
  }
  state.request = request;
  return true;
}

namespace {

bool shows_secret(const types::Node& n) {
  if (n.input) return n.input->edit.secure() && n.input->edit.revealed;
  return n.text && n.text->secure && n.text->revealed;
}

bool hides_secret(const types::Node& n) {
  if (n.input) return n.input->edit.fixed_mask();
  return n.text && n.text->secure && !n.text->revealed;
}

}  // namespace

std::vector<bool> reconcealed(std::span<const types::Node> old_nodes, std::span<const types::Node> new_nodes,
                              std::vector<bool> scratch, std::span<const std::pair<size_t, size_t>> vacated) {
  scratch.clear();
  FxHashSet<vorn_motion::props::NodeId> shown;
  size_t from = 0;
  const auto look_up_to = [&](size_t to) {
    for (size_t i = from; i < to; ++i)
      if (shows_secret(old_nodes[i])) shown.insert(old_nodes[i].id);
  };
  // With 10 old nodes and a run (3, 4), entries 0 to 2 and 7 to 9 are scanned. The clamps keep a
  // run that passes the end within the list.
  for (const auto& [start, count] : vacated) {
    look_up_to(std::min(start, old_nodes.size()));
    from = std::max(from, std::min(start + count, old_nodes.size()));
  }
  look_up_to(old_nodes.size());
  if (shown.empty()) return scratch;
  scratch.assign(new_nodes.size(), false);
  for (size_t i = 0; i < new_nodes.size(); ++i) {
    if (!hides_secret(new_nodes[i]) || !shown.contains(new_nodes[i].id)) continue;
    scratch[i] = true;
    for (auto p = new_nodes[i].parent; p; p = new_nodes[*p].parent) {
      if (*p >= new_nodes.size()) vorn::fatal("apply: parent index out of range");
      // A flagged ancestor had its own ancestors flagged by the climb that reached it, so this one
      // can stop.
      if (scratch[*p]) break;
      scratch[*p] = true;
    }
  }
  return scratch;
}

}  // namespace vorn::runtime::apply_snap
