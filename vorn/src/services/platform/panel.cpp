/*
 * Moves a shell window's content view into a floating panel and hands it back on destruction.
 * adopt_kind sets up the panel, takes the view and registers the pair with panel_bridge;
 * adopt_window calls it with a fixed kind and then lays the window's options over the result.
 * Afterwards keep_view repairs the link between panel and view, and refresh_monitors starts or
 * stops mouse watching to suit the pointer state.
 */
#include "vorn/src/services/platform/panel.h"

#include <cstdio>
#include <utility>

namespace vorn::platform::native {

namespace ui = sys::native_ui;

std::optional<Panel> Panel::adopt_window(std::shared_ptr<ui::Window> window, const WindowOptions& options, float width,
                                         float height) {
  PanelKind kind;
  kind.starts_transparent = options.transparent;
  kind.input = OverlayInput::All;
  auto panel = adopt_kind(std::move(window), true, kind, nullptr, width, height, true);
  if (!panel) return std::nullopt;
  ui::Window& p = *panel->panel_;
  if (options.hidden_from_capture) {
    panel->presence_->hidden_from_capture = *options.hidden_from_capture;
    // The capture wish takes effect only while the panel is shown. A new panel is not, so the wish
    // waits in presence_.
    p.sharing_type = panel->presence_->shown && *options.hidden_from_capture ? ui::kSharingNone : ui::kSharingReadOnly;
  }
  if (options.shadow) p.has_shadow = *options.shadow;
  if (options.level) p.level = *options.level;
  if (options.behavior) p.collection_behavior = *options.behavior;
  return panel;
}

std::optional<Panel> Panel::adopt_kind(std::shared_ptr<ui::Window> window, bool legacy_means_all, const PanelKind& kind,
                                       Wake wake, float width, float height, bool adopt) {
  if (!window || !window->view) return std::nullopt;
  ui::Server& server = ui::server();
  auto panel = server.make_window(true);
  panel->style_mask = adopt ? window->style_mask | ui::kNonactivatingPanel : ui::kNonactivatingPanel;
  panel->may_become_key = kind.may_become_key;
  panel->may_become_main = false;
  panel->frame = {0, 0, width, height};
  panel->released_when_closed = false;
  panel->floating_panel = true;
  panel->becomes_key_only_if_needed = !kind.may_become_key;
  panel->hides_on_deactivate = false;
  panel->clear_background = true;
  panel->collection_behavior = kPanelBehavior;
  panel->has_shadow = false;
  // An offset of 2 gives level 27; an adopted window gets kFloatingLevel below instead.
  panel->level = kStatusLevel + kind.level_offset;
  if (adopt) {
    panel->title = window->title;
    panel->level = kFloatingLevel;
    panel->has_shadow = window->has_shadow;
    panel->min_w = window->min_w, panel->min_h = window->min_h;
    panel->max_w = window->max_w, panel->max_h = window->max_h;
    panel->frame = window->frame;
  }
  panel->opaque = false;
  OverlayInput mode = kind.input;
  if (mode == OverlayInput::Legacy) mode = legacy_means_all ? OverlayInput::All : OverlayInput::None;
  // Only All takes the mouse from the start; Regions begins by letting it through, like None.
  panel->ignores_mouse = mode != OverlayInput::All;
  panel->accepts_mouse_moved = true;
  if (kind.starts_transparent) {
    panel->alpha = 0;
    // A panel at alpha 0 must not catch clicks meant for what is visible beneath it.
    panel->ignores_mouse = true;
  }
  // Tested before the view is taken, so a failure leaves the shell window with its content.
  if (panel->number <= 0) return std::nullopt;

  Panel p;
  p.view_ = window->view;
  // The window lets go first, so the view never sits in two windows at once.
  window->view.reset();
  panel->view = p.view_;
  p.view_->window = panel;
  p.pointer_ = std::make_shared<PointerState>();
  p.pointer_->mode = mode;
  p.pointer_->watch_screens = kind.watch_screens;
  panel_bridge::add(*window, {p.view_, panel, adopt});
  panel->delegate = window->delegate;

  p.live_ = true;
  p.kind_ = kind;
  p.prewarming_ = std::make_shared<bool>(false);
  p.fading_ = std::make_shared<bool>(false);
  p.presence_ = std::make_shared<Presence>(Presence{0, false, kind.hidden_from_capture});
  p.panel_ = std::move(panel);
  p.window_ = std::move(window);
  p.wake_ = std::move(wake);
  p.watch_screens_ = kind.watch_screens;
  return p;
}

// Clearing the source's live_ makes its destructor return early, before it would follow the
// pointers moved out here.
Panel::Panel(Panel&& o) noexcept
    : live_(std::exchange(o.live_, false)),
      kind_(std::move(o.kind_)),
      pointer_(std::move(o.pointer_)),
      prewarming_(std::move(o.prewarming_)),
      fading_(std::move(o.fading_)),
      presence_(std::move(o.presence_)),
      panel_(std::move(o.panel_)),
      window_(std::move(o.window_)),
      view_(std::move(o.view_)),
      monitors_(std::move(o.monitors_)),
      regions_since_(o.regions_since_),
      wake_(std::move(o.wake_)),
      watch_screens_(o.watch_screens_),
      shown_(o.shown_) {}

Panel::~Panel() {
  if (!live_) return;
  // Monitors and delegate go first, so neither is in place while the panel is ordered out and the
  // view returns to its window.
  monitors_.reset();
  panel_->delegate.clear();
  panel_bridge::take_lost(*panel_);
  panel_bridge::remove(*window_);
  panel_->order_out();
  panel_->view.reset();
  window_->view = view_;
  view_->window = window_;
}

// Prewarming and fading count as visible whatever the window itself reports.
bool Panel::occluded() const { return !(*prewarming_ || *fading_ || panel_->visible); }

void Panel::keep_view() {
  // The link is checked in both directions, as either end may have been changed alone.
  if (panel_->view != view_ || view_->window.lock() != panel_) {
    if (panel_bridge::reattach(*panel_)) std::fprintf(stderr, "vorn: panel lost its view; reattached\n");
  }
  if (panel_bridge::take_lost(*panel_)) {
    // The press cannot end normally once its view is lost, so it is dropped and a release is
    // recorded at the last known position, if there is one.
    pointer_->captured = false;
    pointer_->samples.clear();
    pointer_->release_since.reset();
    if (pointer_->last_position) pointer_->release = pointer_->last_position;
  }
}

void Panel::refresh_monitors() {
  if (!shown_) return;
  if (pointer_->mode == OverlayInput::Regions) {
    // Set only on entering Regions mode, so repeated refreshes keep the first time; any other mode
    // clears it.
    if (!regions_since_) regions_since_ = ui::server().clock;
  } else {
    regions_since_.reset();
  }
  const bool needed = watch_screens_ || pointer_->mode == OverlayInput::Regions || pointer_->captured ||
                      pointer_->cursor.has_value();
  if (!needed) {
    monitors_.reset();
    return;
  }
  // Monitors already running are left alone, so observe is called here only when they start.
  if (monitors_) return;
  monitors_ = std::make_unique<MouseMonitors>();
  pointer_->observe(*panel_, wake_);
}

}  // namespace vorn::platform::native
