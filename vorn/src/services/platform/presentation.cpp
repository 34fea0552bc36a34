// Bringing an overlay panel on screen and off it: at once or with a fade whose completion acts
// only while its generation is current, joining the active Space on every show, and prewarming.
#include <algorithm>
#include <utility>

#include "vorn/src/services/platform/panel.h"

namespace vorn::platform::native {

namespace ui = sys::native_ui;

namespace {
double presentation_seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

void Panel::show(Duration duration) {
  keep_view();
  shown_ = true;
  refresh_monitors();
  pointer_->observe(*panel_, wake_);
  // Taking a new generation turns a completion still pending from an earlier show or hide into a
  // no-op, so an old fade-out cannot order the panel out after this show.
  const uint64_t generation = ++presence_->generation;
  presence_->shown = true;
  panel_->sharing_type = presence_->hidden_from_capture ? ui::kSharingNone : ui::kSharingReadOnly;
  const uint64_t behavior = panel_->collection_behavior;
  if (behavior & ui::kCanJoinAllSpaces) {
    // Setting the behaviour again makes the panel join the Space that is active now.
    if (panel_->visible && !panel_->on_active_space) {
      panel_->order_out();
      panel_->set_behavior(0);
      panel_->set_behavior(behavior);
    } else if (!panel_->visible) {
      panel_->set_behavior(0);
      panel_->set_behavior(behavior);
    }
  }
  if (!panel_->visible) {
    // Only a panel that is off screen starts from alpha 0; one still visible, such as during a
    // fade-out, is neither reset here nor ordered front again.
    if (duration.count() != 0) panel_->alpha = 0;
    panel_->order_front();
  }
  fade_to(duration, generation, 1.0);
}

void Panel::hide(Duration duration) {
  shown_ = false;
  *fading_ = false;
  regions_since_.reset();
  monitors_.reset();
  pointer_->reset();
  if (pointer_->cursor) {
    pointer_->cursor.reset();
    ui::server().cursor_log.push_back("Default");
    refresh_monitors();
  }
  panel_->ignores_mouse = true;
  const uint64_t generation = ++presence_->generation;
  // An animated hide leaves `presence_->shown` true until its completion runs, so a panel hidden
  // from capture keeps kSharingNone below while it is still fading; the completion then sets
  // kSharingReadOnly.
  if (duration.count() == 0) presence_->shown = false;
  fade_to(duration, generation, 0.0);
  if (panel_->key) {
    panel_->key = false;
    panel_->log.push_back("resignKey");
  }
  panel_->sharing_type = presence_->hidden_from_capture && presence_->shown ? ui::kSharingNone : ui::kSharingReadOnly;
}

// A grouping is queued even for a zero duration, without a completion, so that an instant show or
// hide also supersedes an older fade in `FadeSteps::start`. The completion holds shared pointers,
// not `this`, and so does not depend on the Panel still existing.
void Panel::fade_to(Duration duration, uint64_t generation, double alpha) {
  const bool animated = duration.count() != 0;
  *fading_ = animated;
  ui::Server& server = ui::server();
  ui::Server::Grouping grouping;
  grouping.duration = presentation_seconds(duration);
  if (animated) {
    grouping.completion = [presence = presence_, fading = fading_, panel = panel_, generation, out = alpha == 0.0] {
      if (presence->generation != generation) return;  // a newer show or hide took over
      if (out) {
        presence->shown = false;
        *fading = false;
        panel->order_out();
        panel->sharing_type = ui::kSharingReadOnly;
      } else {
        *fading = false;
        if (!presence->shown) panel->order_out();
      }
    };
  }
  server.groupings.push_back(std::move(grouping));
  panel_->alpha = alpha;  // the animator's target
  // Without a completion an instant hide has to order the panel out here, which relies on `hide`
  // clearing `presence_->shown` before the call.
  if (!animated && !presence_->shown) panel_->order_out();
}

Prewarm Panel::prewarm() {
  panel_->alpha = 0;
  panel_->ignores_mouse = true;
  if (!panel_->visible) panel_->order_front();
  *prewarming_ = true;
  return Prewarm(prewarming_, presence_, panel_);
}

// Takes over the groupings queued from index `first` on: with three pending, the first two are
// completed at once in queue order and the third becomes the running fade. It runs from `from` to
// `panel.alpha`, which `fade_to` has already set to the target.
void FadeSteps::start(const ui::Window& panel, std::size_t first, double from, double now, bool compositing) {
  auto& groupings = ui::server().groupings;
  ui::Server::Grouping* newest = nullptr;
  for (std::size_t i = first; i < groupings.size(); ++i) {
    auto& g = groupings[i];
    if (g.done) continue;
    if (newest) {
      newest->done = true;
      if (newest->completion) newest->completion();
    }
    newest = &g;
  }
  if (!newest) return;
  newest->done = true;
  // A fade already running ends where it is now: the new one starts from there.
  if (running_) {
    // Called although the fade was cut short; in a completion made by `fade_to` the generation
    // test decides whether it still acts.
    if (running_->completion) running_->completion();
    running_.reset();
  }
  if (!compositing || newest->duration <= 0) {
    if (newest->completion) newest->completion();
    return;
  }
  running_ = Running{from, panel.alpha, now, newest->duration, std::move(newest->completion)};
}

// Gives the alpha for `now`, or none when no fade runs. From 0 to 1 over 0.2 s, 0.05 s after the
// start, t is 0.25 and so is the alpha; a `now` before the start gives `from`.
std::optional<double> FadeSteps::step(double now) {
  if (!running_) return std::nullopt;
  const double t = (now - running_->start) / running_->duration;
  if (t < 1) return running_->from + (running_->to - running_->from) * std::max(t, 0.0);
  // Moved out and cleared first, so the completion finds no fade running.
  Running ended = std::move(*running_);
  running_.reset();
  if (ended.completion) ended.completion();
  return ended.to;
}

namespace {
// The window a presumed-shown layer answers with: always visible.
class ShownWindow final : public ::metal::LayerDelegate {
 public:
  std::shared_ptr<::metal::Window> window() const override { return window_; }

 private:
  std::shared_ptr<::metal::Window> window_ = std::make_shared<::metal::Window>();
};
}  // namespace

// With a null layer both this and the destructor do nothing. Guards on the same layer must end in
// reverse order, as each puts back the delegate it found.
PresumeShown::PresumeShown(std::shared_ptr<::metal::Layer> layer) : layer_(std::move(layer)) {
  if (!layer_) return;
  previous_ = std::exchange(layer_->delegate, std::make_shared<ShownWindow>());
}

PresumeShown::~PresumeShown() {
  if (layer_) layer_->delegate = std::move(previous_);
}

Prewarm::Prewarm(std::shared_ptr<bool> prewarming, std::shared_ptr<Presence> presence, std::shared_ptr<ui::Window> panel)
    : prewarming_(std::move(prewarming)), presence_(std::move(presence)), panel_(std::move(panel)) {}

Prewarm::~Prewarm() {
  if (!prewarming_) return;
  *prewarming_ = false;
  // A `show` made during prewarming has set `shown`, and then the panel stays on screen.
  if (!presence_->shown) panel_->order_out();
}

}  // namespace vorn::platform::native
