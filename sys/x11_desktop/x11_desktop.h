#pragma once
// The X11 desktop as the Quick card sees it: the window in front and which application it
// belongs to, the owner of a selection, and raising a window. Each `Desktop` holds a connection
// of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace sys::x11_desktop {

struct TopLevel {
  uint32_t window = 0;
  std::string app;  // the class of WM_CLASS, else its instance; empty without one
  int32_t pid = 0;  // _NET_WM_PID; 0 without one
};

class Desktop {
 public:
  // None without a reachable display; `error` then says why.
  static std::unique_ptr<Desktop> open(std::string* error = nullptr, const char* display = nullptr);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The window manager's active window; without a window manager, the top level holding the
  // keyboard focus. None when nothing is in front.
  std::optional<TopLevel> active();
  // The window owning `selection` ("PRIMARY", "CLIPBOARD"); none when nobody owns it.
  std::optional<uint32_t> selection_owner(std::string_view selection);
  // Whether two windows were made by the same client connection.
  bool same_client(uint32_t a, uint32_t b) const;
  // Raises and focuses `window` (through the window manager when there is one) and answers
  // whether it exists and is the active top level afterwards.
  bool activate(uint32_t window);

 private:
  explicit Desktop(xcb_connection_t* connection);
  uint32_t atom(std::string_view name);
  std::optional<std::string> property(uint32_t window, uint32_t name, uint32_t type, uint32_t longs);
  std::optional<uint32_t> top_level_of(uint32_t window);
  std::optional<uint32_t> front_window();

  xcb_connection_t* c_ = nullptr;
  uint32_t root_ = 0;
  uint32_t client_mask_ = 0;  // the resource-id bits that differ within one client
};

}  // namespace sys::x11_desktop
