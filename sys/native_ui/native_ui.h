#pragma once
// The recording native window server: one per thread (the main thread in the program, each test
// its own). It keeps what the framework tells it (window and panel properties, the menu bar, the
// application's state) and answers what it is asked (screens, pointer, current event) from values
// a test or a real back end puts in.
#include <errno.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sys/native_ui/menu.h"

namespace sys::native_ui {

// Bottom-up screen coordinates: origin at the primary screen's bottom-left corner, y up.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Screen {
  uint32_t id = 0;  // the display id
  Rect frame;
  Rect visible;  // the frame less the menu bar and the Dock
};

inline constexpr uint32_t kNonactivatingPanel = 0x80;
inline constexpr uint32_t kFullScreenMask = 0x4000;
inline constexpr uint64_t kCanJoinAllSpaces = 0x1;
inline constexpr int kSharingNone = 0;
inline constexpr int kSharingReadOnly = 1;

struct Window;

// A key event as the application's current event, or one sent to a view.
struct KeyEvent {
  bool down = true;
  std::string characters;
  std::string characters_ignoring_modifiers;
  uint32_t modifiers = 0;
  uint16_t key_code = 0;
  int64_t window_number = 0;
};

// The shell's content view: the view that receives a window's key events and is its first
// responder. The class registry tells which selectors its class answers.
inline constexpr const char* kShellViewClass = "VornShellView";
struct ContentView {
  std::weak_ptr<Window> window;
  bool marked_text = false;  // an input-method composition is in progress
  int discarded = 0;         // compositions ended
  std::function<void(const KeyEvent&)> key_down, key_up;
};

struct Window {
  int64_t number = 0;
  bool panel = false;  // a panel never becomes main and may float
  std::string title;
  Rect frame;
  uint32_t style_mask = 0;
  int level = 0;
  uint64_t collection_behavior = 0;
  double alpha = 1;
  bool opaque = true;
  bool clear_background = false;
  bool has_shadow = true;
  bool ignores_mouse = false;
  bool accepts_mouse_moved = false;
  int sharing_type = kSharingReadOnly;
  bool visible = false;
  bool on_active_space = true;
  bool key = false;
  bool miniaturized = false;
  bool floating_panel = false;
  bool becomes_key_only_if_needed = false;
  bool hides_on_deactivate = true;
  bool released_when_closed = true;
  bool may_become_key = true;
  bool may_become_main = true;
  bool close_button_enabled = true;
  bool miniaturize_button_enabled = true;
  double min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  std::shared_ptr<ContentView> view;  // the content view, the first responder
  std::string delegate;
  int shadow_invalidations = 0;
  // Every ordering and frame change, in order ("orderFrontRegardless", "orderOut", "setFrame",
  // "makeKey", "resignKey", "behavior 0", ...), so tests see what happened and how often.
  std::vector<std::string> log;

  void order_front();
  void order_out();
  void set_frame(Rect r);
  void set_behavior(uint64_t b);
};


// The present-time log of a window's drawing surface: drawables handed out and presented, and
// whether the main loop wants waking when one is presented.
struct PresentLog {
  uint64_t acquired = 0;
  uint64_t presented = 0;
  bool wake_on_present = false;
};

struct Delegate {
  std::string class_name;
  std::set<std::string> answers;  // selectors the delegate's class responds to
};

struct Server {
  // Screens, in the platform's order; the first is the primary screen.
  std::vector<Screen> screens;
  double pointer_x = 0, pointer_y = 0;  // bottom-up
  uint32_t pressed_buttons = 0;         // bit 0: the left button
  bool compositing = true;              // alpha is drawn (else windows are only mapped and unmapped)

  std::shared_ptr<Menu> main_menu;
  std::shared_ptr<Menu> services_menu;
  std::optional<Delegate> delegate;
  int delegate_resets = 0;  // times the same delegate was set again so the platform re-reads it
  int activation_policy = 0;  // 0 regular, 1 accessory
  bool hidden = false;
  int activations = 0;
  std::string process_name = program_invocation_short_name;  // what the process is called
  std::optional<KeyEvent> current_event;
  uint32_t modifier_flags = 0;  // held now
  double uptime = 0;            // seconds, the timestamp of synthesised events
  // The class registry: registered classes and the methods added to each (a view class's methods
  // take the view and the selector).
  using ViewMethod = std::function<void(ContentView&, const std::string&)>;
  std::map<std::string, std::map<std::string, ViewMethod>> classes;

  std::vector<std::shared_ptr<Window>> windows;
  int64_t next_number = 1;

  // Animation groupings: a duration and a completion each; completions wait until a test runs them.
  struct Grouping {
    double duration = 0;
    std::function<void()> completion;
    bool done = false;
  };
  std::vector<Grouping> groupings;
  int open_groupings = 0;

  double clock = 0;  // seconds; the instant every time-based decision reads
  int main_loop_wakes = 0;
  std::vector<std::string> cursor_log;  // cursors set, by name
  int monitors_added = 0, monitors_removed = 0;

  std::shared_ptr<Window> make_window(bool panel);
  // A window with a content view of the shell's class, as the window shell makes them.
  std::shared_ptr<Window> make_shell_window();
  // Sends a chosen item's action: to its target, else to the key window's content view when the
  // view's class answers the selector. Answers whether anything received it.
  bool send_action(const MenuItem& item);
  // The platform's key-equivalent matching: the first enabled item of the main menu whose chord is
  // the event's runs, with the event as the current event. Answers whether one did.
  bool perform_key_equivalent(const KeyEvent& event);
  std::shared_ptr<Window> key_window() const;
  void make_key(Window& w);
  // Runs the completion of grouping `index` once; false when there is none or it ran.
  bool complete(size_t index);
  size_t pending_completions() const;
};

// This thread's server.
Server& server();
// A fresh server for this thread (tests).
void reset();

}  // namespace sys::native_ui
