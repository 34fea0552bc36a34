#pragma once
// Which window comes back when the application is asked to reopen (its Dock icon clicked while it
// runs), the hide stamps the window hosts take, and the native side: the delegate method that
// turns the request into a wake of the event loop, bringing a window to the front, unhiding.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sys/native_ui/native_ui.h"

namespace vorn::platform::reopen {

struct Candidate {
  std::optional<uint64_t> hidden_at;  // the stamp of the host's last hide of a shown window
  bool eligible = false;              // not finished, and not an overlay panel
  bool visible = false;               // exists, shown, not miniaturised
  bool minimized = false;             // exists, shown, miniaturised
  bool keeps_loop = false;            // the application ends when no such window remains
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// None while a window is visible; else the first miniaturised window; else the most recently
// hidden one (on equal stamps the later candidate); else the first that keeps the loop running.
std::optional<size_t> target(const std::vector<Candidate>& candidates);

// A new hide stamp: larger than every one before, 1 for the first hide of the process.
uint64_t stamp_hide();

namespace native {

inline constexpr const char* kSelector = "applicationShouldHandleReopen:hasVisibleWindows:";

// Gives the application delegate the reopen method and keeps `poster`, which posts the reopen to
// the event loop and answers whether the loop took it. A delegate that handles reopen itself is
// left alone.
void install(std::function<bool()> poster);
// What the delegate method answers the platform: the has-visible-windows flag when the reopen was
// posted (the platform then does its own reopen only over visible windows), else true.
bool should_handle_reopen(bool has_visible_windows);
// Activates the application and makes the window key and front.
void front(sys::native_ui::Window& window);
void unhide();
// Forgets the installed poster and hooked class (tests).
void reset_for_tests();

}  // namespace native

}  // namespace vorn::platform::reopen
