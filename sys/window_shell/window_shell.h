#pragma once
// A virtual window and event-loop shell: one main-thread loop per process with user events sent
// from any thread, poll / wait-until / wait control flow, virtual monitors and an injected
// clock. Tests and headless runs inject window events and resumes; no real window server is
// reached, so there is never a login session here.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sys::window_shell {

class Shell;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

enum class StartCause : uint8_t { Init, Poll, ResumeTimeReached, WaitCancelled };

namespace flow {
struct Poll {
  friend bool operator==(Poll, Poll) = default;
};
struct WaitUntil {
  Instant deadline;
  friend bool operator==(WaitUntil, WaitUntil) = default;
};
struct Wait {
  friend bool operator==(Wait, Wait) = default;
};
}  // namespace flow
using ControlFlow = std::variant<flow::Poll, flow::WaitUntil, flow::Wait>;

struct WindowId {
  uint64_t value = 0;
  friend bool operator==(WindowId, WindowId) = default;
};

enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };

// Modifier bits of keys and of ModifiersChanged.
inline constexpr uint32_t kModShift = 0x4;
inline constexpr uint32_t kModControl = 0x20;
inline constexpr uint32_t kModAlt = 0x100;
inline constexpr uint32_t kModSuper = 0x800;

// The window events a shell delivers.
struct WindowEvent {
  enum class Kind : uint8_t {
    CloseRequested, Focused, Resized, RedrawRequested, Destroyed,
    // Input: keys, pointer, wheel and trackpad gestures.
    KeyboardInput, ModifiersChanged, Ime, PointerMoved, PointerLeft, PointerEntered, PointerButton, Wheel, Pinch,
    DoubleTap, Rotation, PanGesture, Moved, Occluded, Touch, ScaleChanged,
    // The pointer moved or a button changed anywhere on the screen (a window watching the pointer).
    ScreenPointer,
    // The desktop's appearance settings changed; `dark` is the theme it prefers now.
    ThemeChanged
  };
  Kind kind = Kind::RedrawRequested;
  bool focused = false;
  uint32_t width = 0, height = 0;
  Instant timestamp{};  // when the input arrived; the epoch when the shell did not stamp it

  // Pointer and window places, physical pixels: the pointer inside the window for pointer
  // events and touches; for Moved the window's origin on the root window, wherever a window
  // manager's frame puts it.
  double x = 0, y = 0;
  // PointerButton: 1 left, 2 right, 3 middle, 4 back, 5 forward; KeyboardInput and buttons: down or up.
  uint8_t button = 0;
  bool pressed = false;
  // Wheel: lines (a wheel's notches) or pixels (smooth scrolling); positive is up and left.
  double dx = 0, dy = 0;
  bool lines = true;
  TouchPhase phase = TouchPhase::Moved;  // Wheel with pixels, and Touch
  uint64_t touch_id = 0;
  // KeyboardInput: the key as a W3C key value (the text it types, or a named key), the same key
  // at its first level with no modifiers, its physical W3C code, and the text typed (empty for a
  // key that types none). ModifiersChanged and keys carry the modifier bits below.
  std::string key, key_without_modifiers, code, text;
  uint32_t modifiers = 0;
  bool repeat = false;
  bool synthetic = false;  // sent by another client rather than typed
  bool occluded = false;   // Occluded: hidden from view (covered, minimised or unmapped)
  bool dark = false;       // ThemeChanged
  // Ime: what the input method did. `text` holds the composition (Preedit) or the text it
  // committed (Commit); `ime_cursor` is the method's caret inside the composition, in bytes.
  enum class ImeStep : uint8_t { Preedit, Commit, Enabled, Disabled };
  ImeStep ime = ImeStep::Preedit;
  std::optional<uint64_t> ime_cursor;
};

struct Monitor {
  std::string name;
  uint32_t id = 0;
  int32_t x = 0, y = 0;           // physical pixels
  uint32_t width = 0, height = 0;  // physical pixels
  double scale = 1;
  uint32_t refresh_mhz = 0;  // 0 when the display does not say
  // Where windows go: the monitor less the desktop's panels and docks (x, y, width, height,
  // physical pixels); none where the desktop does not say, and the whole monitor serves.
  std::optional<std::array<int32_t, 4>> work;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The window server's login session; none on this machine unless a test provides one.
struct Session {};
std::optional<Session> current_session();
void set_virtual_session(bool present);

struct Settings {
  bool accessory = false;  // no Dock icon, no default menu, no activation at launch
};

// The parts of the shell every loop shares, whatever its user-event type.
class Core {
 public:
  // Virtual monitors; the first is primary. One 1920 by 1080 pixel monitor at scale 2 at first.
  std::vector<Monitor> monitors{{"virtual", 1, 0, 0, 1920, 1080, 2}};
  Settings settings;
  // The loop's clock: starts at the real now and moves only when waiting until a deadline.
  Instant now = Clock::now();

  ControlFlow control_flow = flow::Wait{};
  bool exit_requested = false;
  bool in_exit = false;
  // The window server windows live on; none where the loop runs on virtual time alone.
  Shell* shell = nullptr;
  bool server_lost = false;  // the server went away; the loop ended for it

  bool exiting() const { return exit_requested || in_exit; }
  void exit() { exit_requested = true; }
  void set_control_flow(ControlFlow flow) { control_flow = flow; }
  std::optional<Monitor> primary_monitor() const {
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
  }
  bool activation_regular() const { return !settings.accessory; }
};

// Refuses a second loop in the process, and stops the program when asked off the main thread.
std::expected<void, std::string> claim_loop();
// Tests only: lets the process create another loop.
void release_loop_for_tests();

// Events waiting for the loop, fed by proxies on any thread and injections on the main one.
template <class T>
struct Inbox {
  struct Resume {};
  struct ToWindow {
    WindowId id;
    WindowEvent event;
  };
  using Item = std::variant<T, Resume, ToWindow>;

  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Item> items;
  bool alive = true;
  // Where the loop waits when it runs on a server: a send must wake that wait too.
  std::function<void()> wake_server;
};

template <class T>
class EventLoopProxy {
 public:
  explicit EventLoopProxy(std::shared_ptr<Inbox<T>> inbox) : inbox_(std::move(inbox)) {}
  // Any thread. False, and the event dropped, once the loop is gone.
  bool send_event(T event) const {
    {
      std::lock_guard lock(inbox_->mutex);
      if (!inbox_->alive) return false;
      inbox_->items.emplace_back(std::move(event));
    }
    inbox_->cv.notify_one();
    if (inbox_->wake_server) inbox_->wake_server();
    return true;
  }

 private:
  std::shared_ptr<Inbox<T>> inbox_;
};

// The handler the loop calls, always on the main thread.
template <class T>
class ApplicationHandler {
 public:
  virtual ~ApplicationHandler() = default;
  virtual void new_events(Core&, StartCause) {}
  virtual void resumed(Core&) = 0;
  virtual void window_event(Core&, WindowId, const WindowEvent&) = 0;
  virtual void user_event(Core&, T) {}
  virtual void about_to_wait(Core&) {}
  virtual void exiting(Core&) {}
};

template <class T>
class EventLoop {
 public:
  static std::expected<EventLoop, std::string> create(Settings settings) {
    if (auto claimed = claim_loop(); !claimed) return std::unexpected(claimed.error());
    EventLoop loop;
    loop.core_.settings = settings;
    return loop;
  }

  // Runs the loop on a window server: its events arrive as window events, and waits wait on it
  // in real time. Before any proxy is made.
  void attach(std::shared_ptr<Shell> shell);

  EventLoopProxy<T> create_proxy() const { return EventLoopProxy<T>(inbox_); }
  Core& core() { return core_; }

  // Main thread, before or during the run: queues a window event or a further resume.
  void inject(WindowId id, WindowEvent event) { push(typename Inbox<T>::ToWindow{id, event}); }
  void inject_resume() { push(typename Inbox<T>::Resume{}); }

  // Runs until the handler asks to exit. The first batch starts with `Init` and a resume.
  void run_app(ApplicationHandler<T>& handler) {
    handler.new_events(core_, StartCause::Init);
    handler.resumed(core_);
    deliver(handler);
    if (!core_.exit_requested) handler.about_to_wait(core_);
    while (!core_.exit_requested) {
      const StartCause cause = wait();
      handler.new_events(core_, cause);
      deliver(handler);
      if (!core_.exit_requested) handler.about_to_wait(core_);
    }
    core_.in_exit = true;
    handler.exiting(core_);
    std::lock_guard lock(inbox_->mutex);
    inbox_->alive = false;
    inbox_->items.clear();
  }

  ~EventLoop() {
    if (!inbox_) return;
    std::lock_guard lock(inbox_->mutex);
    inbox_->alive = false;
  }
  EventLoop(EventLoop&&) = default;

 private:
  EventLoop() = default;

  void push(typename Inbox<T>::Item item) {
    {
      std::lock_guard lock(inbox_->mutex);
      inbox_->items.push_back(std::move(item));
    }
    inbox_->cv.notify_one();
  }

  // Waits as the control flow says; a waiting event always cuts the wait short.
  StartCause wait() {
    if (shell_) return wait_on_server();
    std::unique_lock lock(inbox_->mutex);
    if (!inbox_->items.empty()) return StartCause::WaitCancelled;
    if (std::holds_alternative<flow::Poll>(core_.control_flow)) return StartCause::Poll;
    if (auto* until = std::get_if<flow::WaitUntil>(&core_.control_flow)) {
      // Virtual time: the deadline arrives at once.
      if (until->deadline > core_.now) core_.now = until->deadline;
      return StartCause::ResumeTimeReached;
    }
    inbox_->cv.wait(lock, [&] { return !inbox_->items.empty(); });
    return StartCause::WaitCancelled;
  }

  void deliver(ApplicationHandler<T>& handler) {
    while (!core_.exit_requested) {
      std::optional<typename Inbox<T>::Item> item;
      {
        std::lock_guard lock(inbox_->mutex);
        if (inbox_->items.empty()) return;
        item.emplace(std::move(inbox_->items.front()));
        inbox_->items.pop_front();
      }
      if (auto* user = std::get_if<T>(&*item)) handler.user_event(core_, std::move(*user));
      else if (std::holds_alternative<typename Inbox<T>::Resume>(*item)) handler.resumed(core_);
      else {
        auto& to = std::get<typename Inbox<T>::ToWindow>(*item);
        handler.window_event(core_, to.id, to.event);
      }
    }
  }

  StartCause wait_on_server();

  Core core_;
  std::shared_ptr<Inbox<T>> inbox_ = std::make_shared<Inbox<T>>();
  std::shared_ptr<Shell> shell_;
};

}  // namespace sys::window_shell

namespace sys::window_shell {

enum class WindowLevel : uint8_t { Normal, AlwaysOnTop };

inline constexpr uint8_t kButtonClose = 1;
inline constexpr uint8_t kButtonMinimize = 2;
inline constexpr uint8_t kButtonZoom = 4;

// What a new native window is made with.
struct WindowAttributes {
  std::string title;
  std::optional<std::array<float, 2>> inner_size;              // points
  std::optional<std::array<uint32_t, 2>> physical_inner_size;  // replaces `inner_size`
  std::optional<std::array<float, 2>> min_inner_size;
  std::optional<std::array<float, 2>> max_inner_size;
  std::optional<std::array<int32_t, 2>> position;  // physical pixels
  bool resizable = true;
  uint8_t enabled_buttons = kButtonClose | kButtonMinimize | kButtonZoom;
  bool transparent = false;
  bool decorations = true;
  WindowLevel level = WindowLevel::Normal;
  bool visible = true;
  // An overlay panel: undecorated, above the others on every desktop, out of the taskbar and the
  // pager, and shown without taking the focus.
  bool panel = false;
  friend bool operator==(const WindowAttributes&, const WindowAttributes&) = default;
};

}  // namespace sys::window_shell
