#pragma once
// A shell window re-homed into a non-activating overlay panel: it floats over the application the
// user works in without activating ours, on every Space, takes the keyboard only when asked and
// never becomes the main window. Showing, hiding, fading and prewarming live in presentation.cpp.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sys/metal/layer.h"
#include "sys/native_ui/native_ui.h"
#include "vorn/src/services/platform/panel_bridge.h"
#include "vorn/src/services/platform/place_request.h"
#include "vorn/src/services/platform/placement.h"
#include "vorn/src/services/platform/pointer_state.h"

namespace vorn::platform::native {

inline constexpr int kFloatingLevel = 3;
inline constexpr int kStatusLevel = 25;
// All Spaces, stationary, out of the window cycle, beside full-screen windows, over every application.
inline constexpr uint64_t kPanelBehavior = 0x40151;

struct PanelKind {
  windows::ScreenChoice screen = windows::PrimaryScreen{};
  std::optional<windows::Frame> frame;
  bool watch_screens = false;
  bool hidden_from_capture = false;
  bool may_become_key = true;
  bool starts_transparent = false;
  uint8_t level_offset = 0;
  OverlayInput input = OverlayInput::Legacy;
};

// Whether the panel counts as shown, which fade is current, and the capture wish.
struct Presence {
  uint64_t generation = 0;
  bool shown = false;
  bool hidden_from_capture = false;
};

using Duration = std::chrono::nanoseconds;
class Prewarm;

class Panel {
 public:
  // The shell window's options decide the panel's look; none when it could not be made (the host
  // then fails the window with "could not create nonactivating panel").
  static std::optional<Panel> adopt_window(std::shared_ptr<sys::native_ui::Window> window, const WindowOptions& options,
                                           float width, float height);
  static std::optional<Panel> adopt_kind(std::shared_ptr<sys::native_ui::Window> window, bool legacy_means_all,
                                         const PanelKind& kind, Wake wake, float width, float height, bool adopt);
  Panel(Panel&& other) noexcept;
  Panel& operator=(Panel&&) = delete;
  ~Panel();

  bool is_key() const { return panel_->key; }
  // Puts the adopted view back when it was taken away, and ends a press the lost view captured.
  void keep_view();
  void refresh_monitors();
  // Whether the mouse monitors run (a real back end then watches the pointer on the whole screen).
  bool monitoring() const { return monitors_ != nullptr; }

  void show(Duration duration);
  void hide(Duration duration);
  void fade_to(Duration duration, uint64_t generation, double alpha);
  Prewarm prewarm();

  sys::native_ui::Window& panel() { return *panel_; }
  const std::shared_ptr<sys::native_ui::Window>& panel_record() const { return panel_; }
  PointerState& pointer() { return *pointer_; }
  const Presence& presence() const { return *presence_; }
  bool occluded() const;  // what the panel answers for its occlusion state

 private:
  Panel() = default;
  bool live_ = false;
  PanelKind kind_;
  std::shared_ptr<PointerState> pointer_;
  std::shared_ptr<bool> prewarming_, fading_;
  std::shared_ptr<Presence> presence_;
  std::shared_ptr<sys::native_ui::Window> panel_, window_;
  std::shared_ptr<sys::native_ui::ContentView> view_;
  std::unique_ptr<MouseMonitors> monitors_;
  std::optional<double> regions_since_;
  Wake wake_;
  bool watch_screens_ = false;
  bool shown_ = false;
};

// A panel's fade as a desktop shows it. Where a compositing manager blends windows, the window's
// alpha steps from where it was to the panel's over the fade's duration, and the fade's completion
// runs as it ends; without one a window is only on screen or off it, so every fade ends at once.
class FadeSteps {
 public:
  // Takes the fades the panel asked for (the window server's groupings from `first` on that are
  // not done): the newest runs from `from`; the others, superseded, end now.
  void start(const sys::native_ui::Window& panel, std::size_t first, double from, double now, bool compositing);
  // The alpha at `now` (the panel's target once the fade has ended, its completion run then);
  // none when no fade runs.
  std::optional<double> step(double now);
  bool running() const { return running_.has_value(); }

 private:
  struct Running {
    double from = 0, to = 0, start = 0, duration = 0;
    std::function<void()> completion;
  };
  std::optional<Running> running_;
};

// While it lives, the window behind a surface's layer counts as on screen: the layer's delegate is
// one whose window answers visible, so a window still being shown draws its first frames before
// the window server says it is. Empty for a surface without a layer; ending it puts the layer's
// own delegate back.
class PresumeShown {
 public:
  explicit PresumeShown(std::shared_ptr<::metal::Layer> layer);
  PresumeShown(PresumeShown&& other) noexcept = default;
  PresumeShown& operator=(PresumeShown&&) = delete;
  ~PresumeShown();
  explicit operator bool() const { return bool(layer_); }

 private:
  std::shared_ptr<::metal::Layer> layer_;
  std::shared_ptr<::metal::LayerDelegate> previous_;
};

// While it lives, a hidden panel is on screen at alpha 0 and counts as visible, so frames can be
// drawn nobody sees.
class Prewarm {
 public:
  Prewarm(std::shared_ptr<bool> prewarming, std::shared_ptr<Presence> presence,
          std::shared_ptr<sys::native_ui::Window> panel);
  Prewarm(Prewarm&& other) noexcept = default;
  Prewarm& operator=(Prewarm&&) = delete;
  ~Prewarm();

 private:
  std::shared_ptr<bool> prewarming_;
  std::shared_ptr<Presence> presence_;
  std::shared_ptr<sys::native_ui::Window> panel_;
};

}  // namespace vorn::platform::native
