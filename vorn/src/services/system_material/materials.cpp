/*
 * Keeps native views in step with a frame's material regions and decides whether the drawable
 * layer presents inside the view transaction. `update` attaches or detaches and stores the content
 * view and layer; `present` then wraps `sync` and the caller's frame in one transaction. `sync`
 * needs what `update` stored, and those references survive a detach so that a later frame can
 * still hide the views. The flags are shared with the block that ends a live resize, and each
 * change of `applied` goes with a message to the layer if it still exists.
 */
#include "vorn/src/services/system_material/materials.h"

#include <algorithm>

namespace vorn::system_material::macos {

std::shared_ptr<mv::Layer> metal_layer(const mv::Surface& surface) { return surface.drawable_layer; }

Materials::Materials() : Materials(Mode::from_env()) {}
Materials::Materials(Mode mode) : mode_(mode) {}

// The observer goes first, so its block is no longer registered while the rest is torn down.
// Taking the host view out of the window takes the material views with it, since they are its
// subviews.
Materials::~Materials() {
  if (observer_) mv::remove_observer(*observer_);
  if (host_view_) host_view_->remove_from_superview();
}

bool Materials::any_shown() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.shown; });
}

// The drawable layer learns the new setting only when it changes.
void Materials::set_applied(bool value, const std::shared_ptr<mv::Layer>& layer) {
  if (present_flags_->applied == value) return;
  present_flags_->applied = value;
  if (layer) layer->set_presents_with_transaction(value);
}

bool Materials::update(bool enabled, bool wanted, const mv::Window& window, const mv::Surface& surface) {
  PresentFlags& flags = *present_flags_;
  if (attached_) {
    // While attached, `enabled` is not consulted: only a frame that wants no regions detaches.
    if (wanted) return false;
    // Detach; the views stay and the next present hides them.
    attached_ = false;
    flags.attached_sync = false;
    // A live resize needs transactional presenting for itself, so detaching in the middle of one
    // leaves the setting on; otherwise it goes off here.
    set_applied(flags.live_resize, metal_layer(surface));
    return false;
  }
  if (!enabled || !wanted || mode_.value == Mode::Off) return false;
  auto layer = metal_layer(surface);
  if (!window.content_view || !layer) return false;
  // Unsynced leaves `attached_sync` false, so attaching does not change how the layer presents.
  if (mode_.value != Mode::Unsynced) {
    flags.attached_sync = true;
    set_applied(true, layer);
  }
  content_view_ = window.content_view;
  layer_ = std::move(layer);
  attached_ = true;
  return true;
}

// Transactional presenting is on while either reason holds, a live resize or a synced attachment.
// Without regions, a resize turns it on at the start and off at the end; with a synced attachment
// it stays on throughout.
void Materials::set_live(const mv::Window& window, const mv::Surface& surface, bool live) {
  auto layer = metal_layer(surface);
  if (live && !observer_ && window.has_native_window && layer) {
    // The block keeps the shared flags and only a weak hold on the layer: the surface may go
    // before the resize ends.
    std::weak_ptr<mv::Layer> weak = layer;
    // Registered at most once per object, as `observer_` stays set. The block repeats the steps of
    // `set_applied` because it captures the flags and not `this`.
    observer_ = mv::observe_end_live_resize(window, [flags = present_flags_, weak] {
      flags->live_resize = false;
      const bool next = flags->attached_sync;
      if (flags->applied == next) return;
      flags->applied = next;
      if (auto l = weak.lock()) l->set_presents_with_transaction(next);
    });
  }
  present_flags_->live_resize = live;
  set_applied(live || present_flags_->attached_sync, layer);
}

void Materials::present(std::span<const Region> regions, float scale, const std::function<void()>& present_frame) {
  // With nothing attached and nothing visible there is no view work, so the frame is presented
  // without opening a transaction.
  if (!attached_ && !any_shown()) {
    present_frame();
    return;
  }
  // Detached with views still shown: this frame hides them all.
  if (!attached_) regions = {};
  mv::begin_transaction();
  // Without this, Core Animation could animate the layer changes, and the backdrops would trail
  // the pixels.
  mv::disable_transaction_actions();
  sync(regions, scale);
  // Unsynced commits the view changes before the frame; the other modes present inside the open
  // transaction, so both land together.
  if (mode_.value == Mode::Unsynced) {
    mv::commit_transaction();
    present_frame();
  } else {
    present_frame();
    mv::commit_transaction();
  }
}

// Made on first use; the caller must have checked `content_view_`, which is dereferenced here.
// Flipping puts the origin at the top left, so region coordinates need no vertical conversion, and
// ignoring the mouse lets clicks reach the content.
mv::View* Materials::host() {
  if (!host_view_) {
    host_view_ = mv::make_view(mv::ViewClass::Host, true);
    host_view_->flipped = true;
    host_view_->takes_mouse = false;
    host_view_->autoresizes = true;
    host_view_->frame = {0, 0, content_view_->frame.width, content_view_->frame.height};
    content_view_->add_subview_below_all(host_view_);
  }
  return host_view_.get();
}

namespace {

std::shared_ptr<mv::View> make_material_view(Kind kind) {
  const bool glass = kind == Kind::Glass;
  if (glass && !mv::glass_class_available()) return nullptr;
  auto view = mv::make_view(glass ? mv::ViewClass::Glass : mv::ViewClass::VisualEffect, true);
  if (glass) {
    view->style = 0;  // regular
  } else {
    view->material = 6;  // popover
    view->blending = 0;  // behind the window
    view->state = 1;     // always active
    view->layer->masks_to_bounds = true;
  }
  // A new view starts invisible; `sync` sets its real opacity.
  view->alpha = 0;
  return view;
}

double unit_opacity(float opacity) {
  if (!(opacity > 0)) return 0;  // NaN too
  return opacity > 1 ? 1.0 : opacity;
}

}  // namespace

// Works in four steps: match regions to slots, update or create the matched views, hide the
// unmatched ones, then drop surplus hidden ones. Native setters run only where a cached value
// differs, so an unchanged frame costs little.
void Materials::sync(std::span<const Region> regions, float scale) {
  regions = regions.first(std::min(regions.size(), MAX_REGIONS));
  // Nothing wanted and nothing visible: leaving here also avoids creating the host view for no
  // reason.
  if (regions.empty() && !any_shown()) return;
  if (!content_view_) return;
  mv::View* host_view = host();

  const auto& content_layer = content_view_->layer;
  if (content_layer && host_view->layer && layer_) {
    // A negative index means the drawable layer is not yet among the content's sublayers. It goes
    // above the host's layer, so the materials show only through the transparent parts of the
    // frame.
    if (content_layer->index_of(layer_.get()) < 0) content_layer->insert_above(layer_, host_view->layer.get());
    layer_->set_z_position(1);
  }

  std::vector<Candidate> existing, wanted;
  for (const Slot& slot : slots_) existing.push_back({slot.glass ? Kind::Glass : Kind::VisualEffect, slot.key});
  for (const Region& region : regions) {
    // The class is settled before matching, so a glass region that falls back to an effect view
    // can reuse an existing effect slot.
    const bool effect =
        mode_.value == Mode::Legacy || region.kind == Kind::VisualEffect || !mv::glass_class_available();
    wanted.push_back({effect ? Kind::VisualEffect : Kind::Glass, region.key});
  }
  const auto assigned = assign(existing, wanted);

  std::vector<bool> used(slots_.size(), false);
  // Regions come in device pixels and views use points: 200 pixels at scale 2 become 100 points.
  // The lower bound prevents division by zero.
  const double s = scale > 0.001f ? scale : 0.001;  // NaN too
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Region& region = regions[i];
    std::size_t index;
    if (assigned[i]) {
      index = *assigned[i];
    } else {
      auto view = make_material_view(wanted[i].kind);
      if (!view) continue;
      host_view->add_subview(view);
      view->display_if_needed();
      Slot slot;
      slot.visual_effect = wanted[i].kind == Kind::VisualEffect;
      slot.glass = !slot.visual_effect;
      slot.view = std::move(view);
      slots_.push_back(std::move(slot));
      // `used` must grow together with `slots_`, because both are indexed by slot below. Appending
      // leaves the indices in `assigned` valid.
      used.push_back(false);
      index = slots_.size() - 1;
    }
    // The reference is taken only after any push_back, which may move the slots in memory.
    Slot& slot = slots_[index];
    slot.key = region.key;

    const double opacity = unit_opacity(region.opacity);
    // Hiding sets the view's alpha to 0 but leaves `slot.opacity` as it was, so `shown` must be
    // tested as well or a reused view could stay invisible.
    if (!slot.shown || slot.opacity != opacity) slot.view->set_alpha(opacity);

    const mv::Frame frame{region.x / s, region.y / s, region.width / s, region.height / s};
    const double radius = region.radius / s;
    const bool continuous = region.continuous == 1;
    // An unset `continuous` marks a view that has had no geometry yet and forces the first pass. A
    // hidden view keeps its geometry, so one reused at the same place skips the layout.
    if (!slot.continuous || frame != slot.frame || *slot.continuous != continuous || radius != slot.radius) {
      slot.view->set_frame(frame);
      if (slot.glass) {
        slot.view->set_glass_corner_radius(radius);
      } else if (slot.view->layer) {
        slot.view->layer->set_corner(radius, continuous ? mv::CornerCurve::Continuous : mv::CornerCurve::Circular);
      }
      slot.view->layout_subtree_if_needed();
      slot.view->display_if_needed();
    }
    slot.frame = frame;
    slot.radius = radius;
    slot.continuous = continuous;
    slot.opacity = opacity;
    slot.shown = true;
    used[index] = true;
  }

  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    if (used[i] || !slot.shown) continue;
    slot.view->set_alpha(0);
    // Without a key, a hidden view can only be matched by kind, as a spare.
    slot.key.reset();
    slot.shown = false;
  }

  // Keep at most one hidden spare of each class: walking back, a hidden view goes when an earlier
  // view of its class is hidden too.
  for (std::size_t i = slots_.size(); i-- > 0;) {
    // Erasing shifts only the slots after `i`, which were already visited. With hidden glass views
    // at 0, 2 and 3, slots 3 and 2 go and 0 stays.
    if (slots_[i].shown) continue;
    const bool spare_before = std::any_of(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const Slot& s) { return !s.shown && s.glass == slots_[i].glass; });
    if (!spare_before) continue;
    // The host holds its subviews too, so erasing the slot alone would leave the view in the
    // window.
    slots_[i].view->remove_from_superview();
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace vorn::system_material::macos
