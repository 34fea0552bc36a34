#pragma once
// One window of a virtual-desktop run as the run sees it, whatever its model type: its place
// and looks on the desktop, the requests it queued, scripted input, and drawing into its
// compositor slot. `Window<M>` (window.h) is the one implementation; tests use fakes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorn/src/services/platform/reopen.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/tooling/script/script.h"

namespace vorn::render { struct Gpu; }
namespace vorn::desktop::composite { class Slot; }
namespace vorn::desktop::displays { struct VirtualDesktop; }
namespace vorn::tooling::trace { class Trace; }

namespace vorn::desktop::window {

// A window's rectangle on the desktop, in desktop points.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(Rect, Rect) = default;
};

// What a window asks of the desk after a drain or a reopen.
struct Raise {
  bool raise = false;     // come to the front of its layer
  bool activate = false;  // become the key window
  friend bool operator==(Raise, Raise) = default;
};

// The window's content behind the keycap overlay, when it has a say.
enum class Shade : uint8_t { Light, Dark, Undecided };

class Member {
 public:
  virtual ~Member() = default;

  virtual std::string key() const = 0;
  virtual Rect frame() const = 0;
  virtual bool visible() const = 0;
  virtual bool click_through() const = 0;
  virtual bool on_top() const = 0;
  virtual float radius() const = 0;  // points
  virtual bool shadow() const = 0;
  // The GPU features a custom renderer needs; none without one.
  virtual std::uint32_t features() const = 0;
  // Opens the window on the desktop: its frame and the runtime's viewport and origin.
  virtual void start(const displays::VirtualDesktop& desktop) = 0;
  // The first trace line starts fresh.
  virtual void trace_on() = 0;
  // Applies everything queued for the window at virtual time `t`.
  virtual Raise drain(const displays::VirtualDesktop& desktop, double t) = 0;
  // Requests, updates or close requests are waiting for a drain.
  virtual bool pending() const = 0;
  // The window needs a frame: dirty, effects or input waiting, layout or fonts behind.
  virtual bool stale() const = 0;
  // The frame step over `interval` seconds (0 settles without moving the clock); true when the
  // frame needed drawing.
  virtual bool advance(double interval) = 0;
  virtual void focus(bool focused) = 0;
  // Scripted input at (x, y), window points.
  virtual void input(const tooling::Kind& kind, float x, float y) = 0;
  virtual void leave() = 0;
  // The centre of the element with this key, key path or keyed suffix, window points.
  virtual std::optional<std::array<float, 2>> find(const std::string& key) = 0;
  virtual std::optional<std::array<float, 2>> pointer() = 0;
  // Presses a global shortcut through the application's engine; the refusal's text.
  virtual std::optional<std::string> shortcut(const shortcuts::parse::Shortcut& chord) = 0;
  virtual platform::reopen::Candidate reopen_candidate() const = 0;
  // The application's reopen handler, told whether a reopen-eligible window is visible; true
  // when it handled the reopen.
  virtual bool reopen_hook(bool visible_windows) = 0;
  virtual Raise reopen() = 0;
  // Posts a menu item's action; the lookup's refusal text.
  virtual std::optional<std::string> menu(const std::string& id) = 0;
  virtual bool popup_open() = 0;
  virtual std::optional<std::string> resolve_popup(const std::optional<std::string>& pick) = 0;
  virtual bool file_dialog_open() = 0;
  virtual std::optional<std::string> resolve_file_dialog(const std::optional<std::string>& path) = 0;
  // Draws the current frame into the slot's window texture of width x height pixels. The
  // interval and wall milliseconds serve a custom renderer only.
  virtual void render(render::Gpu& gpu, composite::Slot& slot, std::uint32_t width, std::uint32_t height,
                      double interval, double wall_ms) = 0;
  virtual Shade backdrop_dark() = 0;
  // The element tree at `t`, with the last placement as "placed".
  virtual nlohmann::ordered_json tree(double t) = 0;
  // This window's trace line for the frame at `t_ms`.
  virtual void trace(tooling::trace::Trace& trace, double t_ms, double frame_ms) = 0;
  virtual std::optional<nlohmann::json> summary() = 0;
};

}  // namespace vorn::desktop::window
