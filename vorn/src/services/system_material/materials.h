#pragma once
// The per-window set of native material views. The paint pass finds at most four material
// regions a frame; every frame the window host positions one native view under each, below the
// drawable layer, and presents the frame inside the same view transaction so that views and pixels
// change in the same screen update.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sys/material_views/material_views.h"
#include "vorn/src/services/system_material/material.h"

namespace vorn::system_material::macos {

namespace mv = ::material_views;

// The drawable layer of a surface, when it has one.
std::shared_ptr<mv::Layer> metal_layer(const mv::Surface& surface);

// One native view and the values last given to it.
struct Slot {
  std::optional<std::uint64_t> key;  // the region it served last
  bool shown = false;                // visible, and the cached values below are valid
  double opacity = 0;
  mv::Frame frame;                   // points
  double radius = 0;                 // points
  std::optional<bool> continuous;    // unset for a new view
  std::shared_ptr<mv::View> view;
  bool visual_effect = false, glass = false;
};

// Shared with the end-of-live-resize block, which outlives no `Materials` but may run while one
// is being changed on the same thread.
struct PresentFlags {
  bool attached_sync = false;  // attached, and presenting waits for the transaction
  bool live_resize = false;
  bool applied = false;        // the value last given to the drawable layer
};

class Materials {
 public:
  Materials();  // empty, mode from the environment
  explicit Materials(Mode mode);
  ~Materials();
  Materials(const Materials&) = delete;
  Materials& operator=(const Materials&) = delete;

  // Attaches when enabled and this frame wants regions, detaches when it wants none. True only
  // when it has just attached (the host then takes a fresh drawable).
  bool update(bool enabled, bool wanted, const mv::Window& window, const mv::Surface& surface);
  // A live resize began or ended.
  void set_live(const mv::Window& window, const mv::Surface& surface, bool live);
  // Positions the views for this frame's regions and presents the frame through `present_frame`.
  void present(std::span<const Region> regions, float scale, const std::function<void()>& present_frame);
  // The view work of `present`.
  void sync(std::span<const Region> regions, float scale);

  const std::vector<Slot>& slots() const { return slots_; }
  const PresentFlags& flags() const { return *present_flags_; }
  bool attached() const { return attached_; }
  Mode mode() const { return mode_; }

 private:
  bool any_shown() const;
  void set_applied(bool value, const std::shared_ptr<mv::Layer>& layer);
  mv::View* host();

  std::vector<Slot> slots_;
  std::shared_ptr<PresentFlags> present_flags_ = std::make_shared<PresentFlags>();
  std::shared_ptr<mv::View> content_view_;
  std::shared_ptr<mv::View> host_view_;
  std::shared_ptr<mv::Layer> layer_;
  std::optional<mv::ObserverToken> observer_;
  bool attached_ = false;
  Mode mode_;
};

}  // namespace vorn::system_material::macos
