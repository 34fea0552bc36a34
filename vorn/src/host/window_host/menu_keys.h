#pragma once
// A window's place on the native window server's menu path: its window record (whose content
// view is the first responder the bar's items reach), key presses offered to the bar's key
// equivalents before the window routes them (Super is Command), and the fallback a standard or
// deferred item leaves turned into the runtime's own.
#include <functional>
#include <memory>
#include <optional>

#include "sys/native_ui/native_ui.h"
#include "sys/window_shell/window_shell.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/engine/runtime/input/physical_fallback.h"

namespace vorn::window::host {

// The native key event for a shell key press: the key equivalent's text (named keys as the menu
// writes them) and the modifier mask; none for a key a menu chord cannot name.
std::optional<sys::native_ui::KeyEvent> native_key_event(const sys::window_shell::WindowEvent& e, int64_t window_number);
// The framework's key for a native key event the bar sent into the window (a replayed or
// synthesised chord).
std::optional<edit::keys::KeyEvent> key_of_native(const sys::native_ui::KeyEvent& e);
// What the runtime runs when no element takes a key the bar sent: the item's fallback.
std::optional<runtime::physical_dispatch::Unhandled> fallback_for(const std::optional<edit::keys::KeyEvent>& key);

class MenuKeys {
 public:
  // `route` delivers a key press to the window (with the fallback a menu item left for it); the
  // press as the shell reported it comes along when the bar sent that press back unchanged, none
  // for a chord the bar made itself.
  using Route = std::function<void(edit::keys::KeyEvent, std::optional<runtime::physical_dispatch::Unhandled>,
                                   const sys::window_shell::WindowEvent* typed)>;
  explicit MenuKeys(Route route);
  ~MenuKeys();
  MenuKeys(const MenuKeys&) = delete;
  MenuKeys& operator=(const MenuKeys&) = delete;

  // Offers a key press to the bar: true when an item's chord matched (the item ran, or sent the
  // key into the window itself); false when the window routes it as usual.
  bool offer(const sys::window_shell::WindowEvent& e);
  // The window became key (or stopped being key).
  void focus(bool focused);
  // The window's record; a panel adopts it and takes its view.
  const std::shared_ptr<sys::native_ui::Window>& record() const { return record_; }

 private:
  void key_down(const sys::native_ui::KeyEvent& e);

  std::shared_ptr<sys::native_ui::Window> record_;
  std::shared_ptr<sys::native_ui::ContentView> view_;
  Route route_;
  // The press being offered, routed as the shell reported it when the bar sends it back unchanged.
  const sys::window_shell::WindowEvent* offered_ = nullptr;
  std::optional<sys::native_ui::KeyEvent> offered_native_;
};

}  // namespace vorn::window::host
