// Posted updates and the question whether anything waits for a frame. A posted update that
// changes nothing visible must not wake the renderer, so the decision reads only list lengths,
// flags and a few value comparisons.
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

namespace {

// Requests only a frame can carry out.
bool waits_for_frame(const el::tx::Tx& tx) {
  return !tx.pick_reads.empty() || !tx.text_flights.empty() || !tx.text_origins.empty() || !tx.reveals.empty() ||
         !tx.bottom_requests.empty() || !tx.page_scrolls.empty() || !tx.scroll_requests.empty() ||
         tx.select_request.has_value();
}

}  // namespace

bool Runtime::update_if(UpdateBody body) {
  el::tx::Tx update_tx = transaction();
  states::States model = states();
  const bool changed = body(model, update_tx);

  bool needs_frame = true;
  const bool settings_unchanged =
      (!update_tx.srgb_blending || *update_tx.srgb_blending == turn.latched.srgb_blending) &&
      (update_tx.text_rendering == el::tx::Tx::kNoTextRendering || update_tx.text_rendering == window.text_rendering) &&
      (!update_tx.font_families || !text || *update_tx.font_families == text->families());
  if (!changed && !waits_for_frame(update_tx) && !update_tx.window_frame && settings_unchanged)
    needs_frame = update_tx.clear_focus && focus.path.has_value();

  latch_requests(update_tx);
  action::merge(frame_input.tx, std::move(update_tx));
  app.dirty = app.dirty || changed;
  // Latching itself can leave work for a frame (a dirty view, queued actions): the decision above
  // saw only the transaction.
  return needs_frame || stale();
}

void Runtime::update(std::move_only_function<void(states::States&, el::tx::Tx&)> body) {
  el::tx::Tx update_tx = transaction();
  states::States model = states();
  body(model, update_tx);
  latch_requests(update_tx);
  action::merge(frame_input.tx, std::move(update_tx));
  app.dirty = true;
}

bool Runtime::stale() const { return app.dirty || app.layout_dirty || !frame_input.actions.empty() || waits_for_frame(frame_input.tx); }

}  // namespace vorn::runtime
