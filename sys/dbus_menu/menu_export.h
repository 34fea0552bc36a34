#pragma once
// An application's menu bar on the session bus as a desktop's global menu reads it: the layout at
// one object path (labels, enabled, toggle state, shortcuts, submenus), a new revision signalled
// on every change, "clicked" events handed back by item id, and each window registered with the
// desktop's menu registrar when one runs. The bus is served from a thread of the export's own.
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sys::dbus_menu {

inline constexpr const char* kMenuPath = "/MenuBar";

// One item of the layout; the root (id 0) holds the top-level menus.
struct Entry {
  int32_t id = 0;
  std::string label;  // as shown; underscores are doubled on the bus (a single one marks a mnemonic)
  bool enabled = true;
  bool separator = false;
  std::optional<int32_t> toggle_state;  // a check mark's state (0 off, 1 on); none: no check mark
  std::vector<std::string> shortcut;    // modifier names, then the key's name: {"Super", "comma"}
  std::vector<Entry> children;          // a submenu when not empty
  friend bool operator==(const Entry&, const Entry&) = default;
};

class MenuExport {
 public:
  // An item clicked in the layout of `revision` (an item id means nothing in another revision).
  using Clicked = std::function<void(int32_t id, uint32_t revision)>;
  // Connects to the session bus and serves an empty layout; `clicked` runs on the export's thread.
  static std::expected<std::unique_ptr<MenuExport>, std::string> start(Clicked clicked);
  ~MenuExport();
  MenuExport(const MenuExport&) = delete;
  MenuExport& operator=(const MenuExport&) = delete;

  // Replaces the layout: a new revision (answered), announced to the desktop.
  uint32_t publish(Entry root);
  // Registers an X11 window's menu with the desktop's registrar, once it answers (queued; no
  // registrar on the bus leaves it unregistered).
  void register_window(uint32_t window);
  // The export's name on the bus.
  const std::string& bus_name() const { return name_; }

  // The bus side, for the export's thread and its message handlers.
  struct Served;

 private:
  MenuExport() = default;
  void run();

  std::unique_ptr<Served> served_;
  std::string name_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace sys::dbus_menu
